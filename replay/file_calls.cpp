/*
 * Holds the replay writer's file calls in the variable replay_file_calls, which starts as the
 * library's calls and can be reassigned.
 */
#include "replay/file_calls.h"

#include <sys/types.h>
#include <unistd.h>

namespace {

// An item size of 1 makes the return count bytes written.
std::size_t write_bytes(const void *data, std::size_t size, std::FILE *file) {
  return std::fwrite(data, 1, size, file);
}

int cut_file(const char *path, long long size) { return truncate(path, static_cast<off_t>(size)); }

}  // namespace

const ReplayFileCalls library_file_calls{std::fopen, write_bytes, std::fflush, std::fclose,
                                         cut_file};

ReplayFileCalls replay_file_calls = library_file_calls;

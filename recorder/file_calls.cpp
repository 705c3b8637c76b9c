#include "recorder/file_calls.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

std::size_t write_bytes(const void *data, std::size_t size, std::FILE *file) {
  return std::fwrite(data, 1, size, file);
}

// "wb" on a file the player named: locked before it is cut, so that a
// second copy of the game recording to the same name finds it in use and
// leaves it whole. Only a regular file: a named pipe or a device is no
// replay.
std::FILE *open_file(const char *path, const char *mode) {
  if (std::strcmp(mode, "wb") != 0) return std::fopen(path, mode);
  const int fd = open(path, O_WRONLY | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0666);
  if (fd < 0) {
    // ENXIO: a named pipe with no reader, or a device without its hardware.
    if (errno == ENXIO) errno = replay_not_regular;
    return nullptr;
  }
  struct stat info;
  int error = 0;
  if (fstat(fd, &info) != 0)
    error = errno;
  else if (!S_ISREG(info.st_mode))
    error = replay_not_regular;
  else if (flock(fd, LOCK_EX | LOCK_NB) != 0)
    error = errno == EWOULDBLOCK ? replay_in_use : errno;
  else if (ftruncate(fd, 0) != 0 || fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0)
    error = errno;
  std::FILE *file = error == 0 ? fdopen(fd, "wb") : nullptr;
  if (file) return file;
  if (error == 0) error = errno;
  close(fd);
  errno = error;
  return nullptr;
}

int cut_file(const char *path, long long size) { return truncate(path, static_cast<off_t>(size)); }

}  // namespace

const ReplayFileCalls library_file_calls{open_file, write_bytes, std::fflush, std::fclose,
                                         cut_file};

ReplayFileCalls replay_file_calls = library_file_calls;

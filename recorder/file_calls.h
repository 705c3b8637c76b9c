// The file calls of the replay writer, behind one seam, so that tests can
// make a write, a flush or a close fail as a full or failing disk does.
#pragma once

#include <cerrno>
#include <cstddef>
#include <cstdio>

// The errno of an open of a file that another copy of the game is
// recording to (EWOULDBLOCK), and of one that is no regular file (ENODEV).
constexpr int replay_in_use = EWOULDBLOCK;
constexpr int replay_not_regular = ENODEV;

// Each returns as its C library namesake does and sets errno on failure.
struct ReplayFileCalls {
  // fopen, with mode "wb" or "wbx" (a new file only, never one that exists).
  // The game's "wb" takes a lock on the file first (replay_in_use when
  // another copy holds it) and opens only a regular file
  // (replay_not_regular).
  std::FILE *(*open)(const char *path, const char *mode);
  // fwrite of size bytes; returns the bytes written.
  std::size_t (*write)(const void *data, std::size_t size, std::FILE *file);
  int (*flush)(std::FILE *file);
  int (*close)(std::FILE *file);
  // truncate: cuts a file back to its last whole chunk after a failure.
  int (*cut)(const char *path, long long size);
};

// The C library's calls.
extern const ReplayFileCalls library_file_calls;

// The calls the writer makes: library_file_calls unless a test put others
// in. Written by tests while no game is recorded; read by the writer thread.
extern ReplayFileCalls replay_file_calls;

// Opening a file that the game reads or writes whole: only a regular file of
// a sane size, found out at once. A folder, a named pipe (which would wait in
// open for a writer), a device such as /dev/zero (which never ends) or a
// socket is refused with a line that says what it is, so that no odd file
// hangs the game or eats its memory.
#pragma once

#include <cstdint>
#include <string>

// What path is, in a few words for a message: "a folder", "a named pipe
// (FIFO)", "a device", "a socket", "a regular file"; from a stat's mode.
const char *file_kind_name(unsigned mode);

// Opens path for reading without waiting (a named pipe with no writer does
// not block) and keeps it only when it is a regular file of at most
// largest bytes. Returns the descriptor (close-on-exec, blocking again), or
// -1 with *problem set: "cannot be opened: No such file or directory" (errno
// kept, so ENOENT can be told apart), "is a folder, not a file", "absurd size:
// 20000000 bytes, more than the 1048576 a file of this kind may have".
int open_plain_file(const std::string &path, std::uint64_t largest, std::string *problem);

// Reads the whole plain file at path, as open_plain_file allows it, into
// *bytes. False with *problem set (and errno from a failed open kept).
bool read_plain_file(const std::string &path, std::uint64_t largest, std::string *bytes,
                     std::string *problem);

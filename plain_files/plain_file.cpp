/*
 * Opens a path without blocking, then uses fstat on the open descriptor to refuse anything but a
 * regular file within a size limit, and only then switches it back to blocking. Reading appends
 * fixed chunks and stops once the total passes the limit. Each failure leaves a one-line reason in
 * *problem.
 */
#include "plain_files/plain_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

constexpr std::size_t read_chunk = 4096;

}  // namespace

const char *file_kind_name(unsigned mode) {
  switch (mode & S_IFMT) {
    case S_IFREG:
      return "a regular file";
    case S_IFDIR:
      return "a folder";
    case S_IFIFO:
      return "a named pipe (FIFO)";
    case S_IFCHR:
    case S_IFBLK:
      return "a device";
    case S_IFSOCK:
      return "a socket";
    default:
      return "not a regular file";
  }
}

int open_plain_file(const std::string &path, std::uint64_t largest, std::string *problem) {
  // O_NONBLOCK: a named pipe opens at once instead of waiting for a writer;
  // O_NOCTTY: a terminal never becomes the game's.
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) {
    const int error = errno;
    *problem = std::string("cannot be opened: ") + std::strerror(error);
    // Restored because building the message may change errno; callers tell ENOENT apart by it.
    errno = error;
    return -1;
  }
  struct stat info;
  std::string why;
  // Checking the opened descriptor rather than the path means the type and size seen belong to the
  // file actually read.
  if (fstat(fd, &info) != 0)
    why = std::string("cannot be read: ") + std::strerror(errno);
  else if (!S_ISREG(info.st_mode))
    why = std::string("is ") + file_kind_name(info.st_mode) + ", not a file";
  else if (static_cast<std::uint64_t>(info.st_size) > largest)
    why = "absurd size: " + std::to_string(info.st_size) + " bytes, more than the " +
          std::to_string(largest) + " a file of this kind may have";
  else if (fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0)
    why = std::string("cannot be read: ") + std::strerror(errno);
  if (why.empty()) return fd;
  close(fd);
  *problem = why;
  errno = EINVAL;
  return -1;
}

bool read_plain_file(const std::string &path, std::uint64_t largest, std::string *bytes,
                     std::string *problem) {
  const int fd = open_plain_file(path, largest, problem);
  if (fd < 0) return false;
  char chunk[read_chunk];
  ssize_t got;
  // Bounded even when the file grows while it is read.
  while ((got = read(fd, chunk, sizeof chunk)) > 0 || (got < 0 && errno == EINTR)) {
    if (got < 0) continue;
    bytes->append(chunk, static_cast<std::size_t>(got));
    // Example: with largest 1048576, the chunk that brings the total to 1052672 trips this, so at
    // most one chunk over the limit is ever held.
    if (bytes->size() > largest) {
      close(fd);
      *problem = "grew past the " + std::to_string(largest) + " bytes a file of this kind may have";
      errno = EFBIG;
      return false;
    }
  }
  // errno is saved before close, which may overwrite it.
  const int read_error = errno;
  close(fd);
  if (got < 0) {
    *problem = std::string("cannot be read: ") + std::strerror(read_error);
    errno = read_error;
    return false;
  }
  return true;
}

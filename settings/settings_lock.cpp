/*
 * Holds an exclusive flock on the settings folder for as long as the object lives. The constructor
 * opens the folder and retries a non-blocking lock every lock_retry until wait_ms runs out,
 * leaving held_ false and the reason in error_ on failure; the destructor's close releases the
 * lock.
 */
#include "settings/settings_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

namespace {

constexpr auto lock_retry = std::chrono::milliseconds(10);

}  // namespace

SettingsLock::SettingsLock(const std::string &folder, int wait_ms) {
  fd_ = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd_ < 0) {
    error_ = folder + ": " + std::strerror(errno);
    return;
  }
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::milliseconds(wait_ms);
  // An interrupted call counts as busy and is retried; any other errno ends the wait at once.
  while (!(held_ = flock(fd_, LOCK_EX | LOCK_NB) == 0)) {
    if (errno != EWOULDBLOCK && errno != EINTR) {
      error_ = folder + ": " + std::strerror(errno);
      return;
    }
    if (std::chrono::steady_clock::now() >= give_up) {
      error_ = folder + ": still locked by another copy of the game after " +
               std::to_string(wait_ms / 1000) + " s";
      return;
    }
    std::this_thread::sleep_for(lock_retry);
  }
}

SettingsLock::~SettingsLock() {
  // Closing the folder lets the lock go.
  if (fd_ >= 0) close(fd_);
}

// The lock that lets one copy of the game at a time change the settings
// file: flock on the folder that holds it. The file itself is replaced by
// each write, so a lock on it would not be seen by a copy that opens the
// new one; the folder stays, and no lock file is left behind.
#pragma once

#include <string>

// How long a write waits for another copy of the game to finish its own.
constexpr int settings_lock_wait_ms = 5000;

// Holds the lock from construction to destruction.
class SettingsLock {
 public:
  // Waits up to wait_ms for the lock on folder.
  SettingsLock(const std::string &folder, int wait_ms);
  ~SettingsLock();
  SettingsLock(const SettingsLock &) = delete;
  SettingsLock &operator=(const SettingsLock &) = delete;

  bool held() const { return held_; }
  const std::string &error() const { return error_; }  // why not held

 private:
  int fd_ = -1;
  bool held_ = false;
  std::string error_;
};

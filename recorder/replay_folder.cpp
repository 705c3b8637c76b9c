/*
 * Places replay files in one folder. The folder is created when missing, and each file is named by
 * the game's local start time, with a copy number when names clash. Trimming deletes the older
 * files but keeps the one whose recorded end is best.
 */
#include "recorder/replay_folder.h"

#include "recorder/format.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

std::string default_replay_folder() {
  const char *state = std::getenv("XDG_STATE_HOME");
  // XDG_STATE_HOME counts only when it starts with a slash; an empty or relative value falls
  // through to HOME.
  if (state && state[0] == '/') return std::string(state) + "/polarity/replays";
  const char *home = std::getenv("HOME");
  if (home && *home) return std::string(home) + "/.local/state/polarity/replays";
  return "";
}

bool make_replay_folder(const std::string &folder, std::string *problem) {
  std::error_code ec;
  fs::create_directories(folder, ec);
  // Success needs both no error and a folder actually standing at the path.
  if (ec || !fs::is_directory(folder)) {
    *problem = "cannot make the folder " + folder + (ec ? ": " + ec.message() : "");
    return false;
  }
  return true;
}

std::string replay_file_path(const std::string &folder, std::time_t when, int copy) {
  std::tm local{};
  localtime_r(&when, &local);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y-%m-%d-%H%M%S", &local);
  // Copy 1 gets no suffix; copy 3 gets -3 just before the extension.
  const std::string suffix = copy > 1 ? "-" + std::to_string(copy) : "";
  return folder + "/" + stamp + suffix + replay_extension;
}

std::string new_replay_path(const std::string &folder, std::time_t when, std::string *problem) {
  if (!make_replay_folder(folder, problem)) return "";
  std::error_code ec;
  std::string path = replay_file_path(folder, when, 1);
  // An existence check that fails with an error counts as free and ends the search there.
  for (int copy = 2; fs::exists(path, ec); ++copy) path = replay_file_path(folder, when, copy);
  return path;
}

void trim_replays(const std::string &folder, int recent) {
  std::error_code ec;
  std::vector<fs::path> files;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
    if (it->is_regular_file(ec) && it->path().extension() == replay_extension)
      files.push_back(it->path());
  // Nothing is deleted while the folder holds recent replays or fewer.
  if (static_cast<int>(files.size()) <= recent) return;
  // Names are dates and times: the newest sort last.
  std::sort(files.begin(), files.end());

  const fs::path *best = nullptr;
  GameEnd best_end{};
  for (const fs::path &file : files) {
    GameEnd end;
    // A file whose end cannot be read never becomes the best.
    if (!read_game_end(file.string(), &end)) continue;
    if (!best || end.highest_day > best_end.highest_day ||
        (end.highest_day == best_end.highest_day && end.final_score > best_end.final_score)) {
      best = &file;
      best_end = end;
    }
  }
  // With 25 files and recent 20, old is 5: the five earliest names go. If the best is among them
  // it is spared, leaving 21.
  const std::size_t old = files.size() - static_cast<std::size_t>(recent);
  for (std::size_t i = 0; i < old; ++i)
    if (&files[i] != best) fs::remove(files[i], ec);
}

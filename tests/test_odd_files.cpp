// Files that are not what the game expects: a folder, a named pipe, a link to
// /dev/zero, a file far too large, a link kept with the player's dotfiles, a
// replay file another copy of the game is writing. Each is refused at once
// with one line that says what it is, or written through as the player
// meant, and never hangs the game or eats its memory.
#include "recorder/file_calls.h"
#include "recorder/format.h"
#include "settings_fixture.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

// Far longer than any refusal takes on a busy machine; a wait for a FIFO's
// writer or a read of /dev/zero never ends within it.
constexpr int bound_ms = 20000;

// Runs what in a child process: true when it ended by itself with status 0
// within bound_ms (a hang is killed and counted false, as is a crash or
// running out of a gigabyte of memory).
bool ends_well_in_child(const std::function<bool()> &what) {
  const pid_t child = fork();
  if (child == 0) {
#ifndef __SANITIZE_ADDRESS__
    // A read of /dev/zero stops at a gigabyte, not at the machine's memory
    // (AddressSanitizer's shadow needs more address space than that).
    const rlimit memory{1u << 30, 1u << 30};
    setrlimit(RLIMIT_AS, &memory);
#endif
    _exit(what() ? 0 : 1);
  }
  if (child < 0) return false;
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::milliseconds(bound_ms);
  int status = 0;
  while (waitpid(child, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > give_up) {
      kill(child, SIGKILL);
      waitpid(child, &status, 0);
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// A scratch folder, removed with what is in it.
class Scratch {
 public:
  Scratch() {
    char pattern[] = "/tmp/polarity-odd-XXXXXX";
    if (mkdtemp(pattern) != nullptr) path_ = pattern;
  }
  ~Scratch() {
    if (!path_.empty()) std::system(("rm -rf '" + path_ + "'").c_str());
  }
  const std::string &path() const { return path_; }

 private:
  std::string path_;
};

struct OddKind {
  const char *what;
  // Makes the odd thing at path.
  void (*make)(const std::string &path);
  const char *said;  // in the one line about it
};

const OddKind odd_kinds[] = {
    {"LinkToDevZero", [](const std::string &p) { ASSERT_EQ(symlink("/dev/zero", p.c_str()), 0); },
     "is a device, not a file"},
    {"Fifo", [](const std::string &p) { ASSERT_EQ(mkfifo(p.c_str(), 0644), 0); },
     "is a named pipe (FIFO), not a file"},
    {"Folder", [](const std::string &p) { ASSERT_EQ(mkdir(p.c_str(), 0755), 0); },
     "is a folder, not a file"},
    {"FarTooLarge",
     [](const std::string &p) {
       // 32 MiB of holes: larger than any settings or replay file may be.
       const int fd = open(p.c_str(), O_WRONLY | O_CREAT, 0644);
       ASSERT_GE(fd, 0);
       ASSERT_EQ(ftruncate(fd, 32 << 20), 0);
       close(fd);
     },
     "absurd size: 33554432 bytes, more than the"},
};

class OddSettingsFile : public SettingsFileTest, public ::testing::WithParamInterface<OddKind> {};

TEST_P(OddSettingsFile, IsRefusedAtOnceWithOneLineAndLeftAlone) {
  const OddKind &kind = GetParam();
  ASSERT_EQ(mkdir((folder_ + "/polarity").c_str(), 0755), 0);
  kind.make(path_);
  struct stat before;
  ASSERT_EQ(lstat(path_.c_str(), &before), 0);

  // Reading: the defaults and one line naming the file and what it is.
  ASSERT_TRUE(ends_well_in_child([&] {
    Settings read_settings;
    return read(&read_settings) == SettingsFileState::unreadable && read_settings == Settings{};
  })) << "the read hangs, crashes or takes the file";
  Settings read_settings;
  EXPECT_EQ(read(&read_settings), SettingsFileState::unreadable);
  const std::string said = warnings();
  EXPECT_EQ(warning_lines(), 1) << said;
  EXPECT_NE(said.find(path_ + ": " + kind.said), std::string::npos) << said;

  // Writing: refused with a line that says what it is; the thing stays.
  ASSERT_TRUE(ends_well_in_child([&] {
    Settings changed;
    changed.sound = !changed.sound;
    std::string error;
    return !write_settings_file(path_, changed, &error);
  })) << "the write hangs, crashes or replaces the file";
  Settings changed;
  changed.sound = !changed.sound;
  std::string error;
  EXPECT_FALSE(write_settings_file(path_, changed, &error));
  EXPECT_NE(error.find(kind.said), std::string::npos) << error;
  struct stat after;
  ASSERT_EQ(lstat(path_.c_str(), &after), 0);
  EXPECT_EQ(after.st_mode & S_IFMT, before.st_mode & S_IFMT);
  EXPECT_EQ(files_in_folder(), 1) << "a temporary file is left behind";
}

INSTANTIATE_TEST_SUITE_P(Kinds, OddSettingsFile, ::testing::ValuesIn(odd_kinds),
                         [](const auto &info) { return std::string(info.param.what); });

class OddReplayFile : public ::testing::TestWithParam<OddKind> {
 protected:
  Scratch scratch;
};

TEST_P(OddReplayFile, IsRefusedAtOnceSayingWhatItIs) {
  const OddKind &kind = GetParam();
  const std::string path = scratch.path() + "/odd.replay";
  kind.make(path);
  ASSERT_TRUE(ends_well_in_child([&] {
    std::vector<std::uint8_t> bytes;
    std::string error;
    return !read_replay_file(path, &bytes, &error) && bytes.empty();
  })) << "reading it hangs or crashes";
  std::vector<std::uint8_t> bytes;
  std::string error;
  EXPECT_FALSE(read_replay_file(path, &bytes, &error));
  EXPECT_NE(error.find(kind.said), std::string::npos) << error;
}

INSTANTIATE_TEST_SUITE_P(Kinds, OddReplayFile, ::testing::ValuesIn(odd_kinds),
                         [](const auto &info) { return std::string(info.param.what); });

using LinkedSettingsFile = SettingsFileTest;

// Settings kept with the player's other dotfiles, the game's file a link to
// them: a change is written where the link points, and the link stays.
TEST_F(LinkedSettingsFile, IsWrittenWhereTheLinkPointsAndStaysALink) {
  struct Case {
    const char *what;
    bool relative;
    bool dangling;
  };
  for (const Case c : {Case{"absolute", false, false}, Case{"relative", true, false},
                       Case{"dangling", false, true}}) {
    SCOPED_TRACE(c.what);
    const std::string dotfiles = folder_ + "/dotfiles-" + c.what;
    ASSERT_EQ(mkdir(dotfiles.c_str(), 0755), 0);
    const std::string kept = dotfiles + "/polarity.cfg";
    if (!c.dangling) {
      std::ofstream(kept) << "# mine\n[sound]\nenabled = yes\n";
      ASSERT_EQ(chmod(kept.c_str(), 0600), 0);
    }
    mkdir((folder_ + "/polarity").c_str(), 0755);
    unlink(path_.c_str());
    const std::string target =
        c.relative ? std::string("../dotfiles-") + c.what + "/polarity.cfg" : kept;
    ASSERT_EQ(symlink(target.c_str(), path_.c_str()), 0);

    Settings quiet;
    quiet.sound = false;
    std::string error;
    ASSERT_TRUE(write_settings_file(path_, quiet, &error)) << error;
    struct stat link;
    ASSERT_EQ(lstat(path_.c_str(), &link), 0);
    EXPECT_TRUE(S_ISLNK(link.st_mode)) << "the link was replaced by a file";
    std::ifstream in(kept);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_NE(text.str().find("enabled = no"), std::string::npos) << text.str();
    if (!c.dangling) {
      EXPECT_NE(text.str().find("# mine"), std::string::npos) << text.str();
      struct stat info;
      ASSERT_EQ(stat(kept.c_str(), &info), 0);
      EXPECT_EQ(info.st_mode & 07777, 0600u) << "the file's mode was lost";
    }
    Settings back;
    EXPECT_EQ(read(&back), SettingsFileState::read);
    EXPECT_FALSE(back.sound);
    EXPECT_EQ(files_in_folder(), 1);
  }
}

// Two copies of the game recording to one named file: the second finds it
// in use and leaves the first's replay whole.
TEST(NamedReplayFile, ASecondWriterIsRefusedAndTheFirstsBytesStay) {
  Scratch scratch;
  const std::string path = scratch.path() + "/both.replay";
  std::FILE *first = library_file_calls.open(path.c_str(), "wb");
  ASSERT_NE(first, nullptr);
  const std::string bytes(6000, 'r');
  ASSERT_EQ(library_file_calls.write(bytes.data(), bytes.size(), first), bytes.size());
  ASSERT_EQ(library_file_calls.flush(first), 0);

  errno = 0;
  std::FILE *second = library_file_calls.open(path.c_str(), "wb");
  EXPECT_EQ(second, nullptr) << "two copies write one file";
  EXPECT_EQ(errno, replay_in_use);
  if (second) library_file_calls.close(second);
  struct stat info;
  ASSERT_EQ(stat(path.c_str(), &info), 0);
  EXPECT_EQ(info.st_size, static_cast<off_t>(bytes.size())) << "the first copy's replay was cut";
  ASSERT_EQ(library_file_calls.close(first), 0);

  // Once the first has closed it, the next game may write it again.
  std::FILE *again = library_file_calls.open(path.c_str(), "wb");
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(library_file_calls.close(again), 0);
  ASSERT_EQ(stat(path.c_str(), &info), 0);
  EXPECT_EQ(info.st_size, 0);

  // A named pipe is no replay: refused at once, not waited on.
  const std::string pipe = scratch.path() + "/pipe.replay";
  ASSERT_EQ(mkfifo(pipe.c_str(), 0644), 0);
  EXPECT_TRUE(ends_well_in_child([&] {
    std::FILE *file = library_file_calls.open(pipe.c_str(), "wb");
    return file == nullptr && errno == replay_not_regular;
  }));
}

}  // namespace

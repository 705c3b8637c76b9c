/*
 * Runs the real game and its helper programs as child processes and reads back what they show.
 * spawn forks each one into its own process group with a chosen environment and output files;
 * wait_for and stop reap it by polling or by signalling the whole group. VirtualDisplay claims a
 * free display number for Xvfb, waits until a client is served, and for side-by-side layouts cuts
 * the screen into RandR monitors. Its run passes DISPLAY to every X client, and key presses,
 * screenshots and window queries all go through it. GameProcess is started with a ready display's
 * name and keeps the exit status once reaped, and the wait_for_* helpers poll screenshots or
 * xdotool output until a condition holds, a bound passes or the game ends.
 */
#include "display_harness.h"

#include "game_fixture.h"
#include "screen_reading.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

// The environment spawn copies into each child, minus the names its env changes override.
extern char **environ;

namespace {

// Starts a program; returns its pid or -1. env entries replace or (with an
// empty value after '=') remove variables of this process's environment.
int spawn(const std::vector<std::string> &args, const std::vector<std::string> &env,
          const std::string &cwd, const std::string &stdout_path, const std::string &stderr_path) {
  std::vector<std::string> environment;
  // An inherited entry is dropped when its name up to and including '=' equals a change's, so
  // "DISPLAY=" drops "DISPLAY=:93".
  for (char **e = environ; *e; ++e) {
    std::string entry = *e;
    bool replaced = false;
    for (const std::string &change : env)
      if (entry.compare(0, change.find('=') + 1, change, 0, change.find('=') + 1) == 0)
        replaced = true;
    if (!replaced) environment.push_back(entry);
  }
  // Entries ending in '=' only remove a variable; the others are appended after the kept entries.
  for (const std::string &change : env)
    if (change.back() != '=') environment.push_back(change);

  // Built before fork, so the child makes only system calls between fork and exec.
  std::vector<char *> argv, envp;
  for (const std::string &a : args) argv.push_back(const_cast<char *>(a.c_str()));
  argv.push_back(nullptr);
  for (const std::string &e : environment) envp.push_back(const_cast<char *>(e.c_str()));
  envp.push_back(nullptr);

  // fork gives 0 in the child and the child's pid, or -1 on failure, in the parent; the parent
  // returns either.
  const pid_t pid = fork();
  if (pid != 0) {
    // The parent sets the group too, so a stop(pid) right after spawn finds the group whichever
    // process runs first.
    if (pid > 0) setpgid(pid, pid);
    return pid;
  }
  // Child: its own process group, so that stopping it stops all it started.
  setpgid(0, 0);
  // Exit status 127 marks a failed chdir or exec; wait_for passes it through like any other
  // status.
  if (!cwd.empty() && chdir(cwd.c_str()) != 0) _exit(127);
  // stdin always reads /dev/null; stdout and stderr go there too when no path is given.
  const int null_fd = open("/dev/null", O_RDWR);
  dup2(null_fd, 0);
  const int out =
      stdout_path.empty() ? null_fd : open(stdout_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  const int err =
      stderr_path.empty() ? null_fd : open(stderr_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  dup2(out, 1);
  dup2(err, 2);
  // On success execvpe does not return, so reaching the next line means the program never started.
  execvpe(argv[0], argv.data(), envp.data());
  _exit(127);
}

// Polls waitpid with WNOHANG every 10 ms; status is the exit code, or -1 for a child ended by a
// signal. A reaped child cannot be waited for again, which is why GameProcess keeps ended_.
bool wait_for(int pid, int ms, int *status) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  for (;;) {
    int raw = 0;
    const pid_t done = waitpid(pid, &raw, WNOHANG);
    if (done == pid) {
      *status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
      return true;
    }
    if (std::chrono::steady_clock::now() > deadline) return false;
    pause_ms(10);
  }
}

// Signals the whole group (negative pid), so everything the program started ends too. pid 0 or -1
// is skipped because kill(0, ...) would hit this test's own group and kill(1, ...) init.
void stop(int pid) {
  if (pid <= 0) return;
  int status = 0;
  kill(-pid, SIGTERM);
  if (wait_for(pid, 3000, &status)) return;
  kill(-pid, SIGKILL);
  waitpid(pid, nullptr, 0);
}

}  // namespace

void pause_ms(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// mkdtemp fills in the X's in place; on failure path_ stays empty and the destructor removes
// nothing.
TempDir::TempDir() {
  char pattern[] = "/tmp/polarity-test-XXXXXX";
  if (mkdtemp(pattern)) path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ec;
  if (!path_.empty()) std::filesystem::remove_all(path_, ec);
}

namespace {

struct Size {
  int w = 0, h = 0;
};

// A part sscanf cannot read stays 0.
Size parse_size(const std::string &text) {
  Size size;
  std::sscanf(text.c_str(), "%dx%d", &size.w, &size.h);
  return size;
}

// Xvfb's arguments after the display name: the screens, and the layout's
// switches.
std::vector<std::string> screen_arguments(const std::vector<std::string> &sizes, Layout layout) {
  // One wide screen: 1920x1080 and 1280x1024 give "-screen 0 3200x1080x24".
  if (sizes.size() > 1 && layout == Layout::monitors_side_by_side) {
    Size whole;
    for (const std::string &s : sizes) {
      whole.w += parse_size(s).w;
      whole.h = std::max(whole.h, parse_size(s).h);
    }
    return {"-screen", "0", std::to_string(whole.w) + "x" + std::to_string(whole.h) + "x24"};
  }
  std::vector<std::string> args;
  // Each size gets its own "-screen i WxHx24".
  if (sizes.size() > 1) args.push_back("+xinerama");
  for (std::size_t i = 0; i < sizes.size(); ++i)
    args.insert(args.end(), {"-screen", std::to_string(i), sizes[i] + "x24"});
  return args;
}

}  // namespace

VirtualDisplay::VirtualDisplay(const std::vector<std::string> &screen_sizes, Layout layout) {
  // A display number no other X server on this machine holds; from
  // POLARITY_TEST_DISPLAYS ("120-129") when a shared machine sets the range.
  int first = 90, count = 310;
  int last = 0;
  if (const char *range = std::getenv("POLARITY_TEST_DISPLAYS"))
    if (std::sscanf(range, "%d-%d", &first, &last) == 2 && last >= first) count = last - first + 1;
  // Spreads concurrent tests: pid 12345 with the default 310 numbers starts at 12345 % 100 = 45,
  // so the first try is :135.
  const int start = getpid() % std::min(count, 100);
  // Two tests started together may pick one free number: Xvfb takes its
  // lock atomically and the loser exits, so a display is ours only when its
  // lock names our server; otherwise the next number is tried.
  for (int tried = 0; tried < count && !ready_; ++tried) {
    number_ = first + (start + tried) % count;
    const std::string lock = "/tmp/.X" + std::to_string(number_) + "-lock";
    const std::string socket = "/tmp/.X11-unix/X" + std::to_string(number_);
    // A number with a lock or socket is passed over without starting Xvfb.
    if (std::filesystem::exists(lock) || std::filesystem::exists(socket)) continue;
    name_ = ":" + std::to_string(number_);
    std::vector<std::string> args{"Xvfb", name_};
    for (const std::string &a : screen_arguments(screen_sizes, layout)) args.push_back(a);
    // -noreset: by default the server resets whenever its last client
    // leaves; a game started during the reset finds no display, and
    // monitors set by xrandr would go with it.
    args.insert(args.end(), {"-nolisten", "tcp", "-noreset"});
    pid_ = spawn(args, {}, "", "", "");
    // Up to 10 s in 50 ms steps. An early exit is reaped here, so pid_ never names a dead child
    // that stop would signal later.
    for (int waited = 0; waited < 10000 && pid_ > 0; waited += 50) {
      if (waitpid(pid_, nullptr, WNOHANG) == pid_) {
        pid_ = -1;  // the number was taken after all
        break;
      }
      long holder = 0;
      std::ifstream lock_file(lock);
      if (lock_file >> holder && holder == pid_ && std::filesystem::exists(socket)) {
        ready_ = true;
        break;
      }
      pause_ms(50);
    }
    // A server that neither exited nor claimed its lock in time is stopped before the next number
    // is tried.
    if (!ready_ && pid_ > 0) {
      stop(pid_);
      pid_ = -1;
    }
  }
  // The socket stands before the server takes clients: up once one is
  // served (a generous bound for a busy machine).
  bool serving = false;
  for (int waited = 0; ready_ && !serving && waited < 60000; waited += 50) {
    serving = run({"xdpyinfo"}) == 0;
    if (!serving) pause_ms(50);
  }
  // The display stays not ready when xdpyinfo never succeeds within the 60 s.
  ready_ = serving;
  if (!ready_ || screen_sizes.size() < 2 || layout != Layout::monitors_side_by_side) return;
  // The first monitor takes the screen's one output (Xvfb names it
  // "screen"); the others have none. About 100 dots an inch: RandR wants a
  // physical size, and any will do.
  constexpr int pixels_per_mm = 4;
  int left = 0;
  // Left to right: 1920x1080 then 1280x1024 give "1920/480x1080/270+0+0" and
  // "1280/320x1024/256+1920+0". A failed xrandr makes the display not ready and ends the loop.
  for (std::size_t i = 0; i < screen_sizes.size() && ready_; ++i) {
    const Size size = parse_size(screen_sizes[i]);
    const std::string geometry =
        std::to_string(size.w) + "/" + std::to_string(size.w / pixels_per_mm) + "x" +
        std::to_string(size.h) + "/" + std::to_string(size.h / pixels_per_mm) + "+" +
        std::to_string(left) + "+0";
    ready_ = run({"xrandr", "--setmonitor", "monitor-" + std::to_string(i), geometry,
                  i == 0 ? "screen" : "none"}) == 0;
    left += size.w;
  }
}

// Does nothing after kill_server, which left pid_ at -1.
VirtualDisplay::~VirtualDisplay() { stop(pid_); }

// SIGKILL leaves Xvfb no chance to remove its lock and socket, and the constructor skips any
// number that still has them.
void VirtualDisplay::kill_server() {
  if (pid_ <= 0) return;
  kill(-pid_, SIGKILL);
  waitpid(pid_, nullptr, 0);
  pid_ = -1;
  ready_ = false;
  std::error_code ec;
  std::filesystem::remove("/tmp/.X" + std::to_string(number_) + "-lock", ec);
  std::filesystem::remove("/tmp/.X11-unix/X" + std::to_string(number_), ec);
}

// Only DISPLAY differs from this process's environment; the client's stderr is discarded.
int VirtualDisplay::run(const std::vector<std::string> &args,
                        const std::string &stdout_path) const {
  const int pid = spawn(args, {"DISPLAY=" + name_}, "", stdout_path, "");
  int status = -1;
  if (!wait_for(pid, 20000, &status)) {
    stop(pid);
    return -1;
  }
  return status;
}

void VirtualDisplay::key_down(const std::string &key) const { run({"xdotool", "keydown", key}); }

void VirtualDisplay::tap_key(const std::string &key) const { run({"xdotool", "key", key}); }

void VirtualDisplay::key_up(const std::string &key) const { run({"xdotool", "keyup", key}); }

// The hold counts from the moment xdotool's keydown has returned.
void VirtualDisplay::hold_key(const std::string &key, int ms) const {
  key_down(key);
  pause_ms(ms);
  key_up(key);
}

bool VirtualDisplay::save_screen(const std::string &path) const {
  return run({"import", "-window", "root", path}) == 0;
}

// The BMP3: prefix picks import's output format, and load_bitmap reads the same path. The file is
// removed after each grab, so a failed later save never loads an old shot.
BITMAP *VirtualDisplay::grab(const TempDir &scratch) const {
  const std::string path = scratch.path() + "/screen.bmp";
  if (!save_screen("BMP3:" + path)) return nullptr;
  start_headless_allegro();
  BITMAP *shot = load_bitmap(path.c_str(), nullptr);
  std::filesystem::remove(path);
  return shot;
}

GameProcess::GameProcess(const std::string &binary, const std::string &display,
                         const std::string &cwd, const TempDir &scratch,
                         const std::vector<std::string> &environment,
                         const std::vector<std::string> &arguments) {
  stderr_path_ = scratch.path() + "/game-stderr.txt";
  stdout_path_ = scratch.path() + "/game-stdout.txt";
  std::vector<std::string> env = environment;
  // "DISPLAY=" with nothing after it removes DISPLAY from the child under spawn's rule.
  env.push_back(display.empty() ? "DISPLAY=" : "DISPLAY=" + display);
  // Nothing of the real home is read or written: the settings file and the
  // screenshots go to the scratch folder unless a test says otherwise.
  for (const std::string &own :
       {"HOME=" + scratch.path() + "/home", std::string("XDG_CONFIG_HOME="),
        std::string("XDG_PICTURES_DIR=")}) {
    // HOME, XDG_CONFIG_HOME and XDG_PICTURES_DIR are each added unless environment names them; the
    // last two have empty values, which spawn turns into removals.
    const std::string name = own.substr(0, own.find('=') + 1);
    bool given = false;
    for (const std::string &e : environment) given = given || e.compare(0, name.size(), name) == 0;
    if (!given) env.push_back(own);
  }
  bool state_given = false;
  for (const std::string &entry : environment) state_given |= entry.starts_with("XDG_STATE_HOME=");
  if (!state_given) env.push_back("XDG_STATE_HOME=" + scratch.path() + "/state");
  std::vector<std::string> command{binary};
  command.insert(command.end(), arguments.begin(), arguments.end());
  // The first start's question about flashes is answered for the run, so
  // that the title comes first, unless the test answers it itself.
  bool flashing_given = false;
  // "--ask-flashing" only holds back the default and is erased before the game starts.
  for (const std::string &a : arguments)
    flashing_given |= a == "--reduced-flashing" || a == "--full-flashing" || a == "--ask-flashing";
  // Only the game takes it: the harness starts other X clients too.
  const bool is_game = std::filesystem::path(binary).filename() == "polarity";
  if (!flashing_given && is_game) command.push_back("--full-flashing");
  std::erase(command, std::string("--ask-flashing"));
  // pid_ is -1 when fork failed; stop and the destructor then skip it.
  pid_ = spawn(command, env, cwd, stdout_path_, stderr_path_);
}

// An ended game was already reaped, so its pid may belong to another process and is not signalled.
GameProcess::~GameProcess() {
  if (!ended_) stop(pid_);
}

// Caches the end: later calls return true from ended_, and status_ keeps the first result.
bool GameProcess::wait_exit(int ms) {
  if (ended_) return true;
  if (!wait_for(pid_, ms, &status_)) return false;
  ended_ = true;
  return true;
}

// wait_exit(0) checks once, and reaps the game if it has ended.
bool GameProcess::running() { return !wait_exit(0); }

// Sent to the game's pid alone, not to its group as stop does.
void GameProcess::send_signal(int number) const {
  if (!ended_) kill(pid_, number);
}

namespace {
// A missing file reads as an empty string.
std::string file_text(const std::string &path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}
}  // namespace

std::string GameProcess::error_output() const { return file_text(stderr_path_); }

std::string GameProcess::output() const { return file_text(stdout_path_); }

bool wait_for_title(const VirtualDisplay &display, GameProcess &game, const TempDir &scratch,
                    BITMAP *title, int ms) {
  // The title's top-left is taken as (320 - w/2, 240 - h/2), so a 200x100 title is compared at
  // 220,190. A picture_match score above 0.95 counts as shown, and a failed grab ends the wait at
  // once.
  for (int waited = 0; waited < ms && game.running(); waited += 250) {
    BITMAP *shot = display.grab(scratch);
    if (!shot) return false;
    const bool up = picture_match(shot, title, 320 - title->w / 2, 240 - title->h / 2) > 0.95;
    destroy_bitmap(shot);
    if (up) return true;
    pause_ms(250);
  }
  return false;
}

bool start_play(const VirtualDisplay &display, GameProcess &game, const TempDir &scratch,
                BITMAP *title) {
  if (!wait_for_title(display, game, scratch, title, 15000)) return false;
  display.tap_key("Return");
  // The day card's three seconds, and room for a busy machine.
  return wait_for_play(display, game, scratch, 60000);
}

bool wait_for_play(const VirtualDisplay &display, GameProcess &game, const TempDir &scratch,
                   int ms) {
  // Sleeps before each grab, so the first shot comes 200 ms after the call.
  for (int waited = 0; waited < ms && game.running(); waited += 200) {
    pause_ms(200);
    BITMAP *shot = display.grab(scratch);
    if (!shot) return false;
    const bool playing = read_score(shot).has_value();
    destroy_bitmap(shot);
    if (playing) return true;
  }
  return false;
}

BITMAP *wait_for_screen(const VirtualDisplay &display, GameProcess &game, const TempDir &scratch,
                        const std::function<bool(BITMAP *)> &seen, int ms) {
  // The deadline is checked after each grab, so a running game gets at least one shot even with ms
  // 0. Unlike the other waits, a failed grab does not end this one.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (game.running()) {
    BITMAP *shot = display.grab(scratch);
    if (shot && seen(shot)) return shot;
    if (shot) destroy_bitmap(shot);
    if (std::chrono::steady_clock::now() > deadline) return nullptr;
    pause_ms(200);
  }
  return nullptr;
}

WindowGeometry game_window(const VirtualDisplay &display, const TempDir &scratch) {
  const std::string out = scratch.path() + "/geometry.txt";
  // %@ runs getwindowgeometry on every window the search found; with several, the last Position
  // and Geometry read win.
  display.run({"xdotool", "search", "--class", "polarity", "getwindowgeometry", "%@"}, out);
  std::ifstream in(out);
  std::string word;
  WindowGeometry found{0, 0, 0, 0};
  while (in >> word) {
    if (word == "Position:" && in >> word) std::sscanf(word.c_str(), "%d,%d", &found.x, &found.y);
    if (word == "Geometry:" && in >> word) std::sscanf(word.c_str(), "%dx%d", &found.w, &found.h);
  }
  return found;
}

// getwindowfocus prints one window id and the search prints every polarity window, so a match with
// any of them ends the wait.
bool wait_for_focus(const VirtualDisplay &display, const TempDir &scratch, int ms) {
  const std::string focused = scratch.path() + "/focused.txt", game = scratch.path() + "/game.txt";
  for (int waited = 0; waited < ms; waited += 200) {
    display.run({"xdotool", "getwindowfocus"}, focused);
    display.run({"xdotool", "search", "--class", "polarity"}, game);
    std::ifstream focus_in(focused), game_in(game);
    std::string id, window;
    if (focus_in >> id)
      while (game_in >> window)
        if (window == id) return true;
    pause_ms(200);
  }
  return false;
}

bool wait_for_window_size(const VirtualDisplay &display, const TempDir &scratch, int w, int h,
                          int ms) {
  for (int waited = 0; waited < ms; waited += 200) {
    const WindowGeometry now = game_window(display, scratch);
    if (now.w == w && now.h == h) return true;
    pause_ms(200);
  }
  return false;
}

// Samples every third title pixel each way. An opaque sample counts only when every pixel of its
// scale x scale block equals its colour in the low 24 bits. With scale 2 at (0,0), a 200x100
// title's corner maps to screen (440,380). The result is 0 when no sample is opaque.
double scaled_title_match(BITMAP *shot, BITMAP *title, int scale, int left, int top) {
  const int tx = left + (320 - title->w / 2) * scale, ty = top + (240 - title->h / 2) * scale;
  const int mask = bitmap_mask_color(title);
  long opaque = 0, found = 0;
  for (int y = 0; y < title->h; y += 3)
    for (int x = 0; x < title->w; x += 3) {
      const int c = getpixel(title, x, y);
      if (c == mask) continue;
      ++opaque;
      bool block = true;
      for (int j = 0; j < scale && block; ++j)
        for (int i = 0; i < scale && block; ++i)
          block = (getpixel(shot, tx + x * scale + i, ty + y * scale + j) & 0xFFFFFF) ==
                  (static_cast<unsigned>(c) & 0xFFFFFF);
      found += block;
    }
  return opaque ? static_cast<double>(found) / opaque : 0;
}

// ESC is released even when the game did not end, so no key stays held for the next step.
bool quit_with_escape(const VirtualDisplay &display, GameProcess &game, int ms) {
  display.key_down("Escape");
  const bool ended = game.wait_exit(ms);
  display.key_up("Escape");
  return ended;
}

// Uses the 32-bit accessors whatever the depth, so it suits bitmaps such as grab's.
Rgb rgb_at(BITMAP *bmp, int x, int y) {
  const int c = getpixel(bmp, x, y);
  return {getr32(c), getg32(c), getb32(c)};
}

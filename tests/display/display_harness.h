// A private X display (Xvfb), the real game binary on it, keys through
// xdotool and screenshots read back through Allegro. Everything started here
// is stopped again by its owner's destructor.
#pragma once

#include <allegro.h>

#include <functional>
#include <string>
#include <vector>

// A scratch folder, removed with everything in it on destruction.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  const std::string &path() const { return path_; }

 private:
  std::string path_;
};

// How a VirtualDisplay with more than one size lays them out.
enum class Layout {
  // One X screen per size joined by Xinerama (+xinerama). Xvfb has no way
  // to place them, so every head stands at 0,0 on top of the others.
  xinerama_screens,
  // One X screen as wide as all sizes side by side, cut into one RandR
  // monitor per size from left to right, as a desktop with several
  // monitors is; Xinerama clients read the monitors as heads.
  monitors_side_by_side,
};

// Xvfb on a free display number, 640 x 480 at 24 bits unless told a size
// (such as "1920x1080"); with more sizes, laid out as layout says.
class VirtualDisplay {
 public:
  VirtualDisplay() : VirtualDisplay(std::vector<std::string>{"640x480"}) {}
  explicit VirtualDisplay(const std::vector<std::string> &screen_sizes,
                          Layout layout = Layout::xinerama_screens);
  ~VirtualDisplay();
  bool ready() const { return ready_; }
  const std::string &name() const { return name_; }  // such as ":93"

  // Holds an X key (xdotool's name, such as "Return" or "d") down for ms.
  void hold_key(const std::string &key, int ms) const;
  // Presses and lets go of a key at once: the game's key latch counts a
  // tap however brief, so a test waits for what the press does instead.
  void tap_key(const std::string &key) const;
  void key_down(const std::string &key) const;
  void key_up(const std::string &key) const;

  // Runs an X client on this display (such as wmctrl) and returns its exit
  // status, -1 when it did not end within 20 s; its stdout goes to
  // stdout_path when given.
  int run(const std::vector<std::string> &args, const std::string &stdout_path = "") const;

  // Kills the X server at once (SIGKILL), as a crash would, and removes the
  // lock file and socket it leaves; the display is not ready afterwards.
  void kill_server();

  // Saves the whole screen as an image file (format from the extension)
  // and returns true on success.
  bool save_screen(const std::string &path) const;

  // The whole screen as a 32-bit Allegro bitmap (caller destroys), or null.
  BITMAP *grab(const TempDir &scratch) const;

 private:
  int number_ = 0;
  int pid_ = -1;
  bool ready_ = false;
  std::string name_;
};

// The game started on a display, from a working directory.
class GameProcess {
 public:
  // display empty: started with no DISPLAY at all. environment: NAME=value
  // entries set for the game on top of this process's; XDG_STATE_HOME is a
  // folder in scratch unless given, so no game writes outside it.
  // arguments: the game's command line, with --full-flashing added when the
  // binary is the game ("polarity") unless they name --reduced-flashing or
  // --full-flashing; "--ask-flashing" there
  // adds nothing, so that the first start's question is asked.
  GameProcess(const std::string &binary, const std::string &display, const std::string &cwd,
              const TempDir &scratch, const std::vector<std::string> &environment = {},
              const std::vector<std::string> &arguments = {});
  ~GameProcess();

  // Waits up to ms for the game to end; true when it did.
  bool wait_exit(int ms);
  bool running();
  void send_signal(int number) const;          // such as SIGINT, to the game alone
  int exit_status() const { return status_; }  // -1 until it ended normally
  std::string error_output() const;            // what it wrote on stderr
  std::string output() const;                  // what it wrote on stdout
  int pid() const { return pid_; }             // the game's own process

 private:
  int pid_ = -1;
  int status_ = -1;
  bool ended_ = false;
  std::string stderr_path_, stdout_path_;
};

// Polls screenshots until the title picture stands unchanged where the
// title screen centres it; false when the game ends first or ms pass.
bool wait_for_title(const VirtualDisplay &display, GameProcess &game, const TempDir &scratch,
                    BITMAP *title, int ms);

// Polls screenshots until the score bar of play shows; false after ms, or
// when the game ends first.
bool wait_for_play(const VirtualDisplay &display, GameProcess &game, const TempDir &scratch,
                   int ms);

// Grabs the screen every 200 ms until seen(shot) holds, and returns that
// shot (the caller destroys it); null when ms pass or the game ends first.
BITMAP *wait_for_screen(const VirtualDisplay &display, GameProcess &game, const TempDir &scratch,
                        const std::function<bool(BITMAP *)> &seen, int ms);

// From the title: ENTER, then polls screenshots until the score bar of play
// shows after the day card; false when the title or play does not come
// within their generous bounds.
bool start_play(const VirtualDisplay &display, GameProcess &game, const TempDir &scratch,
                BITMAP *title);

// The game's window, found by its class: its place on the screen and its
// size in pixels; all 0 when there is none.
struct WindowGeometry {
  int x, y, w, h;
};
WindowGeometry game_window(const VirtualDisplay &display, const TempDir &scratch);

// Waits until the window holding the focus is the game's (xdotool names
// it): a window manager gives the focus to a window it maps a moment later,
// and a key sent before then goes elsewhere. False when ms pass first.
bool wait_for_focus(const VirtualDisplay &display, const TempDir &scratch, int ms);

// Polls the game's window until it is w x h; false when ms pass first.
bool wait_for_window_size(const VirtualDisplay &display, const TempDir &scratch, int w, int h,
                          int ms);

// Share of the title's opaque pixels found on a screenshot as scale x scale
// blocks of their colour, where the title screen centres it in a field
// shown with its top-left corner at (left, top).
double scaled_title_match(BITMAP *shot, BITMAP *title, int scale, int left, int top);

// Holds ESC until the game ends or ms pass; true when it ended.
bool quit_with_escape(const VirtualDisplay &display, GameProcess &game, int ms);

// Red, green and blue of a pixel of a 32-bit bitmap.
struct Rgb {
  int r, g, b;
};
Rgb rgb_at(BITMAP *bmp, int x, int y);

// Milliseconds of sleep.
void pause_ms(int ms);

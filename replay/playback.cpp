#include "replay/playback.h"

#include "controls/controls.h"
#include "feed/happenings_out.h"
#include "game/main_loop.h"
#include "game/state.h"
#include "game/stop_requests.h"
#include "replay/format.h"
#include "replay/game_digest.h"
#include "replay/rules_start.h"
#include "rules/players.h"
#include "rules/step.h"

#include <algorithm>
#include <optional>

namespace {

// The playback under way; the seams below reach it through this.
struct Playback {
  ReplayDecoder decoder;
  std::optional<Step> head;  // the next step, once peeked
  PlaybackResult result;
  bool failed = false;
  bool stopped = false;  // ended by the viewer in a day card
  bool (*before_card_step)() = nullptr;
  int version = replay_version;

  explicit Playback(std::vector<std::uint8_t> bytes) : decoder(std::move(bytes)) {}

  void differs(const std::string &what) {
    if (failed) return;
    failed = true;
    result.outcome = PlaybackResult::Outcome::differs;
    result.first_difference = result.ticks;
    result.problem = what;
  }

  // The next step that is not a checksum, checking those on the way against
  // the state now; null at the end of the file or at a fault.
  const Step *peek() {
    while (!failed) {
      if (!head) {
        Step step;
        if (!decoder.next(&step)) {
          if (!decoder.error().empty()) {
            failed = true;
            result.outcome = PlaybackResult::Outcome::unusable;
            result.problem = decoder.error();
          }
          return nullptr;
        }
        head = step;
      }
      if (head->kind != StepKind::checksum) return &*head;
      const std::uint32_t recorded = head->checksum;
      head.reset();
      // A stop from outside the controls (a signal, the close button, a
      // lost display) may have set quit in the recorded game before its
      // last checksum, never in this one: before such an end, either will do
      // (a version 1 checksum counts quit; a later one does not).
      if (Step after; decoder.next(&after)) head = after;
      const bool stop_follows =
          head && head->kind == StepKind::end && head->end.reason == EndReason::stopped;
      bool same = recorded == replay_state_checksum(version);
      if (!same && stop_follows) {
        const bool played_quit = quit;
        quit = true;
        same = recorded == replay_state_checksum(version);
        quit = played_quit;
      }
      if (!same) differs("the state's checksum differs");
    }
    return nullptr;
  }
};

Playback *player = nullptr;

// Where the game's controls come from while a replay plays: the tick's or
// card step's own. A step of the wrong kind ends the playback, and quit
// unwinds the card it may be in.
ControlSet recorded_controls() {
  const bool in_card = day_card_showing();
  if (in_card && player->before_card_step && !player->before_card_step()) {
    player->stopped = true;
    return control_bit(control_quit);
  }
  const Step *step = player->peek();
  // A game that lost its display in a card was ended there from outside,
  // between two of its steps: the card quits where it did.
  if (in_card && step && step->kind == StepKind::end && step->end.reason == EndReason::stopped)
    return control_bit(control_quit);
  const StepKind wanted = in_card ? StepKind::card : StepKind::tick;
  // A file that just stops (a crashed game's) ends the playback here, in a
  // day card too: as far as it goes it is the game.
  if (!step && !player->failed) return control_bit(control_quit);
  if (!step || step->kind != wanted) {
    player->differs(in_card ? "the recording leaves the day card early"
                            : "the recording has no tick where the game has one");
    return control_bit(control_quit);
  }
  const ControlSet recorded = step->controls;
  player->head.reset();
  return recorded;
}

// The beats the file applies at this step.
int recorded_beats() {
  int n = 0;
  for (const Step *step = player->peek(); step && step->kind == StepKind::beat;
       step = player->peek()) {
    ++n;
    player->head.reset();
  }
  return n;
}

// The game's own seams, put back however the playback ends.
struct Seams {
  ControlSource source = control_source;
  BeatSource beats = beat_source;
  SleepUntilBeat rest = sleep_until_beat;
  Ruleset rules = loop_rules;
  ~Seams() {
    control_source = source;
    beat_source = beats;
    sleep_until_beat = rest;
    loop_rules = rules;
  }
};

// Runs the steps of play, from the first day card on, until the end.
void play_steps(Playback &play, const PlaybackPacing &pacing) {
  PlaybackResult &result = play.result;
  int countdown = game_over_ticks;
  bool counted_out = false;
  for (;;) {
    result.highest_day = std::max(result.highest_day, day);
    const Step *step = play.peek();
    if (!step) return;
    switch (step->kind) {
      case StepKind::tick:
        if (counted_out) return play.differs("the recording goes on after the game ended");
        if (pacing.before_tick && !pacing.before_tick()) {
          result.outcome = PlaybackResult::Outcome::stopped;
          return;
        }
        counted_out = !run_tick(countdown);
        ++result.ticks;
        break;
      case StepKind::frame:
        // Left at the head while drawing: the frame's own beats came
        // before it, and none may be taken from after it.
        draw_frame();
        play.head.reset();
        break;
      case StepKind::beat:
        play.head.reset();
        beat();
        break;
      case StepKind::card:
        return play.differs("the recording has a day card where the game has none");
      case StepKind::end: {
        const GameEnd end = step->end;
        play.head.reset();
        result.finished = true;
        play.peek();  // nothing may follow the end
        if (end.ticks != result.ticks || end.final_score != score ||
            end.highest_day != result.highest_day)
          play.differs("the game ends otherwise than recorded");
        return;
      }
      case StepKind::checksum:
        return;  // peek checks these
    }
    if (play.failed) return;
  }
}

}  // namespace

PlaybackResult play_replay(std::vector<std::uint8_t> bytes, const PlaybackPacing &pacing) {
  Playback play(std::move(bytes));
  ReplayHeader header;
  if (!play.decoder.header(&header)) {
    play.result.problem = play.decoder.error();
    return play.result;
  }
  if (const std::string mismatch = picture_mismatch(header.pictures); !mismatch.empty()) {
    play.result.problem = mismatch;
    return play.result;
  }

  {
    const Seams saved;
    player = &play;
    control_source = recorded_controls;
    beat_source = recorded_beats;
    // A network game's card runs as ticks, and its rules follow them.
    loop_rules = header.online ? network_rules_now() : keyboard_rules_now();
    if (pacing.card_rest) sleep_until_beat = pacing.card_rest;
    play.before_card_step = pacing.before_card_step;

    play.version = header.version;
    if (header.version == 1)
      restore_game_start(header.start);
    else
      restore_rules_start(header.rules);
    clear_nearness();
    play.result.outcome = PlaybackResult::Outcome::identical;
    quit = false;
    start_game(loop_rules);
    apply_happenings();
    show_day_card();
    if (play.stopped)
      play.result.outcome = PlaybackResult::Outcome::stopped;
    else if (!play.failed)
      play_steps(play, pacing);
    play.result.final_score = score;
    player = nullptr;
    leave_day_card();
  }

  // Back between games, as after a game over.
  running = false;
  quit = false;
  controls = 0;
  speed_count = 0;
  due_beats = 0;
  // A stop request cuts the playback short wherever it was, the day card
  // included: what followed is not a difference.
  if (stop_requested() && !play.result.finished &&
      play.result.outcome != PlaybackResult::Outcome::unusable)
    play.result.outcome = PlaybackResult::Outcome::stopped;
  return play.result;
}

std::string playback_summary(const std::string &path, const PlaybackResult &result) {
  using Outcome = PlaybackResult::Outcome;
  if (result.outcome == Outcome::unusable) return path + ": cannot be used: " + result.problem;
  std::string line = path + ": " + std::to_string(result.ticks) + " ticks, up to day " +
                     std::to_string(result.highest_day) + ", final score " +
                     std::to_string(result.final_score) + ": ";
  switch (result.outcome) {
    case Outcome::identical:
      return line +
             (result.finished ? "identical" : "identical as far as it goes (no end recorded)");
    case Outcome::differs:
      return line + "differs from tick " + std::to_string(result.first_difference) + " (" +
             result.problem + ")";
    default:
      return line + "stopped before its end";
  }
}

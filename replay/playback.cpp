#include "replay/playback.h"

#include "controls/controls.h"
#include "feed/happenings_out.h"
#include "pacing/pacing.h"
#include "pictures/canvas.h"
#include "recorder/format.h"
#include "recorder/game_digest.h"
#include "recorder/rules_start.h"
#include "rules/players.h"
#include "rules/step.h"
#include "stop_requests/stop_requests.h"
#include "ticker/ticker.h"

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

// The controls of the day card's next step, the file's own. A step of the
// wrong kind ends the playback, and quit unwinds the card.
ControlSet card_controls(Playback &play) {
  if (play.before_card_step && !play.before_card_step()) {
    play.stopped = true;
    return control_bit(control_quit);
  }
  const Step *step = play.peek();
  // A game that lost its display in a card was ended there from outside,
  // between two of its steps: the card quits where it did.
  if (step && step->kind == StepKind::end && step->end.reason == EndReason::stopped)
    return control_bit(control_quit);
  // A file that just stops (a crashed game's) ends the playback here: as
  // far as it goes it is the game.
  if (!step && !play.failed) return control_bit(control_quit);
  if (!step || step->kind != StepKind::card) {
    play.differs("the recording leaves the day card early");
    return control_bit(control_quit);
  }
  const ControlSet recorded = step->controls;
  play.head.reset();
  return recorded;
}

// Feeds the file's beats at the head, all of them counted before the first
// is fed, as the clock hands them over.
void feed_recorded_beats(Playback &play) {
  int n = 0;
  for (const Step *step = play.peek(); step && step->kind == StepKind::beat; step = play.peek()) {
    ++n;
    play.head.reset();
  }
  for (; n > 0; --n) feed_beat();
}

// Shows the day card under way by the file's steps: once per 60 Hz beat
// (or the viewer's own rest) its beats, its controls, the card's step.
void play_day_card(Playback &play, const PlaybackPacing &pacing) {
  const SleepUntilBeat rest = pacing.card_rest ? pacing.card_rest : sleep_until_beat;
  while (day_card_showing()) {
    wait_for_screen_beat(rest);
    feed_recorded_beats(play);
    take_controls(card_controls(play));
    // A stop from outside ends the card as quit does, as it did in the game.
    if (stop_requested()) controls |= control_bit(control_quit);
    feed_card_step(controls);
  }
}

// The rules the playback feeds, put back however it ends.
struct SavedRules {
  Ruleset rules = loop_rules;
  ~SavedRules() { loop_rules = rules; }
};

// Feeds the steps of play, from the first day card on, until the end.
void play_steps(Playback &play, const PlaybackPacing &pacing) {
  PlaybackResult &result = play.result;
  int countdown = game_over_ticks;
  bool counted_out = false;
  for (;;) {
    result.highest_day = std::max(result.highest_day, day);
    const Step *step = play.peek();
    if (!step) return;
    switch (step->kind) {
      case StepKind::tick: {
        if (counted_out) return play.differs("the recording goes on after the game ended");
        if (pacing.before_tick && !pacing.before_tick()) {
          result.outcome = PlaybackResult::Outcome::stopped;
          return;
        }
        const ControlSet recorded = step->controls;
        play.head.reset();
        take_controls(recorded);
        counted_out = !feed_tick(controls, countdown);
        play_day_card(play, pacing);
        ++result.ticks;
        break;
      }
      case StepKind::frame:
        feed_frame();
        play.head.reset();
        break;
      case StepKind::beat:
        play.head.reset();
        feed_beat();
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
    const SavedRules saved;
    // A network game's card runs as ticks, and its rules follow them.
    loop_rules = header.online ? network_rules_now() : keyboard_rules_now();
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
    play_day_card(play, pacing);
    if (play.stopped)
      play.result.outcome = PlaybackResult::Outcome::stopped;
    else if (!play.failed)
      play_steps(play, pacing);
    play.result.final_score = score;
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

#include "netplay/online_peer.h"

#include "netplay/desync_report.h"
#include "netplay/online_rules.h"
#include "pacing/pacing.h"
#include "pictures/canvas.h"
#include "recorder/recorder.h"
#include "settings/key_names.h"
#include "settings/settings.h"

#include <algorithm>
#include <cstdio>
#include <ctime>

namespace {

constexpr int remote_of(int me) { return 1 - me; }

constexpr bool ends_a_sum(std::uint32_t tick) { return (tick + 1) % ticks_per_sum == 0; }

}  // namespace

std::uint32_t folded_sum(const std::uint32_t *tick_sums, std::size_t count) {
  std::uint32_t fold = 2166136261u;
  for (std::size_t i = 0; i < count; ++i)
    for (int shift = 0; shift < 32; shift += 8) {
      fold ^= (tick_sums[i] >> shift) & 0xffu;
      fold *= 16777619u;
    }
  return fold;
}

OnlinePeer::OnlinePeer(Link &link, const OnlineSetup &setup)
    : link_(link),
      setup_(setup),
      me_(setup.host ? 0 : 1),
      other_(remote_of(me_)),
      joins_(link.joins()) {
  their_sums_.assign(rollback_window, ConfirmedSum{none, 0});
  my_tick_sums_.assign(tick_sums_kept, 0);
  if (setup_.host) {
    Message start;
    start.kind = MessageKind::start;
    start.game = setup_.game;
    start.seed = setup_.seed;
    send(start, Delivery::reliable);
    begin(setup_.seed);
  }
}

OnlinePeer::~OnlinePeer() {
  if (game_ && end_ == OnlineEnd::playing) finish(OnlineEnd::left);
}

void OnlinePeer::begin(std::uint32_t seed) {
  game_ = std::make_unique<OnlineGame>(seed, setup_.record);
  session_ = std::make_unique<RollbackSession>(*game_, me_, setup_.input_delay);
  if (setup_.tell) {
    std::printf("Game %u began\n", setup_.game);
    std::fflush(stdout);
  }
}

bool OnlinePeer::paused() const {
  if (returning_) return true;
  return session_ && !pauses_.empty() && session_->tick() == session_->hold() &&
         session_->hold() != leave_at_;
}

bool OnlinePeer::step(int ticks_due, const LocalActions &actions) {
  if (end_ != OnlineEnd::playing) return false;
  link_.service();
  // Another machine took the joiner's place: the player came back.
  if (setup_.host && link_.connected() && link_.joins() != joins_) let_back_in();
  take_in();
  if (end_ != OnlineEnd::playing) return false;
  if (!link_.connected()) {
    if (play_out_leave()) return false;
    if (!can_wait_for_return()) {
      finish(OnlineEnd::lost);
      return false;
    }
    wait_for_return(ticks_due, actions);
    link_.service();
    return end_ == OnlineEnd::playing;
  }
  if (!game_) {
    last_held_ = actions.held;
    return true;
  }
  act(actions);
  if (end_ == OnlineEnd::playing) settle_desync();
  if (end_ == OnlineEnd::playing) {
    plan_delay();
    run_ticks(ticks_due, actions);
    confirm();
  }
  if (end_ == OnlineEnd::playing || end_ == OnlineEnd::left) send_state();
  link_.service();
  return end_ == OnlineEnd::playing;
}

bool OnlinePeer::play_out_leave() {
  // The other player left at an agreed tick and said goodbye after its last
  // inputs: with every input up to that tick known here, this machine plays
  // and records the same ticks as the other did, however far behind the
  // clock it was when the goodbye came.
  if (!game_ || leave_at_ == none || leaver_ != other_) return false;
  if (session_->remote_input_end() < leave_at_ || session_->local_input_end() < leave_at_)
    return false;
  for (int n = 0; n < rollback_window && session_->tick() < leave_at_ && session_->can_advance();
       ++n)
    session_->advance(0);  // every input of these ticks is made already
  session_->catch_up();
  confirm();
  return end_ != OnlineEnd::playing;
}

void OnlinePeer::take_in() {
  Packet packet;
  Message message;
  for (int n = 0; n < most_packets_per_step && link_.receive(&packet); ++n) {
    if (!decode_message(packet, &message)) {
      RejoinMessage rejoin;
      if (!setup_.host && !game_ && decode_rejoin(packet, &rejoin) && rejoin.game == setup_.game)
        take_rejoin(rejoin);
      if (end_ != OnlineEnd::playing) return;
      continue;
    }
    if (message.game != setup_.game) continue;
    take(message);
    if (end_ != OnlineEnd::playing) return;
  }
}

bool OnlinePeer::valid_agreed_tick(std::uint32_t tick) const {
  // The other machine agrees a tick no earlier than its inputs known here,
  // and no further ahead than its inputs can be.
  return tick >= session_->remote_input_end() &&
         tick < session_->remote_input_end() + rollback_window / 2;
}

void OnlinePeer::take(const Message &m) {
  if (m.kind == MessageKind::start) {
    if (!game_ && !setup_.host) begin(m.seed);
    return;
  }
  if (!game_) return;
  switch (m.kind) {
    case MessageKind::inputs:
      // The other machine knows none of my inputs I have not made.
      if (m.ack > session_->local_input_end()) break;
      for (std::size_t i = 0; i < m.inputs.size(); ++i)
        session_->add_remote_input(m.tick + static_cast<std::uint32_t>(i), m.inputs[i]);
      their_ack_ = std::max(their_ack_, m.ack);
      // An older packet overtaken by a newer one says nothing new; and the
      // other machine runs no further ahead than its inputs can be.
      if (m.sender_tick >= their_latest_tick_ &&
          m.sender_tick <= session_->remote_input_end() + rollback_window) {
        their_latest_tick_ = m.sender_tick;
        session_->note_remote_progress(m.sender_tick, m.lead, link_.round_trip_ms());
        delay_planner_.note_arrival(m.sender_tick, session_->tick());
      }
      break;
    case MessageKind::sums:
      take_sums(m);
      break;
    case MessageKind::pause:
      if (m.who != other_ || !valid_agreed_tick(m.tick)) break;
      if (session_->tick() > m.tick && !session_->rewind_to(m.tick)) break;
      pauses_.push_back({m.tick, m.who});
      settle_hold();
      break;
    case MessageKind::resume:
      if (m.who != other_) break;
      std::erase_if(pauses_, [&](const Hold &h) { return h.tick <= m.tick; });
      settle_hold();
      break;
    case MessageKind::leave:
      if (m.who != other_ || m.tick >= leave_at_) break;
      if (m.tick < session_->confirmed_end() ||
          m.tick >= session_->remote_input_end() + rollback_window / 2)
        break;
      if (session_->tick() > m.tick && !session_->rewind_to(m.tick)) break;
      leave_at_ = m.tick;
      leaver_ = m.who;
      settle_hold();
      break;
    case MessageKind::desync:
      take_desync(m);
      break;
    case MessageKind::desync_state:
      // The other's state after the tick both found first to differ.
      if (desync_at_ != none && m.state.size() == rules_state_size()) {
        their_state_ = m.state;
        their_state_tick_ = m.tick;
        settle_desync();
      }
      break;
    case MessageKind::input_delay:
      // The host's choice, for both; one the joiner got late it makes now.
      if (!setup_.host && setup_.adapt_delay) {
        delay_due_ = {m.tick, m.delay};
        change_delay_when_due();
      }
      break;
    case MessageKind::partner:
      if (m.who != other_ || partner_[other_] == m.on) break;
      partner_[other_] = m.on;
      notice_ = m.on ? "The other player's partner steers their magnet"
                     : "The other player steers their magnet again";
      break;
    case MessageKind::start:
    case MessageKind::rejoin:
      break;
  }
}

bool OnlinePeer::can_wait_for_return() const {
  // Only the host stays: the joiner is the one who starts again with the
  // same code. A game agreed to end ends.
  if (!setup_.host || !game_ || leave_at_ != none || desync_at_ != none) return false;
  std::uint32_t over_at;
  return !game_->ended(&over_at);
}

void OnlinePeer::wait_for_return(int ticks_due, const LocalActions &actions) {
  const ControlSet pressed = actions.held & ~last_held_;
  last_held_ = actions.held;
  if (actions.stop || holds(pressed, control_quit)) {
    finish(OnlineEnd::left);
    return;
  }
  if (!returning_) {
    // Back to the last tick both agreed on: the joiner takes the game up
    // there.
    if (!session_->rewind_to(recorded_end_)) {
      finish(OnlineEnd::lost);
      return;
    }
    returning_ = true;
    return_waited_ = 0;
    session_->hold_at(recorded_end_);
    std::fprintf(stderr,
                 "polarity: connection lost at tick %u: waiting %d s for the other player to come "
                 "back\n",
                 recorded_end_, rejoin_wait_ticks / ticks_per_second);
  }
  owed_ticks_ = 0;
  return_waited_ += std::max(ticks_due, 0);
  if (return_waited_ > rejoin_wait_ticks) {
    finish(OnlineEnd::lost);
    return;
  }
  link_.wait_again();
}

void OnlinePeer::let_back_in() {
  joins_ = link_.joins();
  if (!game_ || end_ != OnlineEnd::playing) return;
  if (!returning_) {
    // The link let the player back in before this machine noticed the
    // drop (its old connection had gone silent).
    if (!can_wait_for_return() || !session_->rewind_to(recorded_end_)) {
      finish(OnlineEnd::lost);
      return;
    }
  }
  RejoinMessage rejoin;
  rejoin.game = setup_.game;
  rejoin.tick = recorded_end_;
  rejoin.seed = setup_.seed;
  rejoin.controls = history_;
  game_->save(&rejoin.state);
  const Packet packet = encode_rejoin(rejoin);
  bytes_sent_ += static_cast<long>(packet.size());
  link_.send(packet, Delivery::reliable);
  std::fprintf(stderr, "polarity: the other player came back: the game goes on from tick %u\n",
               recorded_end_);
  restart_at(recorded_end_);
}

void OnlinePeer::take_rejoin(const RejoinMessage &m) {
  // The game from its start, played again at once on the agreed controls
  // and recorded as it goes, as the host recorded it.
  game_ = std::make_unique<OnlineGame>(m.seed, setup_.record);
  for (std::uint32_t t = 0; t < m.tick; ++t) {
    game_->run_tick(m.controls[t], true);
    const TickSums sums = game_->sums();
    if (setup_.record) record_confirmed_tick(m.controls[t], online_beat_due(t), sums.digest);
    my_tick_sums_[t % tick_sums_kept] = sums.rules;
    // A long game takes seconds to play again: the link still hears and
    // is heard meanwhile, so that neither machine takes it for a silence.
    if (t % ticks_per_second == 0) link_.service();
  }
  history_ = m.controls;
  std::vector<std::uint8_t> here;
  game_->save(&here);
  restart_at(m.tick);
  recorded_end_ = m.tick;
  sums_sent_to_ = m.tick / ticks_per_sum * ticks_per_sum;
  if (here != m.state) {
    // The same controls made another state: the two builds disagree.
    desync_tick_ = m.tick;
    desync_sums_[0] = m.tick > 0 ? my_tick_sums_[(m.tick - 1) % tick_sums_kept] : 0;
    desync_sums_[1] = desync_sums_[0];
    std::fprintf(stderr, "polarity: desync at tick %u\n", m.tick);
    finish(OnlineEnd::desync);
  }
}

void OnlinePeer::restart_at(std::uint32_t tick) {
  session_ = std::make_unique<RollbackSession>(*game_, me_, setup_.input_delay, tick);
  their_sums_.assign(rollback_window, ConfirmedSum{none, 0});
  their_ack_ = tick;
  their_latest_tick_ = 0;
  pauses_.clear();
  waiting_ticks_ = 0;
  owed_ticks_ = 0;
  returning_ = false;
  ++rejoins_;
  rejoined_at_ = tick;
  settle_hold();
}

void OnlinePeer::take_sums(const Message &m) {
  for (const ConfirmedSum &entry : m.sums) {
    if (!ends_a_sum(entry.tick)) continue;
    if (entry.tick < recorded_end_) {
      // Already compared, or too old to hold here.
      if (recorded_end_ - entry.tick <= rollback_window / 2) check_sum(entry.tick, entry.sum);
    } else if (entry.tick - recorded_end_ < rollback_window / 2) {
      their_sums_[entry.tick % rollback_window] = entry;
    }
    if (end_ != OnlineEnd::playing) return;
  }
}

std::uint32_t OnlinePeer::my_fold(std::uint32_t last) const {
  std::uint32_t sums[ticks_per_sum];
  for (int i = 0; i < ticks_per_sum; ++i)
    sums[i] =
        my_tick_sums_[(last + 1 - ticks_per_sum + static_cast<std::uint32_t>(i)) % tick_sums_kept];
  return folded_sum(sums, ticks_per_sum);
}

void OnlinePeer::check_sum(std::uint32_t tick, std::uint32_t theirs) {
  if (my_fold(tick) != theirs) found_desync(tick);
}

void OnlinePeer::found_desync(std::uint32_t last) {
  // An earlier checksum found to differ (here or there) is the one named.
  if (desync_at_ != none && desync_at_ <= last) return;
  desync_at_ = last;
  desync_waited_ = 0;
  // Time stands while the two machines' checksums meet.
  if (desync_hold_ == none) desync_hold_ = session_->tick();
  settle_hold();
  Message m;
  m.kind = MessageKind::desync;
  m.game = setup_.game;
  m.tick = last;
  for (std::uint32_t t = last + 1 - ticks_per_sum; t <= last; ++t)
    m.sums.push_back({t, my_tick_sums_[t % tick_sums_kept]});
  send(m, Delivery::reliable);
  settle_desync();
}

void OnlinePeer::take_desync(const Message &m) {
  if (!ends_a_sum(m.tick) || m.sums.size() != static_cast<std::size_t>(ticks_per_sum)) return;
  for (int i = 0; i < ticks_per_sum; ++i)
    if (m.sums[i].tick != m.tick + 1 - ticks_per_sum + static_cast<std::uint32_t>(i)) return;
  // Only one further back than the one here, or the first.
  if (their_desync_known_ && their_desync_.tick <= m.tick) return;
  their_desync_ = m;
  their_desync_known_ = true;
  // Its ticks confirmed here: this machine's checksums go back to it.
  if (m.tick < recorded_end_ && recorded_end_ - m.tick < tick_sums_kept - ticks_per_sum)
    found_desync(m.tick);
  settle_desync();
}

void OnlinePeer::settle_desync() {
  if (desync_at_ == none || end_ != OnlineEnd::playing) return;
  if (desync_decided_) {
    // Waiting for the other machine's state after the tick.
    if (their_state_tick_ != desync_tick_ && ++state_waited_ <= desync_state_wait_steps) return;
    end_in_desync();
    return;
  }
  std::uint32_t at = desync_at_;
  const bool met = their_desync_known_ && their_desync_.tick == desync_at_;
  if (!met && ++desync_waited_ <= desync_wait_steps) return;
  std::uint32_t here = my_tick_sums_[at % tick_sums_kept], there = here;
  if (met) {
    for (const ConfirmedSum &entry : their_desync_.sums) {
      const std::uint32_t mine = my_tick_sums_[entry.tick % tick_sums_kept];
      if (mine != entry.sum) {
        at = entry.tick;
        here = mine;
        there = entry.sum;
        break;
      }
    }
  }
  desync_tick_ = at;
  desync_sums_[0] = here;
  desync_sums_[1] = there;
  desync_decided_ = true;
  // The other machine found the same tick: the two states after it are
  // swapped, so that both reports can name what differs.
  if (met && session_->state_after(at, &my_state_)) {
    my_state_.resize(std::min(my_state_.size(), rules_state_size()));
    Message m;
    m.kind = MessageKind::desync_state;
    m.game = setup_.game;
    m.tick = at;
    m.state = my_state_;
    send(m, Delivery::reliable);
  }
  if (!met || my_state_.empty()) end_in_desync();
}

void OnlinePeer::end_in_desync() {
  const std::uint32_t at = desync_tick_;
  states_compared_ = !my_state_.empty() && their_state_tick_ == at &&
                     their_state_.size() == my_state_.size() &&
                     my_state_.size() == rules_state_size();
  if (states_compared_) differences_ = rules_state_differences(my_state_, their_state_);
  std::fprintf(stderr, "polarity: desync at tick %u\n", at);
  finish(OnlineEnd::desync);
  if (setup_.record && !recording_folder().empty()) {
    const DesyncFacts facts{at,          desync_sums_[0],  desync_sums_[1], setup_.host,
                            setup_.game, states_compared_, differences_};
    write_desync_report(recording_folder(), facts, std::time(nullptr));
  }
}

void OnlinePeer::act(const LocalActions &actions) {
  const ControlSet pressed = actions.held & ~last_held_;
  last_held_ = actions.held;
  const bool leave = actions.stop || holds(pressed, control_quit);
  if (leave && leave_at_ == none) {
    // The first tick not yet promised to the other machine, or the pause's.
    std::uint32_t at = session_->local_input_end();
    if (!pauses_.empty()) at = std::min(at, session_->hold());
    at = std::max(at, session_->tick());
    leave_at_ = at;
    leaver_ = static_cast<std::uint8_t>(me_);
    Message m;
    m.kind = MessageKind::leave;
    m.game = setup_.game;
    m.tick = at;
    m.who = leaver_;
    send(m, Delivery::reliable);
    settle_hold();
    if (actions.stop) {
      // No waiting for the other machine: what is confirmed is kept.
      finish(OnlineEnd::left);
      return;
    }
  }
  if (actions.partner_key && setup_.partner && leave_at_ == none) {
    partner_[me_] = !partner_[me_];
    Message m;
    m.kind = MessageKind::partner;
    m.game = setup_.game;
    m.tick = session_->local_input_end();
    m.who = static_cast<std::uint8_t>(me_);
    m.on = partner_[me_];
    send(m, Delivery::reliable);
    notice_ = m.on ? "F2: the partner steers your magnet" : "F2: you steer your magnet again";
  }
  const bool pause_pressed = holds(pressed, control_pause);
  if (paused() && pause_pressed) {
    Message m;
    m.kind = MessageKind::resume;
    m.game = setup_.game;
    m.tick = session_->tick();
    m.who = static_cast<std::uint8_t>(me_);
    send(m, Delivery::reliable);
    std::erase_if(pauses_, [&](const Hold &h) { return h.tick <= m.tick; });
    settle_hold();
  } else if ((pause_pressed || actions.focus_lost) && pauses_.empty() && leave_at_ == none) {
    Message m;
    m.kind = MessageKind::pause;
    m.game = setup_.game;
    m.tick = std::max(session_->local_input_end(), session_->tick());
    m.who = static_cast<std::uint8_t>(me_);
    send(m, Delivery::reliable);
    pauses_.push_back({m.tick, m.who});
    settle_hold();
  }
}

void OnlinePeer::settle_hold() {
  std::uint32_t hold = std::min(leave_at_, desync_hold_);
  for (const Hold &h : pauses_) hold = std::min(hold, h.tick);
  if (hold == none)
    session_->release_hold();
  else
    session_->hold_at(hold);
}

void OnlinePeer::run_ticks(int ticks_due, const LocalActions &actions) {
  const PlayerInput held = steering_of(actions.held);
  owed_ticks_ = std::min(owed_ticks_ + std::max(ticks_due, 0), most_ticks_owed);
  const std::uint32_t ran_from = session_->tick();
  due_since_tick_ += std::max(ticks_due, 0);
  for (int n = 0; n < most_ticks_per_step && owed_ticks_ > 0; ++n) {
    if (session_->tick() >= session_->hold()) {
      due_since_tick_ = 0;  // an agreed stand is no stall
      owed_ticks_ = 0;      // paused or leaving: time stands
      break;
    }
    --owed_ticks_;
    change_delay_when_due();
    if (session_->should_skip_tick()) continue;
    if (!session_->can_advance()) {
      ++owed_ticks_;
      waiting_ticks_ += ticks_due;
      break;
    }
    const std::uint32_t steered =
        session_->tick() + static_cast<std::uint32_t>(session_->input_delay());
    // The partner's steering is this machine's input like the keys': the
    // other machine gets it and the recordings hold it.
    session_->advance(partner_[me_]          ? setup_.partner(me_)
                      : actions.steering_for ? actions.steering_for(steered)
                                             : held);
    waiting_ticks_ = 0;
  }
  if (session_->tick() != ran_from) {
    // The picture stood still for the ticks due since the last that ran.
    longest_stall_ticks_ = std::max(longest_stall_ticks_, due_since_tick_);
    due_since_tick_ = 0;
  }
  session_->catch_up();
}

void OnlinePeer::confirm() {
  std::uint32_t last = session_->confirmed_end();
  std::uint32_t over_at = none;
  if (game_->ended(&over_at) && over_at < last) last = over_at + 1;
  while (recorded_end_ < last) {
    const std::uint32_t t = recorded_end_++;
    if (setup_.record)
      record_confirmed_tick(session_->confirmed_controls(t), online_beat_due(t),
                            session_->tick_sums(t).digest);
    history_.push_back(session_->confirmed_controls(t));
    my_tick_sums_[t % tick_sums_kept] = session_->tick_sums(t).rules;
    if (!ends_a_sum(t)) continue;
    const ConfirmedSum &theirs = their_sums_[t % rollback_window];
    if (theirs.tick == t) check_sum(t, theirs.sum);
    if (their_desync_known_ && their_desync_.tick == t) found_desync(t);
    if (end_ != OnlineEnd::playing) return;
  }
  if (over_at != none && recorded_end_ == over_at + 1) {
    // The last inputs and confirmations, before this side goes: reliable,
    // so that the other side ends on the same tick.
    send_state(Delivery::reliable);
    finish(OnlineEnd::game_over);
  } else if (leave_at_ != none && recorded_end_ >= leave_at_ && session_->tick() >= leave_at_) {
    send_state(Delivery::reliable);
    finish(leaver_ == me_ ? OnlineEnd::left : OnlineEnd::other_left);
  }
}

void OnlinePeer::send_state(Delivery inputs_delivery) {
  Message inputs;
  inputs.kind = MessageKind::inputs;
  inputs.game = setup_.game;
  const std::uint32_t end = session_->local_input_end();
  const std::uint32_t from =
      std::max({their_ack_, end > most_inputs_per_message ? end - most_inputs_per_message : 0u});
  inputs.tick = from;
  for (std::uint32_t t = from; t < end; ++t) inputs.inputs.push_back(session_->local_input(t));
  inputs.ack = session_->remote_input_end();
  inputs.sender_tick = session_->tick();
  inputs.lead = session_->lead();
  send(inputs, inputs_delivery);

  // A new checksum confirmed: it goes with the few before it, so that each
  // is sent several times over.
  const std::uint32_t covered = recorded_end_ / ticks_per_sum * ticks_per_sum;
  if (covered == sums_sent_to_ || desync_at_ != none) return;
  sums_sent_to_ = covered;
  Message sums;
  sums.kind = MessageKind::sums;
  sums.game = setup_.game;
  const std::uint32_t first =
      covered > sums_per_message * ticks_per_sum ? covered - sums_per_message * ticks_per_sum : 0;
  for (std::uint32_t end = first + ticks_per_sum; end <= covered; end += ticks_per_sum)
    sums.sums.push_back({end - 1, my_fold(end - 1)});
  send(sums, Delivery::unreliable);
}

void OnlinePeer::send(const Message &message, Delivery delivery) {
  const Packet packet = encode_message(message);
  bytes_sent_ += static_cast<long>(packet.size());
  link_.send(packet, delivery);
}

void OnlinePeer::finish(OnlineEnd how) {
  end_ = how;
  if (!game_) return;
  // The state of the last confirmed tick: what both machines agree on,
  // and what the recording ends with.
  session_->rewind_to(recorded_end_);
  if (setup_.record) record_game_end();
  if (setup_.tell) {
    std::printf("Game %u ended after %u ticks; it stood still %d ms at most\n", setup_.game,
                recorded_end_, longest_stall_ms());
    std::fflush(stdout);
  }
}

void OnlinePeer::plan_delay() {
  if (!setup_.host || !setup_.adapt_delay || delay_due_.tick != none) return;
  const int wanted = delay_planner_.step(link_.round_trip_ms(), session_->input_delay());
  if (wanted == 0) return;
  delay_due_ = {session_->tick() + delay_change_lead_ticks, wanted};
  Message m;
  m.kind = MessageKind::input_delay;
  m.game = setup_.game;
  m.tick = delay_due_.tick;
  m.delay = wanted;
  send(m, Delivery::reliable);
}

void OnlinePeer::change_delay_when_due() {
  if (delay_due_.tick == none || session_->tick() < delay_due_.tick) return;
  session_->set_input_delay(delay_due_.delay);
  delay_changes_.push_back({session_->tick(), session_->input_delay()});
  delay_due_ = {none, 0};
}

std::string OnlinePeer::take_notice() {
  std::string notice;
  notice.swap(notice_);
  return notice;
}

std::string OnlinePeer::status_line() const {
  switch (end_) {
    case OnlineEnd::desync:
      return "desync at tick " + std::to_string(desync_tick_);
    case OnlineEnd::other_left:
      return "the other player left";
    case OnlineEnd::lost:
      return "connection lost";
    default:
      break;
  }
  if (!game_) return "waiting for the other player";
  if (returning_) {
    const int left = (rejoin_wait_ticks - return_waited_ + ticks_per_second - 1) / ticks_per_second;
    return "connection lost: waiting " + std::to_string(std::max(left, 0)) +
           " s for the other player to come back";
  }
  if (paused()) {
    std::uint8_t who = 0;
    for (const Hold &h : pauses_)
      if (h.tick == session_->hold()) who = h.who;
    // The keys as they are set, as the pause at one keyboard names them.
    const int go_on = settings.keys[control_pause];
    std::string line = who == me_ ? "Paused" : "Paused by the other player";
    line += ": " + (go_on ? key_display_name(go_on) : "PAUSE") + " to go on";
    if (const int leave = settings.keys[control_quit])
      line += ", " + key_display_name(leave) + " to leave";
    return line;
  }
  if (waiting_ticks_ >= ticks_before_waiting_shown) return "waiting for the other player";
  return "";
}

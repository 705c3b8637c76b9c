// The numbers of the games on one connection, the same on both machines:
// each begins at 1 with a new joiner. The host counts afresh for each joiner
// it lets in (a joiner that came back after a drop counts from 1 too), and a
// joiner takes the host's number for any game after the last it played, so
// that a start is never dropped for its number.
#pragma once

#include <cstdint>

class GameNumbers {
 public:
  // Host: the number of the game about to start with the joiner let in as
  // the `join`th (EnetLink::joins()).
  std::uint32_t host_next(std::uint32_t join) {
    if (join != join_) {
      join_ = join;
      next_ = 1;
    }
    return next_++;
  }
  // Host: the joiner let in as the `join`th came back into a running game,
  // which goes on with its number: the games after it count on from it.
  void host_carried_on(std::uint32_t join) { join_ = join; }
  // Joiner: whether the host's start of game `number` begins a game here,
  // rather than being one of a game played already.
  bool joiner_starts(std::uint32_t number) const { return number >= next_; }
  // Joiner: game `number` begins.
  void joiner_began(std::uint32_t number) { next_ = number + 1; }

 private:
  std::uint32_t join_ = 0;
  std::uint32_t next_ = 1;
};

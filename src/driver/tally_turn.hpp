// One table's turn over the chunks a log is read in: the table takes the
// chunks' records strictly in the order they were issued, and only the
// worker that holds the turn's baton tallies into it, so each table is
// changed by one thread at a time, in file and line order, whichever
// worker read the chunk. A chunk may reach its table in several parts (a
// slot's worth of records each); the turn moves on past a chunk with its
// last part.
//
// Every call is made under the pipeline's lock, except drops(), which the
// baton's holder may call outside it: only the holder changes what it
// reads.
#pragma once

#include <cassert>
#include <cstdint>

namespace trovik {

class TallyTurn {
 public:
  // The issue number of the chunk the table takes next.
  std::uint64_t nextChunk() const { return next; }

  bool batonHeld() const { return held; }
  void takeBaton() {
    assert(!held && "two workers hold one table's baton");
    held = true;
  }
  void giveBaton() {
    assert(held && "a baton given back that nobody held");
    held = false;
  }

  // Whether the table drops the chunks of log `log`: an earlier chunk of
  // it ended its text, and what workers read past that does not count.
  bool drops(std::uint64_t log) const { return droppedLog == log; }

  // Moves on past the chunk the table has taken the last part of, a chunk
  // of log `log`; from one that `endedLog`, drops the rest of that log.
  // True when this chunk is the one that ended it.
  bool finishChunk(std::uint64_t log, bool endedLog) {
    assert(held && "only the baton's holder moves a turn on");
    ++next;
    if (endedLog && !drops(log)) {
      droppedLog = log;
      return true;
    }
    return false;
  }

 private:
  // Written only under the lock, by the holder of the baton (`next`,
  // `droppedLog`) or by whoever takes or gives it (`held`).
  std::uint64_t next = 0;
  bool held = false;
  std::uint64_t droppedLog = 0;  // 0: none; logs are numbered from 1
};

}  // namespace trovik

// The names of the logs to read, taken once from the list file: the list
// reader, beside the log line reader on the same TextSource.
//
// A name is a word of the list text: a run of bytes other than the six
// whitespace bytes (tab, LF, VT, FF, CR, space). The first 20 words are
// kept, in list order, and later ones ignored. A word longer than 19 bytes
// keeps its first 19 bytes and is marked cut, so that its turn fails
// without opening some other file whose name happens to be its prefix.
#pragma once

#include <cstddef>
#include <cstdint>

#include "input/text_source.hpp"

namespace trovik {

struct LogList {
  static constexpr std::int32_t kMaxNames = 20;
  static constexpr std::size_t kMaxNameLength = 19;

  char names[kMaxNames][kMaxNameLength + 1] = {};
  bool cut[kMaxNames] = {};
  std::int32_t nameCount = 0;
};

// Reads the list text to its end and fills `list`, which must be empty. A
// failed read ends the list there, with the names read before it.
void readLogList(TextSource& listText, LogList& list);

}  // namespace trovik

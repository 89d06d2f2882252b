/*
 * Splits the list text into words in a single pass, keeping the open word's state between blocks
 * so that a word lying across two of them comes out whole.
 */
#include "input/log_list.hpp"

#include <cassert>

namespace trovik {
namespace {

bool isListWhitespace(char byte) {
  return byte == '\t' || byte == '\n' || byte == '\v' || byte == '\f' || byte == '\r' ||
         byte == ' ';
}

// Collects one word into the next free slot, or into nothing once all
// slots are taken.
struct WordCollector {
  LogList& list;
  std::size_t length = 0;
  bool inWord = false;

  void take(char byte) {
    assert(length <= LogList::kMaxNameLength);
    inWord = true;
    if (list.nameCount == LogList::kMaxNames) {
      return;
    }
    // A 25-byte word stores its first 19 bytes and length stays at 19, the index left for the NUL.
    if (length == LogList::kMaxNameLength) {
      list.cut[list.nameCount] = true;
      return;
    }
    list.names[list.nameCount][length++] = byte;
  }

  void finish() {
    // Without inWord, each further byte in a run of whitespace would add an empty name.
    if (inWord && list.nameCount < LogList::kMaxNames) {
      list.names[list.nameCount][length] = '\0';
      ++list.nameCount;
    }
    inWord = false;
    length = 0;
  }
};

}  // namespace

void readLogList(TextSource& listText, LogList& list) {
  assert(list.nameCount == 0);
  WordCollector word{list};
  while (listText.fillIfEmpty()) {
    const TextSpan text = listText.waiting();
    for (std::size_t index = 0; index < text.length; ++index) {
      const char byte = text.bytes[index];
      if (isListWhitespace(byte)) {
        word.finish();
      } else {
        word.take(byte);
      }
    }
    listText.consume(text.length);
  }
  // Ends a last word that no whitespace follows.
  word.finish();
}

}  // namespace trovik

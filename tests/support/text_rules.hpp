// The input text rules and the line reader's pieces, read word for word
// and one byte at a time: deliberately the plainest possible reading of
// the rules, to check the block-at-a-time reader against. Shared by the
// tests and the fuzzers; it needs no test framework.
#pragma once

#include <string>
#include <vector>

namespace trovik::testing {

// The text of a file: its bytes up to the first Ctrl-Z, with every CR that
// stands directly before an LF dropped.
inline std::string textByTheRules(const std::string& content) {
  const std::string text = content.substr(0, content.find('\x1A'));
  std::string folded;
  for (std::size_t index = 0; index < text.size(); ++index) {
    if (!(text[index] == '\r' && index + 1 < text.size() && text[index + 1] == '\n')) {
      folded += text[index];
    }
  }
  return folded;
}

struct Piece {
  std::string bytes;  // every byte stored, a NUL in the text included
  bool atEnd;
  bool operator==(const Piece&) const = default;
};

// The pieces a reader must deliver for `content`, each with the end flag
// after its read: up to an LF (consumed) or 199 bytes, and an empty piece
// with the flag when the text ends right after a line.
inline std::vector<Piece> modelPieces(const std::string& content) {
  const std::string text = textByTheRules(content);
  std::vector<Piece> pieces;
  std::size_t position = 0;
  bool ended = false;
  while (!ended) {
    std::string stored;
    while (true) {
      if (position == text.size()) {
        ended = true;
        break;
      }
      const char byte = text[position++];
      if (byte == '\n') {
        break;
      }
      stored += byte;
      if (stored.size() == 199) {
        break;
      }
    }
    pieces.push_back(Piece{stored, ended});
  }
  return pieces;
}

}  // namespace trovik::testing

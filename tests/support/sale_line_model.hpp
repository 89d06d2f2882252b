// Sale line extraction read word for word over std::string, with nothing
// clever, and a maker of lines that put markers on every block and lane
// edge: the fast extraction must agree with the model on every line.
// Shared by the tests and the fuzzers; it needs no test framework.
#pragma once

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>

namespace trovik::testing {

struct ModelSale {
  bool accepted = false;
  std::string buyer;
  std::int32_t quantity = 0;
  std::string item;
  std::int32_t price = 0;
};

inline std::int32_t modelValue(const std::string& digits) {
  std::uint32_t value = 0;
  for (const char digit : digits) {
    value = value * 10U + static_cast<std::uint32_t>(digit - '0');
  }
  return static_cast<std::int32_t>(value);
}

inline bool isModelLetter(char byte) {
  return (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z');
}

inline bool isModelDigit(char byte) {
  return byte >= '0' && byte <= '9';
}

// The run of bytes of a class from `at`, at most `limit` of them.
template <typename InClass>
std::string modelRun(const std::string& line, std::size_t at, std::size_t limit, InClass inClass) {
  std::string run;
  for (; at < line.size() && inClass(line[at]) && run.size() < limit; ++at) {
    run += line[at];
  }
  return run;
}

// Applies the rules to `line` (up to its first NUL). `sale` carries the
// buyer of earlier lines; a line that is not a sale changes only
// `accepted`.
inline void modelExtract(std::string line, ModelSale& sale) {
  line = line.substr(0, line.find('\0'));
  const std::size_t purchased = line.find("purchased");
  if (purchased == std::string::npos || line.find(')') == std::string::npos) {
    sale.accepted = false;
    return;
  }
  sale.accepted = true;
  if (const std::size_t marker = line.find("] "); marker != std::string::npos) {
    sale.buyer = modelRun(line, marker + 2, 49, isModelLetter);
  }
  const std::size_t quantityStart = std::min(line.size(), purchased + 10);
  const std::string quantity = modelRun(line, quantityStart, 49, isModelDigit);
  sale.quantity = modelValue(quantity);
  const std::size_t itemStart = quantityStart + quantity.size();
  const std::size_t forWord = line.find(" for");
  const std::size_t end =
      forWord != std::string::npos && forWord >= itemStart ? forWord : line.size();
  sale.item = line.substr(itemStart, std::min<std::size_t>(end - itemStart, 50));
  sale.price = 0;
  if (const std::size_t marker = line.find("( "); marker != std::string::npos) {
    sale.price = modelValue(modelRun(line, marker + 2, 11, isModelDigit));
  }
}

// Lines built from marker fragments, letters, digits and odd bytes, of any
// length up to 199, so that markers land on every block and lane edge.
inline std::string randomLine(std::mt19937& random) {
  static const char* const pieces[] = {
      "purchased", ")",   "] ",       " for", "( ",  "p",  "f",          "]",
      "(",         " fo", "purchase", "Ann",  "Bob", "12", "4294967297", "0000000000051",
      " ",         "x",   "\x80",     "\xFF", "\t",  "\r"};
  constexpr std::size_t kPieceCount = sizeof pieces / sizeof pieces[0];
  std::string line;
  const std::size_t target = random() % 200;
  while (line.size() < target) {
    const std::size_t pick = random() % (kPieceCount + 3);
    if (pick < kPieceCount) {
      line += pieces[pick];
    } else if (pick == kPieceCount) {
      line += std::string(random() % 60, static_cast<char>('a' + random() % 26));
    } else if (pick == kPieceCount + 1) {
      // Each digit drawn alone, so that a run's value shows the order and
      // the place of every digit in it.
      const std::size_t count = random() % 30;
      for (std::size_t digit = 0; digit < count; ++digit) {
        line += static_cast<char>('0' + random() % 10);
      }
    } else {
      line += random() % 10 == 0 ? '\0' : static_cast<char>(random() % 256);
    }
  }
  return line.substr(0, 199);
}

}  // namespace trovik::testing

// Writes a deterministic benchmark log set: a list file and N logs of sale
// and chat lines with CR LF ends, from a fixed seed, so that every run of
// the benchmark reads the same bytes.
//
// Usage: trovik-bench-generate DIR realistic|long|replacement|crafted TOTAL_BYTES [LOGS]
//   realistic    four in five lines are sales; buyers and items are drawn
//                from skewed pools larger than the tables (3,400 buyers,
//                700 items), so both tables fill and rows get replaced
//   long         the realistic shape, but one line in six is a sale of an
//                item with a long name (over 64 bytes a line), and every
//                buyer of the 3,400 is picked alike often, so the buyer
//                table, which holds 2,500, keeps replacing rows
//   replacement  almost every sale names a buyer never seen before, with a
//                price above every earlier one: the full-table replacement
//                path on nearly every line
//   crafted      the realistic shape, but every buyer and every item name
//                is one that the name hash, under the fixed key of earlier
//                builds, files in one group of its table's index with one
//                tag, and every name is picked alike often: a log
//                prepared against a known key
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "common/name_hash.hpp"
#include "tally/name_index.hpp"
#include "tally/tally_table.hpp"

namespace {

constexpr int kBuyerPool = 3400;
constexpr int kItemPool = 700;

const char* const kSyllables[] = {"an", "bo", "cy", "de", "el", "fa", "gu", "ha", "iv",
                                  "jo", "ka", "li", "mo", "ne", "or", "pa", "qu", "ri",
                                  "su", "ta", "ul", "ve", "wi", "xa", "yo", "ze"};
const char* const kItemWords[] = {"Red",   "Box",   "Lamp",  "Arrow", "Rope",   "Silver", "Ring",
                                  "Iron",  "Sword", "Oak",   "Bow",   "Potion", "Blue",   "Cloak",
                                  "Stone", "Map",   "Torch", "Salt",  "Wheat",  "Fish"};
const char* const kChatLines[] = {"anyone selling lamps near the gate?",
                                  "wts cheap rope, pm me",
                                  "lol :)",
                                  "is the ring real silver?",
                                  "be right back",
                                  "thanks for the trade!",
                                  "price check on oak bows (anyone)",
                                  "market closes in ten minutes"};

std::string syllableName(std::uint32_t number, bool capital) {
  std::string name;
  do {
    name += kSyllables[number % 26];
    number /= 26;
  } while (number != 0);
  if (capital) {
    name[0] = static_cast<char>(name[0] - 'a' + 'A');
  }
  return name;
}

std::string itemName(int number) {
  std::string name = kItemWords[number % 20];
  name += ' ';
  name += kItemWords[(number / 20) % 20];
  if (number >= 400) {
    name += ' ';
    name += syllableName(static_cast<std::uint32_t>(number), true);
  }
  return name;
}

// A letters-only name that no earlier call returned.
std::string freshBuyerName(std::uint64_t serial) {
  std::string name = "N";
  do {
    const auto letter = static_cast<int>(serial % 52);
    name += static_cast<char>(letter < 26 ? 'a' + letter : 'A' + letter - 26);
    serial /= 52;
  } while (serial != 0);
  return name;
}

// The next of the names "N" followed by `letters.size()` letters, as an
// odometer over the 52 letters.
void nextLetters(std::string& letters) {
  static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
  for (std::size_t at = letters.size(); at-- > 1;) {
    const char* here = std::char_traits<char>::find(kLetters, 52, letters[at]);
    if (here != kLetters + 51) {
      letters[at] = here[1];
      return;
    }
    letters[at] = kLetters[0];
  }
}

// `count` names of seven letters whose hash under the fixed key gives
// them, as a table of `Capacity` rows keeps them (`before` is what stands
// in front of a name there: the space before an item), the same home
// group and the same tag in the table's index: each lookup then walks
// past every group the others filled, comparing each name on the way.
template <std::int32_t Capacity>
std::vector<std::string> collidingNames(int count, const std::string& before) {
  using Index = trovik::NameIndex<Capacity>;
  std::string kept = before + "Naaaaaa";
  std::vector<std::string> names;
  std::uint32_t wanted = 0;
  for (bool first = true; static_cast<int>(names.size()) < count; nextLetters(kept)) {
    const std::uint32_t hash = trovik::hashName(
        kept.data(), kept.size(), trovik::NameHashKey::of(trovik::kDefaultNameHashKey));
    if (first) {
      wanted = hash;
      first = false;
    }
    if (Index::homeGroup(hash) == Index::homeGroup(wanted) &&
        Index::tagOf(hash) == Index::tagOf(wanted)) {
      names.push_back(kept.substr(before.size()));
    }
  }
  return names;
}

enum class Kind { realistic, longLines, replacement, crafted };

constexpr int kLongItemPool = 100;

struct Generator {
  std::mt19937_64 random{20261221};
  std::vector<std::string> buyers;
  std::vector<std::string> items;
  std::vector<std::string> longItems;
  std::uint64_t serial = 0;
  bool replacementHeavy = false;
  bool evenPicks = false;  // every name alike often, rather than a few regulars
  bool evenBuyers = false;
  bool longLines = false;  // one line in six a sale of a long-named item

  explicit Generator(Kind kind)
      : replacementHeavy(kind == Kind::replacement),
        evenPicks(kind == Kind::crafted),
        evenBuyers(kind == Kind::crafted || kind == Kind::longLines),
        longLines(kind == Kind::longLines) {
    if (kind == Kind::crafted) {
      buyers = collidingNames<trovik::BuyerTally::capacity()>(kBuyerPool, "");
      items = collidingNames<trovik::ItemTally::capacity()>(kItemPool, " ");
      return;
    }
    for (int number = 0; number < kBuyerPool; ++number) {
      buyers.push_back(syllableName(static_cast<std::uint32_t>(number) * 7919U + 1U, true));
    }
    for (int number = 0; number < kItemPool; ++number) {
      items.push_back(itemName(number));
    }
    for (int number = 0; number < kLongItemPool; ++number) {
      longItems.push_back(itemName(400 + number) + " and " + itemName(500 + number * 7 % 200));
    }
  }

  // Skewed towards the front of a pool, a few regulars and a long tail;
  // or, for even picks, any name alike often.
  std::size_t pick(std::size_t poolSize, bool even) {
    const double unit = std::uniform_real_distribution<double>(0.0, 1.0)(random);
    return static_cast<std::size_t>((even ? unit : unit * unit) * static_cast<double>(poolSize));
  }
  std::size_t pickBuyer() { return pick(buyers.size(), evenBuyers); }
  std::size_t pickItem() { return pick(items.size(), evenPicks); }

  void appendTime(std::string& out) {
    char stamp[16];
    const auto seconds = static_cast<unsigned>(serial % 86400);
    static_cast<void>(std::snprintf(stamp, sizeof stamp, "[%02u:%02u:%02u] ", seconds / 3600,
                                    seconds / 60 % 60, seconds % 60));
    out += stamp;
  }

  void appendSale(std::string& out, bool longItem) {
    appendTime(out);
    std::uint64_t price = 0;
    if (replacementHeavy) {
      out += freshBuyerName(serial);
      price = 1 + serial;
    } else {
      out += buyers[pickBuyer()];
      price = 1 + random() % 500;
    }
    out += " purchased ";
    out += std::to_string(1 + random() % 20);
    out += ' ';
    out += longItem ? longItems[pick(longItems.size(), false)] : items[pickItem()];
    out += " for ( ";
    out += std::to_string(price);
    out += ")\r\n";
  }

  void appendChat(std::string& out) {
    appendTime(out);
    out += buyers[pickBuyer()];
    out += ": ";
    out += kChatLines[random() % 8];
    out += "\r\n";
  }

  void appendLine(std::string& out) {
    ++serial;
    if (longLines && random() % 6 == 0) {
      appendSale(out, true);
    } else if (random() % 5 == 0) {
      appendChat(out);
    } else {
      appendSale(out, false);
    }
  }
};

bool writeFile(const std::string& path, const std::string& bytes) {
  FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) {
    return false;
  }
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  return std::fclose(file) == 0 && written;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    static_cast<void>(std::fputs(
        "usage: trovik-bench-generate DIR realistic|long|replacement|crafted TOTAL_BYTES [LOGS]\n",
        stderr));
    return 2;
  }
  const std::string directory = argv[1];
  const std::string kind = argv[2];
  const auto totalBytes = std::strtoull(argv[3], nullptr, 10);
  const int logs = argc > 4 ? std::atoi(argv[4]) : 20;
  if (kind != "realistic" && kind != "long" && kind != "replacement" && kind != "crafted") {
    static_cast<void>(std::fprintf(stderr, "unknown kind of logs: %s\n", kind.c_str()));
    return 2;
  }
  Generator generator(kind == "crafted"       ? Kind::crafted
                      : kind == "replacement" ? Kind::replacement
                      : kind == "long"        ? Kind::longLines
                                              : Kind::realistic);
  std::string list;
  std::string content;
  for (int log = 0; log < logs; ++log) {
    std::string name = "log";
    name += std::to_string(log);
    name += ".txt";
    const auto target = totalBytes / static_cast<unsigned long long>(logs);
    content.clear();
    while (content.size() < target) {
      generator.appendLine(content);
    }
    std::string path = directory;
    path += '/';
    path += name;
    if (!writeFile(path, content)) {
      std::perror(name.c_str());
      return 1;
    }
    list += name;
    list += '\n';
  }
  return writeFile(directory + "/loglist.txt", list) ? 0 : 1;
}

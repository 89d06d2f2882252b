// Both tallies driven by many sales at once, against the plain linear-scan
// rules. The input is a hash key (its first 8 bytes) and then records of
// four bytes [op, a, b, c]:
//   op % 4 == 0  a sale to the buyer table: name number a + 256 * (op / 4)
//                (among 3000, so the table fills and names come back),
//                amount chosen by b and c
//   op % 4 == 1  the same for the item table (names among 700)
//   op % 4 == 2  a burst of a + 1 new names into each table not yet full,
//                amount from b and c: a few records fill both tables
//   op % 4 == 3  both tables and their models ranked (when a is 0xFF), at
//                most kRankingsPerInput times an input: the sales after a
//                ranking are what reach the rebuilt index and tree, and
//                more rankings would only repeat the sort; or both
//                tables' snapshots of their names taken afresh (when a is
//                0xFE); or a part begun (when a is 0xFD): until the next
//                step that is not a sale, each table's sales are looked up
//                in its snapshot and summed by row, as a worker sums the
//                records of a part, and the table then takes the sums
//                where it can, or else the sales one by one
// A sale whose b has bit 0x20 set goes to its table as a worker's record
// does: looked up first in the table's snapshot, which is as old as the
// last time it was taken (none at first), so that the table must tell
// from its stamps whether the row found, or the absence of one, still
// holds. Amounts are small, tied, negative or near the ends of 32 bits, so
// that ties, replacements and wrap-around all happen. After every step the row
// the rules changed and the row count must agree; after each ranking, every
// kStepsBetweenWholeChecks steps and at the end, the whole tables. A row
// changed by mistake stays wrong, so the later whole check still sees it.
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "support/table_model.hpp"
#include "support/table_rows.hpp"
#include "tally/tally_table.hpp"

namespace {

using trovik::testing::ModelTable;

[[noreturn]] void fail(const char* what) {
  static_cast<void>(std::fputs(what, stderr));
  std::abort();
}

constexpr std::array<std::int32_t, 16> kAmounts = {
    0, 1, 2, 3, 5, 7, 100, -1, -7, 2147483647, -2147483647 - 1, 1 << 30, 1000, 4, 1, 2};

std::int32_t amountOf(std::uint8_t choice, std::uint8_t detail) {
  const auto base = static_cast<std::uint32_t>(kAmounts[choice & 15U]);
  const auto offset = static_cast<std::uint32_t>(static_cast<std::int32_t>(detail) - 128);
  return static_cast<std::int32_t>((choice & 16U) != 0 ? base : base + offset);
}

// A name of its own for each number, 1 to 51 bytes long, under each prefix.
// Built once per process and kept, so that an input spends its time in the
// tallies, not in making names.
class NameList {
 public:
  explicit NameList(char namePrefix) : prefix(namePrefix) {}

  const std::string& operator[](unsigned number) {
    while (names.size() <= number) {
      const auto next = static_cast<unsigned>(names.size());
      std::string name(1, prefix);
      name += std::to_string(next);
      name.append((next * 7U) % 40U, static_cast<char>('a' + next % 26U));
      names.push_back(std::move(name));
    }
    return names[number];
  }

 private:
  char prefix;
  std::vector<std::string> names;
};

template <std::int32_t Capacity>
struct Checked {
  trovik::NameSnapshot<Capacity> snapshot;  // first, for its cache-line alignment
  trovik::TallyTable<Capacity> table;
  ModelTable model{static_cast<std::size_t>(Capacity)};
  bool snapshotTaken = false;

  void add(const std::string& name, std::int32_t amount) {
    trovik::testing::addNamed(table, name, amount);
    checkAdded(name, amount);
  }

  // The sale as a record packed against the snapshot brings it.
  void addThroughSnapshot(const std::string& name, std::int32_t amount) {
    const std::uint32_t hash = table.hashOf(name.data(), name.size());
    const trovik::FoundRow found =
        snapshotTaken ? snapshot.find(name.data(), name.size(), hash) : trovik::FoundRow{};
    table.add(trovik::TallyName{name.data(), name.size(), hash, found}, amount);
    checkAdded(name, amount);
  }

  // The sale, through the snapshot or straight, as the input chose.
  void sell(const std::string& name, std::int32_t amount, bool throughSnapshot) {
    if (throughSnapshot) {
      addThroughSnapshot(name, amount);
    } else {
      add(name, amount);
    }
  }

  void takeSnapshot() {
    snapshot.copyFrom(table);
    snapshotTaken = true;
  }

  // Begins a part: the sales until endPart() are summed, not yet added.
  void beginPart() {
    sums.begin();
    partSales.clear();
    inPart = true;
  }

  // A sale of the part, looked up in the snapshot as a worker would.
  void sellInPart(const std::string& name, std::int32_t amount) {
    const std::uint32_t hash = table.hashOf(name.data(), name.size());
    const std::int32_t row =
        snapshotTaken ? snapshot.find(name.data(), name.size(), hash).row : trovik::kNoRow;
    if (row != trovik::kNoRow) {
      sums.addFound(row, amount);
    } else {
      sums.addMissed(amount);
    }
    partSales.emplace_back(name, amount);
  }

  // The part's sums into the table where it takes them, each sale checked
  // against the rules as it goes into the model; else the sales one by
  // one, through the snapshot.
  void endPart() {
    if (!inPart) {
      return;
    }
    inPart = false;
    if (snapshotTaken && table.addPartSums(sums, snapshot.copiedAt())) {
      for (const auto& [name, amount] : partSales) {
        model.add(name, amount);
      }
      compareWhole();
      return;
    }
    for (const auto& [name, amount] : partSales) {
      addThroughSnapshot(name, amount);
    }
  }

  // The sale: into the open part, or through the snapshot or straight, as
  // the input chose.
  void sellAsChosen(const std::string& name, std::int32_t amount, bool throughSnapshot) {
    if (inPart) {
      sellInPart(name, amount);
    } else {
      sell(name, amount, throughSnapshot);
    }
  }

  trovik::PartSums<Capacity> sums;
  std::vector<std::pair<std::string, std::int32_t>> partSales;  // copies: the lists grow
  bool inPart = false;

  void checkAdded(const std::string& name, std::int32_t amount) {
    const std::size_t row = model.add(name, amount);
    if (static_cast<std::size_t>(table.count) != model.rows().size()) {
      fail("the row count differs from the rules\n");
    }
    if (row != ModelTable::kUntouched && !rowAgrees(row)) {
      fail("the row a sale changed differs from the rules\n");
    }
  }

  // Fills the table with new names; once it is full, new names come only
  // from single sales, so that no input spends its time on bursts of
  // candidate searches.
  void addWhileRoom(const std::string& name, std::int32_t amount) {
    if (table.count < Capacity) {
      add(name, amount);
    }
  }

  void rank() {
    table.sortDescending();
    model.sortDescending();
    compareWhole();
  }

  void compareWhole() const {
    for (std::size_t row = 0; row < model.rows().size(); ++row) {
      if (!rowAgrees(row)) {
        fail("the table differs from the rules\n");
      }
    }
  }

  // Whether row `row` holds the same name and amount in the table and in
  // the model.
  bool rowAgrees(std::size_t row) const {
    return model.rows()[row].first == table.rowNames[row].name &&
           model.rows()[row].second == table.amounts[row];
  }
};

constexpr unsigned kRankingsPerInput = 2;
constexpr std::size_t kStepsBetweenWholeChecks = 1024;

NameList soldTo('b');
NameList soldItems(' ');
NameList burstBuyers('f');
NameList burstItems('g');

struct Tallies {
  Checked<trovik::BuyerTally::capacity()> buyers;
  Checked<trovik::ItemTally::capacity()> items;
  unsigned fresh = 0;
  unsigned rankings = 0;

  bool bothFull() const {
    return buyers.table.count == trovik::BuyerTally::capacity() &&
           items.table.count == trovik::ItemTally::capacity();
  }

  void step(const std::uint8_t* record) {
    const std::uint8_t op = record[0];
    const auto number = static_cast<unsigned>(record[1]) + 256U * (op / 4U);
    const std::int32_t amount = amountOf(record[2], record[3]);
    const bool throughSnapshot = (record[2] & 0x20U) != 0;
    if (op % 4U > 1) {
      buyers.endPart();
      items.endPart();
    }
    switch (op % 4U) {
      case 0:
        buyers.sellAsChosen(soldTo[number % 3000U], amount, throughSnapshot);
        break;
      case 1:
        items.sellAsChosen(soldItems[number % 700U], amount, throughSnapshot);
        break;
      case 2:
        for (unsigned count = 0; count <= record[1] && !bothFull(); ++count, ++fresh) {
          buyers.addWhileRoom(burstBuyers[fresh], amount);
          items.addWhileRoom(burstItems[fresh], amount);
        }
        break;
      default:
        if (record[1] == 0xFF && rankings < kRankingsPerInput) {
          ++rankings;
          buyers.rank();
          items.rank();
        } else if (record[1] == 0xFE) {
          buyers.takeSnapshot();
          items.takeSnapshot();
        } else if (record[1] == 0xFD) {
          buyers.beginPart();
          items.beginPart();
        }
        break;
    }
  }
};

}  // namespace

// The entry point libFuzzer calls; its name is fixed by libFuzzer.
extern "C" int LLVMFuzzerTestOneInput(  // NOLINT(readability-identifier-naming)
    const std::uint8_t* data, std::size_t size) {
  std::uint64_t key = trovik::kDefaultNameHashKey;
  if (size >= sizeof key) {
    std::memcpy(&key, data, sizeof key);
    data += sizeof key;
    size -= sizeof key;
  }
  // One place for every input's tallies, made anew for each: the tables
  // are large, and a fresh allocation would cost more page faults than
  // the sales. What an input allocates is freed before it returns, as
  // libFuzzer's leak check expects of a run.
  static std::optional<Tallies> tallies;
  tallies.emplace();
  tallies->buyers.table.keyNameHash(key);
  tallies->items.table.keyNameHash(key);
  for (std::size_t step = 0; 4 * step + 4 <= size; ++step) {
    tallies->step(data + 4 * step);
    if (step % kStepsBetweenWholeChecks == kStepsBetweenWholeChecks - 1) {
      tallies->buyers.compareWhole();
      tallies->items.compareWhole();
    }
  }
  tallies->buyers.endPart();
  tallies->items.endPart();
  tallies->buyers.compareWhole();
  tallies->items.compareWhole();
  tallies.reset();
  return 0;
}

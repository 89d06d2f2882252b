// Both tallies driven by many sales at once, against the plain linear-scan
// rules. The input is a hash key (its first 8 bytes) and then records of
// four bytes [op, a, b, c]:
//   op % 4 == 0  a sale to the buyer table: name number a + 256 * (op / 4)
//                (among 3000, so the table fills and names come back),
//                amount chosen by b and c
//   op % 4 == 1  the same for the item table (names among 700)
//   op % 4 == 2  a burst of a + 1 new names into each table not yet full,
//                amount from b and c: a few records fill both tables
//   op % 4 == 3  both tables and their models ranked (when a is 0xFF)
// Amounts are small, tied, negative or near the ends of 32 bits, so that
// ties, replacements and wrap-around all happen. After every step the row
// the rules changed and the row count must agree; every 64th step, and at
// the end, the whole tables.
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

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

// A name of its own for each number, 1 to 51 bytes long.
std::string nameOf(char prefix, unsigned number) {
  std::string name(1, prefix);
  name += std::to_string(number);
  name.append((number * 7U) % 40U, static_cast<char>('a' + number % 26U));
  return name;
}

template <std::int32_t Capacity>
struct Checked {
  trovik::TallyTable<Capacity> table;
  ModelTable model{static_cast<std::size_t>(Capacity)};

  void add(const std::string& name, std::int32_t amount) {
    trovik::testing::addNamed(table, name, amount);
    const std::size_t row = model.add(name, amount);
    if (static_cast<std::size_t>(table.count) != model.rows.size()) {
      fail("the row count differs from the rules\n");
    }
    if (row != ModelTable::kUntouched && (model.rows[row].first != table.rows[row].name ||
                                          model.rows[row].second != table.rows[row].amount)) {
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
  }

  void compareWhole() const {
    for (std::size_t row = 0; row < model.rows.size(); ++row) {
      if (model.rows[row].first != table.rows[row].name ||
          model.rows[row].second != table.rows[row].amount) {
        fail("the table differs from the rules\n");
      }
    }
  }
};

struct Tallies {
  Checked<trovik::BuyerTally::capacity()> buyers;
  Checked<trovik::ItemTally::capacity()> items;
  unsigned fresh = 0;

  void step(const std::uint8_t* record) {
    const std::uint8_t op = record[0];
    const auto number = static_cast<unsigned>(record[1]) + 256U * (op / 4U);
    const std::int32_t amount = amountOf(record[2], record[3]);
    switch (op % 4U) {
      case 0:
        buyers.add(nameOf('b', number % 3000U), amount);
        break;
      case 1:
        items.add(nameOf(' ', number % 700U), amount);
        break;
      case 2:
        for (unsigned count = 0; count <= record[1]; ++count, ++fresh) {
          buyers.addWhileRoom(nameOf('f', fresh), amount);
          items.addWhileRoom(nameOf('g', fresh), amount);
        }
        break;
      default:
        if (record[1] == 0xFF) {
          buyers.rank();
          items.rank();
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
  const auto tallies = std::make_unique<Tallies>();
  tallies->buyers.table.keyNameHash(key);
  tallies->items.table.keyNameHash(key);
  for (std::size_t step = 0; step + 4 <= size; step += 4) {
    tallies->step(data + step);
    if (step % 256 == 0) {
      tallies->buyers.compareWhole();
      tallies->items.compareWhole();
    }
  }
  tallies->buyers.compareWhole();
  tallies->items.compareWhole();
  return 0;
}

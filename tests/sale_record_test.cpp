// Packing sales as records and reading them back: every field as it went
// in, whatever the names' lengths, however full the buffer runs, and
// whether the snapshots of the tables' names held them or not.
#include "tally/sale_record.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "support/sale_records.hpp"
#include "support/table_rows.hpp"

namespace trovik {
namespace {

struct Sale {
  std::string buyer;  // what the record names, or empty when carried
  bool carried = false;
  std::int32_t quantity = 0;
  std::string item;
  std::int32_t price = 0;

  bool operator==(const Sale&) const = default;
};

// The bytes a sale's name is taken from: exactly the kNameCapacity that the
// writer may read, on the heap, so that the address sanitizer sees a read
// past them. The bytes past the name are filled, as the rest of a line
// fills them, so that a record that took them for the name would show it.
std::vector<char> nameBytesOf(const std::string& name) {
  std::vector<char> bytes(kNameCapacity, '#');
  std::memcpy(bytes.data(), name.data(), name.size());
  return bytes;
}

// The sale as the writer takes it, its names in `itemBytes` and
// `buyerBytes`.
SaleInLine saleInLineOf(const Sale& sale, std::vector<char>& itemBytes,
                        std::vector<char>& buyerBytes) {
  itemBytes = nameBytesOf(sale.item);
  buyerBytes = nameBytesOf(sale.buyer);
  return SaleInLine{itemBytes.data(),  sale.item.size(),
                    buyerBytes.data(), sale.carried ? kNoBuyerNamed : sale.buyer.size(),
                    sale.quantity,     sale.price};
}

// Two tables holding some of the sales' names, and snapshots of them, on
// the heap, as large as they are.
struct KnownNames {
  std::unique_ptr<ItemTally> items = std::make_unique<ItemTally>();
  std::unique_ptr<BuyerTally> buyers = std::make_unique<BuyerTally>();
  std::unique_ptr<ItemNames> itemNames = std::make_unique<ItemNames>();
  std::unique_ptr<BuyerNames> buyerNames = std::make_unique<BuyerNames>();

  KnownNames(const std::vector<std::string>& itemsKnown,
             const std::vector<std::string>& buyersKnown) {
    for (const std::string& item : itemsKnown) {
      testing::addNamed(*items, item, 1);
    }
    for (const std::string& buyer : buyersKnown) {
      testing::addNamed(*buyers, buyer, 1);
    }
    itemNames->copyFrom(*items);
    buyerNames->copyFrom(*buyers);
  }
  SaleRecordNames names() const { return SaleRecordNames{itemNames.get(), buyerNames.get()}; }
};

// Where the snapshot found a name, against where its table holds it: the
// row, or no row and the name's hash.
template <typename Tally>
void expectFoundAsHeld(const Tally& table, const char* name, std::size_t length, std::uint32_t hash,
                       FoundRow found) {
  std::int32_t held = kNoRow;
  for (std::int32_t row = 0; row < table.count; ++row) {
    if (std::string(table.rowNames[row].name) == std::string(name, length)) {
      held = row;
    }
  }
  EXPECT_EQ(found.row, held) << std::string(name, length);
  if (held == kNoRow) {
    EXPECT_EQ(hash, table.hashOf(name, length));
  }
}

// Reads back what the writer held each time it was full, in order. The buffer is on the heap
// and exactly as large as asked, so that the address sanitizer sees any
// byte written past it.
struct Reader {
  const KnownNames& known;
  std::vector<char> bytes;
  std::vector<Sale> sales;
  int handOns = 0;

  Reader(const KnownNames& knownNames, std::size_t capacity) : known(knownNames), bytes(capacity) {}

  void take(const SaleRecordStreams& streams) {
    ++handOns;
    testing::expectSumsOfTheRecords(streams, known.names());
    testing::readBackSales(streams, known.names(), [this](const SaleRecord& record) {
      Sale sale;
      sale.carried = !namesBuyer(record);
      expectFoundAsHeld(*known.items, record.item, record.itemLength, record.itemHash,
                        record.itemFound);
      if (sale.carried) {
        EXPECT_EQ(record.buyerFound.row, kNoRow);
      } else {
        expectFoundAsHeld(*known.buyers, record.buyer, record.buyerLength, record.buyerHash,
                          record.buyerFound);
        sale.buyer.assign(record.buyer, record.buyerLength);
      }
      sale.quantity = record.quantity;
      sale.item.assign(record.item, record.itemLength);
      sale.price = record.price;
      sales.push_back(sale);
    });
  }
};

std::vector<Sale> packedAndReadBack(const std::vector<Sale>& sales, const KnownNames& known,
                                    std::size_t capacity, int& handOns) {
  Reader reader(known, capacity);
  const auto sums = std::make_unique<SaleRecordSums>();
  SaleRecordWriter writer(reader.bytes.data(), reader.bytes.size(), SaleRecordKeys{}, known.names(),
                          *sums);
  for (const Sale& sale : sales) {
    std::vector<char> itemBytes;
    std::vector<char> buyerBytes;
    writer.take(saleInLineOf(sale, itemBytes, buyerBytes));
    if (writer.full()) {
      reader.take(writer.written());
      writer.restart();
    }
  }
  reader.take(writer.written());
  handOns = reader.handOns;
  return reader.sales;
}

TEST(SaleRecordWriter, EveryFieldReadsBackAsWrittenAtEveryFullness) {
  const std::string longestItem(kMaxItemBytes, 'i');
  const std::string longestBuyer(kMaxBuyerLetters, 'B');
  const std::vector<Sale> eight = {
      {longestBuyer, false, 1, longestItem, 2},
      {"", false, 3, "", 4},
      {"", true, 5, longestItem, 6},
      {"Al", false, -7, " x", 8},
      {longestBuyer, false, 9, "", 10},
      {"", true, 11, "", -12},
      {"Bo", false, 13, longestItem, 14},
      {longestBuyer, false, 15, longestItem, 16},
  };
  // Eight times over, so that even records of found names, a few bytes
  // each, fill the largest buffer several times.
  std::vector<Sale> sales;
  for (int round = 0; round < 8; ++round) {
    sales.insert(sales.end(), eight.begin(), eight.end());
  }
  // Packed against snapshots of empty tables, every name goes in whole;
  // against tables that hold some of them, those go in as rows, and the
  // names that read back are the snapshots'.
  const KnownNames none({}, {});
  const KnownNames some({"", longestItem, "Other"}, {"Bo", "Other", longestBuyer});
  for (const KnownNames* known : {&none, &some}) {
    // From the smallest buffer a writer takes to one of a few records, so
    // that the last record before the writer is full ends at every
    // distance from the buffer's end.
    for (std::size_t capacity = kSaleRecordWriteBytes; capacity <= 3 * kSaleRecordWriteBytes;
         ++capacity) {
      SCOPED_TRACE(capacity);
      int handOns = 0;
      EXPECT_EQ(packedAndReadBack(sales, *known, capacity, handOns), sales);
      EXPECT_GT(handOns, 1);
    }
  }
}

}  // namespace
}  // namespace trovik

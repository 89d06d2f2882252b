// Packing sales as records and reading them back: every field as it went
// in, whatever the names' lengths and however full the buffer runs.
#include "common/sale_record.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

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

// Reads back what the writer held each time it was full, in order. The buffer is on the heap
// and exactly as large as asked, so that the address sanitizer sees any
// byte written past it.
struct Reader {
  std::vector<char> bytes;
  std::vector<Sale> sales;
  int handOns = 0;

  explicit Reader(std::size_t capacity) : bytes(capacity) {}

  void take(std::size_t used) {
    ++handOns;
    SaleRecord record;
    for (const char* at = bytes.data(); at < bytes.data() + used;) {
      at = readSaleRecord(at, record);
      ASSERT_LE(at, bytes.data() + used);
      Sale sale;
      sale.carried = !namesBuyer(record);
      EXPECT_EQ(record.itemHash, hashName(record.item, record.itemLength, SaleRecordKeys{}.item));
      EXPECT_EQ(
          record.buyerHash,
          sale.carried ? 0 : hashName(record.buyer, record.buyerLength, SaleRecordKeys{}.buyer));
      if (!sale.carried) {
        sale.buyer.assign(record.buyer, record.buyerLength);
      }
      sale.quantity = record.quantity;
      sale.item.assign(record.item, record.itemLength);
      sale.price = record.price;
      sales.push_back(sale);
    }
  }
};

std::vector<Sale> packedAndReadBack(const std::vector<Sale>& sales, std::size_t capacity,
                                    int& handOns) {
  Reader reader(capacity);
  SaleRecordWriter writer(reader.bytes.data(), reader.bytes.size(), SaleRecordKeys{});
  for (const Sale& sale : sales) {
    std::vector<char> itemBytes;
    std::vector<char> buyerBytes;
    writer.take(saleInLineOf(sale, itemBytes, buyerBytes));
    if (writer.full()) {
      reader.take(writer.usedBytes());
      writer.restart();
    }
  }
  reader.take(writer.usedBytes());
  handOns = reader.handOns;
  return reader.sales;
}

TEST(SaleRecordWriter, EveryFieldReadsBackAsWrittenAtEveryFullness) {
  const std::string longestItem(kMaxItemBytes, 'i');
  const std::string longestBuyer(kMaxBuyerLetters, 'B');
  const std::vector<Sale> sales = {
      {longestBuyer, false, 1, longestItem, 2},
      {"", false, 3, "", 4},
      {"", true, 5, longestItem, 6},
      {"Al", false, -7, " x", 8},
      {longestBuyer, false, 9, "", 10},
      {"", true, 11, "", -12},
      {"Bo", false, 13, longestItem, 14},
      {longestBuyer, false, 15, longestItem, 16},
  };
  // From the smallest buffer a writer takes to one of a few records, so
  // that the last record before the writer is full ends at every distance
  // from the buffer's end.
  for (std::size_t capacity = kSaleRecordWriteBytes; capacity <= 3 * kSaleRecordWriteBytes;
       ++capacity) {
    SCOPED_TRACE(capacity);
    int handOns = 0;
    EXPECT_EQ(packedAndReadBack(sales, capacity, handOns), sales);
    EXPECT_GT(handOns, 1);
  }
}

}  // namespace
}  // namespace trovik

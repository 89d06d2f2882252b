// The one way a sale reaches the tallies: its quantity under its item, its
// price under its buyer (the carried one where it names none), and both
// counted in the run totals.
//
// On one thread the line loop hands each sale to SaleTalliesInPlace, which
// takes it through both tables at once. On several threads each table
// takes the packed records of a chunk on its own, by whichever worker
// holds its turn (tallyItemRecords, tallyBuyerRecords). Both go through
// tallyItem() and tallyBuyer(), and every sale of a run reaches each of
// them exactly once, in file and line order, so the rows are the same
// either way.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "common/sale_line.hpp"
#include "common/wrapping.hpp"
#include "tally/run_totals.hpp"
#include "tally/sale_record.hpp"
#include "tally/tally_table.hpp"

namespace trovik {

// The buyer of the most recent sale that named one: the buyer of every
// later sale that names none, across logs too. Empty at the start of a run.
// Sales move it through a BuyerTrail, which keeps it back here once the
// bytes of the sales it read are to be reused.
class CarriedBuyer {
 public:
  // Starts empty, with the empty name's hash under the buyer table's key.
  explicit CarriedBuyer(const BuyerTally& buyers) { restart(buyers); }

  // Starts again, empty, under the buyer table's key as it is now.
  void restart(const BuyerTally& buyers) {
    length = 0;
    hash = buyers.hashOf(name, 0);
    found = FoundRow{};
  }

 private:
  friend class BuyerTrail;
  // Invariants: the first `length` (at most kMaxBuyerLetters) bytes of
  // `name` are the carried buyer; `hash` is their hash under the buyer
  // table's key, unless a snapshot found them, and then `found` says where.
  char name[kNameCapacity] = {};
  std::size_t length = 0;
  std::uint32_t hash = 0;
  FoundRow found;
};

// The carried buyer as a run of sales moves it, the one place where the
// rule is applied: a sale that names a buyer goes to it, and so do the
// sales after it that name none; those that name none before it go to the
// buyer carried so far. The trail points into the bytes of the sale that
// named the buyer, which stay readable until the run of sales is done;
// keepIn() then copies the name back into the carried buyer. A local, so
// that its pointer lives in registers while the run lasts.
class BuyerTrail {
 public:
  explicit BuyerTrail(const CarriedBuyer& carried)
      : current{carried.name, carried.length, carried.hash, carried.found} {}

  // The buyer `sale` goes to.
  TallyName buyerOf(const SaleRecord& sale) {
    if (namesBuyer(sale)) {
      current = TallyName{sale.buyer, sale.buyerLength, sale.buyerHash, sale.buyerFound};
    }
    return current;
  }

  // Copies the trail's buyer into `carried`, before the bytes of the sales
  // it read are reused: the whole array, a few fixed moves, since both a
  // line and a packed record keep kNameCapacity bytes readable behind a
  // name.
  void keepIn(CarriedBuyer& carried) const {
    if (current.text != carried.name) {
      std::memcpy(carried.name, current.text, kNameCapacity);
      carried.length = current.length;
      carried.hash = current.hash;
      carried.found = current.found;
    }
  }

 private:
  TallyName current;
};

// Everything the sales of a run go into.
struct SaleTallies {
  ItemTally items;
  BuyerTally buyers;
  RunTotals totals;
  CarriedBuyer carriedBuyer{buyers};

  // Keys both tables' name hashes with `key`; only before the first sale.
  void keyNameHashes(std::uint64_t key) {
    items.keyNameHash(key);
    buyers.keyNameHash(key);
    carriedBuyer.restart(buyers);
  }
  // The keys a sale's names are hashed under for these tables.
  SaleRecordKeys hashKeys() const {
    return SaleRecordKeys{items.nameHashKeyInUse(), buyers.nameHashKeyInUse()};
  }
};

// The item table's one step: the sale's quantity under its item. True
// when a newer snapshot would have spared its lookup (see
// TallyTable::add()).
inline bool tallyItem(const SaleRecord& sale, ItemTally& items) {
  return items.add(TallyName{sale.item, sale.itemLength, sale.itemHash, sale.itemFound},
                   sale.quantity);
}

// The buyer table's one step: the sale's price under its buyer, as
// `trail` resolves it. True as for tallyItem().
inline bool tallyBuyer(const SaleRecord& sale, BuyerTrail& trail, BuyerTally& buyers) {
  return buyers.add(trail.buyerOf(sale), sale.price);
}

// Counts `saleCount` sales whose prices sum to `priceSum` in the totals.
inline void countSales(std::int32_t priceSum, std::int32_t saleCount, RunTotals& totals) {
  totals.gross = wrappingAdd(totals.gross, priceSum);
  totals.acceptedLines = wrappingAdd(totals.acceptedLines, saleCount);
}

// The tallies as the sink of a line loop on one thread: each sale goes
// through both tables and the totals as it is found. Never full.
class SaleTalliesInPlace {
 public:
  explicit SaleTalliesInPlace(SaleTallies& into) : tallies(into), keys(into.hashKeys()) {}

  // Both hashes first, and the buyer's index group asked for, so that the
  // buyer's lookup finds its group fetched while the item's ran. A sale
  // that names no buyer asks for a group it may not use; the carried
  // buyer's was used a sale ago.
  void take(const SaleInLine& sale) {
    // Read once: any byte the tables store might, for all the compiler
    // knows, be one of this sink's.
    SaleTallies& into = tallies;
    const SaleRecord record = hashedSale(sale, keys);
    into.buyers.prefetchHome(record.buyerHash);
    tallyItem(record, into.items);
    BuyerTrail trail(into.carriedBuyer);
    tallyBuyer(record, trail, into.buyers);
    trail.keepIn(into.carriedBuyer);
    countSales(record.price, 1, into.totals);
  }
  static constexpr bool full() { return false; }

 private:
  SaleTallies& tallies;
  SaleRecordKeys keys;
};

// The same steps for records that workers packed (tally/sale_record.hpp)
// against `names`, one table at a time, so that each can be tallied on its
// own thread: each table's stream of `streams`, taken in order, or its sums
// over them where they give the same rows (TallyTable::addPartSums()).
// Each returns how many of its lookups a newer snapshot of the table's
// names would have spared it.
struct SaleRecordBatch {
  SaleRecordStreams streams;
  SaleRecordNames names;
};
int tallyItemRecords(const SaleRecordBatch& batch, ItemTally& items);
// Leaves `carried` at the last buyer named.
int tallyBuyerRecords(const SaleRecordBatch& batch, CarriedBuyer& carried, BuyerTally& buyers);

}  // namespace trovik

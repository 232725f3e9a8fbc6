#include "mapopt/elimination.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <span>
#include <vector>

namespace {

// The widest table: 2^20 entries, indexed by 32 bits.
constexpr int most_width = 20;

// The items of `open` in the order they are eliminated: each time the item
// with the fewest neighbours left, in the graph where the neighbours left
// of every item eliminated before have been joined pairwise. An item's
// table is over those neighbours, so it has 2 to that many entries. False
// when a table would be wider than most_width or all of them would hold
// more than `most_entries`; else *entries is what they hold.
bool elimination_order(const item_set* excludes, item_set open, long most_entries,
                       std::vector<int>* order, long* entries) {
  item_set joined[most_items];
  for (item_set b = open; !b.empty();) {
    const int u = b.first();
    b.reset(u);
    joined[u] = excludes[u] & open;
    joined[u].reset(u);
  }
  *entries = 0;
  for (item_set left = open; !left.empty();) {
    int pick = -1, fewest = most_items + 1;
    for (item_set b = left; !b.empty();) {
      const int u = b.first();
      b.reset(u);
      const int degree = (joined[u] & left).count();
      if (degree < fewest) {
        fewest = degree;
        pick = u;
        if (degree == 0) break;
      }
    }
    if (fewest > most_width) return false;
    *entries += long{1} << fewest;
    if (*entries > most_entries) return false;
    const item_set near = joined[pick] & left;
    for (item_set b = near; !b.empty();) {
      const int a = b.first();
      b.reset(a);
      joined[a] = joined[a] | near;
      joined[a].reset(a);
    }
    left.reset(pick);
    order->push_back(pick);
  }
  return true;
}

// The tables of the items eliminated so far. Item v's table is over its
// scope: the items, ascending, still to be eliminated when v is, that v's
// choice depends on. Its entry a (bit j of a saying whether the j-th of
// them is held) is the most weight v and the items eliminated into v's
// table can add when those are held as a says, and `takes_` says whether
// v is then held. Each table waits in the bucket of the first of its
// scope to be eliminated.
class eliminator {
 public:
  eliminator(const item_set* excludes, const double* weight, const std::vector<int>& order,
             long entries);
  // The heaviest compatible subset's weight, with the subset in *best.
  double run(item_set* best);

 private:
  struct table {
    std::size_t scope, width, values;
    int next;  // the next table in the same bucket, or -1
  };
  std::span<const int> scope(const table& t) const {
    return {scope_items_.data() + t.scope, t.width};
  }
  void eliminate(int v, const item_set& left);
  void fill(int v, const table& out, std::uint32_t neighbours);

  const item_set* excludes_;
  const double* weight_;
  const std::vector<int>& order_;
  std::vector<int> scope_items_, rank_, slot_, in_bucket_;
  std::vector<std::uint32_t> masks_, off_;
  std::vector<double> values_;
  std::vector<char> takes_;
  std::vector<table> tables_;
  std::vector<int> bucket_, table_of_;
  double total_ = 0;
};

eliminator::eliminator(const item_set* excludes, const double* weight,
                       const std::vector<int>& order, long entries)
    : excludes_(excludes),
      weight_(weight),
      order_(order),
      rank_(most_items, -1),
      slot_(most_items, -1),
      bucket_(most_items, -1),
      table_of_(most_items, -1) {
  for (std::size_t k = 0; k < order.size(); ++k)
    rank_[static_cast<std::size_t>(order[k])] = static_cast<int>(k);
  values_.reserve(static_cast<std::size_t>(entries));
  takes_.reserve(static_cast<std::size_t>(entries));
}

// Item v's table: its scope is what its own neighbours left and the tables
// in its bucket depend on, besides v.
void eliminator::eliminate(int v, const item_set& left) {
  item_set over = excludes_[v] & left;
  for (int t = bucket_[static_cast<std::size_t>(v)]; t >= 0;
       t = tables_[static_cast<std::size_t>(t)].next) {
    for (int u : scope(tables_[static_cast<std::size_t>(t)])) over.set(u);
  }
  over.reset(v);
  table out{scope_items_.size(), 0, values_.size(), -1};
  std::uint32_t neighbours = 0;
  for (item_set b = over; !b.empty();) {
    const int u = b.first();
    b.reset(u);
    if (excludes_[v].has(u)) neighbours |= std::uint32_t{1} << out.width;
    scope_items_.push_back(u);
    ++out.width;
  }
  fill(v, out, neighbours);
  const int id = static_cast<int>(tables_.size());
  table_of_[static_cast<std::size_t>(v)] = id;
  if (out.width == 0) {
    total_ += values_[out.values];
  } else {
    int first = -1;
    for (int u : scope(out)) {
      if (first < 0 || rank_[static_cast<std::size_t>(u)] < rank_[static_cast<std::size_t>(first)])
        first = u;
    }
    out.next = bucket_[static_cast<std::size_t>(first)];
    bucket_[static_cast<std::size_t>(first)] = id;
  }
  tables_.push_back(out);
}

// The entries of v's table `out`: for each way its scope can be held, the
// better of leaving v out and, when none of v's `neighbours` (bits of the
// scope) is held, taking v, each with what the bucket's tables add then.
// Each bucket table's scope maps, item by item, to a bit of `out` or to v
// itself: so each bit of `out` holds a set of the table's bits of its own,
// and the ways are taken in Gray-code order, one bit changed at a time,
// each table's entry then changed by that bit's set alone.
void eliminator::fill(int v, const table& out, std::uint32_t neighbours) {
  for (std::size_t j = 0; j < out.width; ++j)
    slot_[static_cast<std::size_t>(scope_items_[out.scope + j])] = static_cast<int>(j);
  slot_[static_cast<std::size_t>(v)] = static_cast<int>(out.width);
  const auto width = static_cast<int>(out.width);
  // For each bucket table: where its entries begin, its bits that are v,
  // and for each bit of `out` the table's bits it holds.
  in_bucket_.clear();
  masks_.clear();
  for (int t = bucket_[static_cast<std::size_t>(v)]; t >= 0;
       t = tables_[static_cast<std::size_t>(t)].next) {
    in_bucket_.push_back(t);
    const table& in = tables_[static_cast<std::size_t>(t)];
    const std::size_t at = masks_.size();
    masks_.resize(at + 1 + out.width, 0);
    std::size_t j = 0;
    for (int u : scope(in)) {
      const int bit = slot_[static_cast<std::size_t>(u)];
      masks_[at + (bit == width ? 0 : 1 + static_cast<std::size_t>(bit))] |= std::uint32_t{1} << j++;
    }
  }
  const std::size_t tables = in_bucket_.size(), stride = 1 + out.width;
  off_.assign(tables, 0);
  const std::size_t base = values_.size(), entries = std::size_t{1} << width;
  values_.resize(base + entries);
  takes_.resize(base + entries);
  for (std::uint32_t k = 0; k < entries; ++k) {
    if (k > 0) {
      const int bit = std::countr_zero(k);
      for (std::size_t t = 0; t < tables; ++t)
        off_[t] ^= masks_[t * stride + 1 + static_cast<std::size_t>(bit)];
    }
    const std::uint32_t a = k ^ (k >> 1);
    double without = 0, with = weight_[v];
    for (std::size_t t = 0; t < tables; ++t) {
      const std::size_t from = tables_[static_cast<std::size_t>(in_bucket_[t])].values;
      const std::uint32_t on = off_[t] | masks_[t * stride];
      without += values_[from + off_[t]];
      with += values_[from + on];
    }
    const bool take = (a & neighbours) == 0 && with > without;
    values_[base + a] = take ? with : without;
    takes_[base + a] = take ? 1 : 0;
  }
}

// By induction along the order: when v goes, its entry for each way its
// scope is held is the most that v and all eliminated into its table can
// add, since every item excluding v is in the scope or was eliminated
// into a table of the bucket (which then held v in its scope), and those
// tables' parts share no item. A table over no items is a whole connected
// part's best, and the parts add up. Going back along the order, each
// item's choice follows from its scope's, which are all chosen before it.
double eliminator::run(item_set* best) {
  item_set left;
  for (int v : order_) left.set(v);
  for (int v : order_) {
    left.reset(v);
    eliminate(v, left);
  }
  item_set chosen;
  for (std::size_t k = order_.size(); k-- > 0;) {
    const int v = order_[k];
    const table& t = tables_[static_cast<std::size_t>(table_of_[static_cast<std::size_t>(v)])];
    std::uint32_t a = 0;
    for (std::size_t j = 0; j < t.width; ++j) {
      if (chosen.has(scope_items_[t.scope + j])) a |= std::uint32_t{1} << j;
    }
    if (takes_[t.values + a] != 0) chosen.set(v);
  }
  *best = chosen;
  return total_;
}

}  // namespace

double heaviest_by_elimination(const item_set* excludes, const double* weight, item_set open,
                               long most_entries, item_set* best) {
  std::vector<int> order;
  long entries = 0;
  if (!elimination_order(excludes, open, most_entries, &order, &entries)) return std::nan("");
  eliminator e(excludes, weight, order, entries);
  return e.run(best);
}

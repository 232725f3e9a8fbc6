// The heaviest set of pairwise compatible items among a few hundred: an
// exact branch and bound over bit sets, or an exact elimination where the
// items' graph is narrow, for checking cuts and for improving a choice
// window by window.
#pragma once

#include "mapopt/item_set.h"

// Items with positive weights and the items each excludes (symmetric).
// Items are best ordered heaviest first: the bounds take the first item
// of a set as its heaviest.
struct heaviest_search {
  item_set excludes[most_items];
  double weight[most_items];
  long nodes = 0;
  long most_nodes = 100000;
  // The entries (of 9 bytes) the tables of the exact elimination
  // (elimination.h) may fill; past them, or with 0, the branch and bound
  // searches, whose nodes most_nodes counts.
  long most_entries = 0;

  // An upper bound on the weight of the heaviest compatible subset of
  // `open`, exact when above `floor`, and then with that subset in *best;
  // NaN when the branch and bound ran past most_nodes. By elimination
  // where its tables stay within most_entries, exact whatever the floor.
  double heaviest(item_set open, double floor, item_set* best);

 private:
  // The heaviest subset of `open` by take_plain() and search(), where of
  // its items only those in `changed` may be plain.
  double branch(item_set open, const item_set& changed, double floor, item_set* best);
  double bound(item_set open) const;
  item_set part(const item_set& open) const;
  item_set next_to(const item_set& items) const;
  double take_plain(item_set& open, item_set changed, item_set* taken) const;
  double search(const item_set& open, double floor, item_set* best);
};

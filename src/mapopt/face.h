// The choices of a packing problem that have its most columns, narrowed by
// what the count's relaxation proves of all of them, and split into parts
// that can be chosen one by one.
#pragma once

#include <span>
#include <vector>

#include "mapopt/conflicts.h"
#include "mapopt/search.h"

struct count_face {
  // Per column: 0 or 1 where every choice of the most columns has it so,
  // -1 where it may be either.
  std::vector<signed char> fixed;
  // The columns left free that no column fixed at 1 excludes, in connected
  // parts of the exclusion graph, each ascending.
  std::vector<std::vector<int>> parts;
};

// Narrows `fixed` (0, 1 or -1 per column, already true of every choice of
// the most columns) with `exact`, rows that every such choice holds one
// column of: a column whose choosing, followed through those rows, leaves
// one of them with no column possible is fixed at 0, and a row with one
// possible column fixes it at 1. Then splits what is left into parts.
//
// A choice of the most columns is then the columns fixed at 1 with, in
// each part, a choice of that part's most columns; and any such union is
// a choice of the most columns: the parts' maxima add up to the most less
// the columns fixed at 1, since a choice of the most restricted to the
// parts is a choice in each, and the union of choices in each is a choice
// of the whole. So the best choice among those of the most columns is,
// part by part, the best among the part's choices of its most columns.
count_face narrow_face(const exclusions& x, const set_list& rows, std::span<const int> exact,
                       std::vector<signed char> fixed);

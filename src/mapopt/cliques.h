// The rows of a group's 0-1 model: sets of its positions that exclude each
// other pairwise, as large as can be found, covering every pair that
// excludes each other.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <span>

#include "mapopt/conflicts.h"
#include "mapopt/reduce.h"

// The largest sets of pairwise excluding positions of group `g` (two
// positions exclude each other when they are one city's or overlap), so
// that the model's relaxation is as strong as rows of "at most one of
// these" make it: such a set can mix positions of one city with other
// cities' labels that overlap all of them, which no geometric sweep finds.
// A position that excludes more than a few dozen others, or whose search
// grows too large, is covered instead by its city's positions and its sets
// of `red`. Rows hold indices into g.positions, ascending; none lies
// within another, unless the deadline came while they were compared. `in`
// is the membership of red.sets; `local` gives each position of the group
// its index in g.positions. None when the deadline passes first.
std::optional<set_list> clique_rows(const conflicts& c, const reduced& red, const membership& in,
                                    const group& g, const std::vector<int>& local,
                                    std::chrono::steady_clock::time_point deadline);

// An upper bound on the weight that positions of weights `weight` can
// hold: a greedy cover of them by sets from `cliques` and `more` (each a
// set of pairwise excluding positions, so holding at most one label),
// largest first, each set adding the heaviest position it newly covers,
// and any position in none its own weight. Each label is in one set of the
// cover, and no set holds two. At the deadline the positions not yet
// covered are counted alone.
std::int64_t cover_bound(std::span<const std::int64_t> weight, const set_list& cliques,
                         const set_list& more, std::chrono::steady_clock::time_point deadline);

// Odd cycles of the exclusion graph that a relaxation's values break. A
// cycle of k columns, k odd, each excluding the next and the last the
// first, holds at most (k - 1) / 2 of them in any choice: a cut with
// coefficients of one and a whole right-hand side, which holds exactly
// whatever the floating-point numbers say.
#pragma once

#include <span>
#include <vector>

#include "mapopt/search.h"
#include "mapopt/watch.h"

// Cycles whose columns' values sum to more than (k - 1) / 2 by at least
// `least`, at most `most` of them, each once: found by shortest paths in
// the graph's double cover over the fractional columns, an edge's length
// being 1 - x_i - x_j, so that an odd closed walk shorter than 1 is a
// broken cycle. From each fractional column in turn, until `watch`'s
// deadline.
std::vector<std::vector<int>> broken_odd_cycles(const exclusions& x, std::span<const double> value,
                                                double least, std::size_t most,
                                                solve_watch* watch);

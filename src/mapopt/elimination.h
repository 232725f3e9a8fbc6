// The heaviest set of pairwise compatible items, exactly, by eliminating
// the items one at a time: a dynamic program whose tables grow with the
// width of the exclusion graph, not with its size. The columns of one cut
// exclude few others each, in a local pattern: on the benchmark's hardest
// maps the widest table of a cut is over 2 to 11 items.
#pragma once

#include "mapopt/item_set.h"

// The weight of the heaviest subset of `open` that holds no two items
// `excludes` says exclude each other (symmetric), by `weight` (all
// positive), with that subset in *best. NaN, *best untouched, when the
// tables would hold more than `most_entries` entries in all.
double heaviest_by_elimination(const item_set* excludes, const double* weight, item_set open,
                               long most_entries, item_set* best);

// What mapview shows of a result, worked out once: the model it is judged
// under, every city's point, label and four positions, its name as shown,
// the font size its name is drawn in, why each position of an unplaced
// label is refused, and, when a second result of the same map is compared,
// what changed. The report, the picture and the page all render this
// description; none of them applies a rule of its own to the map.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "map.h"
#include "occupancy.h"
#include "result_model.h"

// How a city without a label is said to be: "left off" under the
// hide-unlabelled model, else "unplaced".
const char* unplaced_word(const result_model& model);

// "N cities, P placed, U unplaced, X.Y% placed" ("U left off" under the
// hide-unlabelled model), and with weights ", weight W of T placed (X.Y%)".
// Shares are rounded down, so 100.0% means all; a map of no cities, or of
// no weight, is 100.0%.
std::string tally(const map& m, const result_model& model = {});

// Whether the city's point lies within the map's extent, [0, limit) on both
// axes. Points are never range-tested by the placement; such a city may
// still have a label on the map.
bool point_on_map(const city& c);

// Why a position is refused, as the occupancy test answers: its code (0
// free, 1 off the map, 2 overlapping the label of city `by`, 3 covering the
// point of city `by`, 4 the city's own point under the label of city `by`)
// and the index of the city in conflict, -1 for codes 0 and 1.
struct conflict {
  int code = 0;
  int by = -1;
};

// The words of each conflict code, before the city in conflict is named.
inline constexpr std::array<const char*, 5> conflict_words = {
    "free", "off the map", "overlaps the label of", "covers the point of",
    "its point is under the label of"};
// Where each position code 1-4 lies around the point; y grows downwards.
inline constexpr std::array<const char*, 4> position_words = {"above left", "below left",
                                                              "above right", "below right"};

// The first conflict that `test`, over the labels of `m`, finds for
// position `code` (1-4) of city i.
conflict conflict_at(const occupancy& test, const map& m, int i, int code);

// Why position `code` (1-4) of city i is refused: "off the map", "covers
// the point of city K (NAME)", "overlaps the label of city K (NAME)" or
// "its point is under the label of city K (NAME)", from the first conflict
// conflict_at() finds; "free" when it is not refused. Cities are counted
// from 1, as in the messages about the data file.
std::string refusal(const occupancy& test, const map& m, const std::vector<std::string>& names,
                    int i, int code);

// How a label of the result compares with the same label in another
// result of the same map.
enum class change { same, gained, lost, moved };

struct shown_city {
  int x = 0, y = 0;     // the point
  int w = 0, h = 0;     // the label's size
  int position = 0;     // 1-4 where the label is placed, 0 unplaced
  bool on_map = false;  // point_on_map()
  // The rectangles of positions 1-4 (index 0-3), as position_rect() gives them.
  std::array<rect, 4> positions{};
  std::string_view bytes;  // the name as read
  std::string name;        // as shown: shown_name()
  // The largest monospace size the name fits in inside the label
  // (label_font_size(), 0 when nothing fits); an unplaced label's name is
  // drawn beside its city's point in the same size, never larger than the
  // placed names of labels like it.
  double font_size = 0;
  // For an unplaced label whose city is on the map: the box its name takes
  // beside the point, right of it or else left of it, where the box is on
  // the map and clear of the placed labels, the other points and the names
  // given a box before it (in drawing_order()); empty (x1 == x2) where
  // neither side is clear or the name has no size. So no name beside a
  // point ever covers what the result placed, nor another such name.
  rect beside{};
  // For an unplaced label, the first conflict of each position 1-4;
  // nothing for a placed one.
  std::array<conflict, 4> conflicts{};
  // The label's position in the other result (0 unplaced) and how it
  // changed; `same` with no comparison.
  int other_position = 0;
  change changed = change::same;
};

struct description {
  result_model model;
  std::string base_bytes;  // the base name as given
  std::string base;        // the base name as shown
  std::string tally;       // tally()
  int placed = 0;
  std::vector<shown_city> cities;  // in input order

  // Set by compare_with().
  bool compared = false;
  std::string other;  // the other result's file name, as shown
  int gained = 0, lost = 0, moved = 0;
  std::int64_t weight_gained = 0, weight_lost = 0;  // of the labels gained and lost
};

// The description of `m`, whose labels stand where a result put them,
// judged under `model`; `names` are the cities' names (they must outlive
// the description) and `base` the base name.
description describe(const map& m, const std::vector<std::string>& names, const std::string& base,
                     const result_model& model = {});

// Compares the description's result with `other`, a result of the same
// cities read from the file `other_name`: a label placed here and unplaced
// there is gained, the reverse lost, placed at different positions moved.
void compare_with(description* d, const map& other, const std::string& other_name);

// The order in which the cities' names claim room on the map beside their
// points: input order, or with weights the heaviest first (the earlier
// among equals).
std::vector<int> drawing_order(const description& d);

// The most bytes of a name drawn beside an unplaced city's point, where
// nothing else limits its length.
inline constexpr std::size_t longest_beside_name = 40;

// The gap in map units between an unplaced city's point and the box of its
// name beside it, which leaves room for the ring round the point.
inline constexpr int beside_gap = 9;

// "city K (NAME)" for city i of the description.
std::string city_named(const description& d, int i);

// What conflict `c` says: its words, and the city in conflict named.
std::string conflict_text(const description& d, const conflict& c);

// ", weight W" for city i when the description has weights, else "".
std::string weight_named(const description& d, int i);

// "BASE: " and the tally.
std::string headline(const description& d);
// "compared with OTHER: G gained, L lost, M moved"; with weights "G gained
// (weight WG), L lost (weight WL), M moved".
std::string comparison(const description& d);

// "3 above right" for position code 3, unplaced_word() for 0.
std::string position_named(int code, const result_model& model = {});

// The label font size for `length` characters in a label w by h: the
// largest at which the name in a monospace font (glyphs 0.6 em wide) fits
// within the width with half a glyph to spare at each end, and at most 85%
// of the height. 0 when nothing fits.
double label_font_size(int w, int h, std::size_t length);

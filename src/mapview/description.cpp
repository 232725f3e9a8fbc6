/*
 * Works out once what a rendering of a result needs. describe() goes through the cities in input
 * order, fills in each one's geometry and name size and, for an unplaced one, asks a single
 * occupancy test why each position is refused. place_names_beside() then hands out boxes for the
 * names of unplaced cities. compare_with() is an optional later step that marks the cities against
 * a second result, and other functions turn the finished description into phrases.
 */
#include "mapview/description.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "mapview/name_text.h"

namespace {

// "X.Y%": `part` of `whole` in tenths of a percent, rounded down; 100.0%
// of nothing. Both are at most 32767 weights of 10^9, so that part * 1000
// stays far within 64 bits.
std::string share(int64_t part, int64_t whole) {
  // Multiplying before dividing keeps the fraction: 2 of 3 gives 2000 / 3 = 666 tenths, shown as
  // 66.6%.
  const int64_t tenths = whole == 0 ? 1000 : part * 1000 / whole;
  return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10) + "%";
}

}  // namespace

const char* unplaced_word(const result_model& model) {
  return model.hide_unlabelled ? "left off" : "unplaced";
}

std::string tally(const map& m, const result_model& model) {
  const auto cities = static_cast<int64_t>(m.fred.size());
  int64_t placed = 0, weight = 0, total = 0;
  for (std::size_t i = 0; i < m.fred.size(); ++i) {
    const int64_t w = model.weight_of(i);
    total += w;
    if (m.fred[i].placed()) {
      ++placed;
      weight += w;
    }
  }
  std::string out = std::to_string(cities) + (cities == 1 ? " city, " : " cities, ") +
                    std::to_string(placed) + " placed, " + std::to_string(cities - placed) + " " +
                    unplaced_word(model) + ", " + share(placed, cities) + " placed";
  if (model.weighted) {
    out += ", weight " + std::to_string(weight) + " of " + std::to_string(total) + " placed (" +
           share(weight, total) + ")";
  }
  return out;
}

bool point_on_map(const city& c) { return c.x >= 0 && c.x < limit && c.y >= 0 && c.y < limit; }

conflict conflict_at(const occupancy& test, const map& m, int i, int code) {
  conflict c;
  c.code = test.test(i, position_rect(m.fred[static_cast<std::size_t>(i)], code), &c.by);
  return c;
}

namespace {

std::string conflict_text(const conflict& c, const std::string& named) {
  std::string s = conflict_words[static_cast<std::size_t>(c.code)];
  return c.by < 0 ? s : s + " " + named;
}

}  // namespace

std::string refusal(const occupancy& test, const map& m, const std::vector<std::string>& names,
                    int i, int code) {
  const conflict c = conflict_at(test, m, i, code);
  // The name is looked up only when a city is in conflict, because an index of -1 must not reach
  // `names`.
  return conflict_text(c, c.by < 0 ? "" : city_named(names, c.by));
}

double label_font_size(int w, int h, std::size_t length) {
  if (w <= 0 || h <= 0) return 0;
  // A label 60 by 20 with 9 characters gets min(17, 60 / 6) = 10, limited by its width; with 4
  // characters it gets min(17, 60 / 3) = 17, limited by its height.
  return std::min(0.85 * h, w / (0.6 * (static_cast<double>(length) + 1)));
}

namespace {

// The box of the name of unplaced city `c` beside its point, in whole map
// units round the text: `leftwards` ends it `beside_gap` left of the point,
// else it starts `beside_gap` right of it.
rect beside_box(const shown_city& c, bool leftwards) {
  // The text is centred on the middle of the point's unit square, and the edges are rounded
  // outwards so that the box holds all of it. At point (200, 100) with size 10 and 5 characters, w
  // is 30 and y runs from 94 to 107; x runs from 210 to 240 on the right, or from 161 to 191 on
  // the left.
  const double size = c.font_size;
  const auto w = static_cast<int>(
      std::ceil(0.6 * size * static_cast<double>(drawn_length(c.bytes, longest_beside_name))));
  const int y1 = static_cast<int>(std::floor(c.y + 0.5 - 0.6 * size));
  const int y2 = static_cast<int>(std::ceil(c.y + 0.5 + 0.6 * size));
  const int x1 = leftwards ? c.x - beside_gap - w : c.x + 1 + beside_gap;
  return {x1, y1, x1 + w, y2};
}

// Gives every unplaced city on the map, in drawing_order(), the first of
// its two boxes beside its point that used() finds free and that no box
// given before it overlaps. The boxes given are listed in a grid of cells,
// so that a test reads the boxes near it only, however large the boxes.
void place_names_beside(const map& m, description* d) {
  constexpr int cells = 64;
  // Clamping puts coordinates beyond the map into the border cells. As the cell never decreases
  // when v grows, two boxes that overlap always share a cell, so clear() cannot miss one.
  const auto cell_of = [](int v) { return std::clamp(v * cells / limit, 0, cells - 1); };
  std::vector<std::vector<rect>> given(static_cast<std::size_t>(cells) * cells);
  // Calls `f` with the list of each cell `r` reaches into, until it returns false.
  const auto each_cell = [&](const rect& r, const auto& f) {
    // Boxes are half-open, so the last unit inside is x2 - 1; using x2 would also visit a cell
    // that the box only touches.
    for (int cx = cell_of(r.x1); cx <= cell_of(r.x2 - 1); ++cx) {
      for (int cy = cell_of(r.y1); cy <= cell_of(r.y2 - 1); ++cy) {
        if (!f(given[static_cast<std::size_t>(cx) * cells + static_cast<std::size_t>(cy)]))
          return false;
      }
    }
    return true;
  };
  const auto clear = [&](const rect& r) {
    return each_cell(r, [&](const std::vector<rect>& list) {
      for (const rect& o : list) {
        if (o.x1 < r.x2 && r.x1 < o.x2 && o.y1 < r.y2 && r.y1 < o.y2) return false;
      }
      return true;
    });
  };
  for (int i : drawing_order(*d)) {
    shown_city& c = d->cities[static_cast<std::size_t>(i)];
    if (c.position != 0 || !c.on_map || c.font_size <= 0) continue;
    for (bool leftwards : {false, true}) {
      const rect r = beside_box(c, leftwards);
      // The right side is tried first, and the left only when the right is refused. The box found
      // is listed in each cell it reaches before the next city is tried, and the break keeps a
      // city from claiming both sides.
      if (m.used(i, r.x1, r.y1, r.x2, r.y2) != 0 || !clear(r)) continue;
      c.beside = r;
      each_cell(r, [&](std::vector<rect>& list) {
        list.push_back(r);
        return true;
      });
      break;
    }
  }
}

}  // namespace

description describe(const map& m, const std::vector<std::string>& names, const std::string& base,
                     const result_model& model) {
  description d;
  d.model = model;
  d.base_bytes = base;
  d.base = terminal_name(base);
  d.tally = tally(m, model);
  // Built once from the labels as they stand and used for every unplaced city below.
  const occupancy test(m, model.hide_unlabelled);
  const int n = static_cast<int>(m.fred.size());
  d.cities.resize(m.fred.size());
  for (int i = 0; i < n; ++i) {
    const city& c = m.fred[static_cast<std::size_t>(i)];
    shown_city& s = d.cities[static_cast<std::size_t>(i)];
    s.x = c.x;
    s.y = c.y;
    s.w = c.divx;
    s.h = c.divy;
    s.position = c.placed() ? c.position : 0;
    s.on_map = point_on_map(c);
    for (int code = 1; code <= 4; ++code)
      s.positions[static_cast<std::size_t>(code - 1)] = position_rect(c, code);
    s.bytes = names[static_cast<std::size_t>(i)];
    s.name = shown_name(s.bytes);
    // Measured on the name as cut for the label, at longest_shown_name bytes; beside_box() reuses
    // this size but cuts at longest_beside_name.
    s.font_size = label_font_size(c.divx, c.divy, drawn_length(s.bytes, longest_shown_name));
    if (c.placed()) {
      ++d.placed;
    } else {
      for (int code = 1; code <= 4; ++code)
        s.conflicts[static_cast<std::size_t>(code - 1)] = conflict_at(test, m, i, code);
    }
  }
  // Has to follow the loop: it reads the position, on_map, font size and name of the cities, and
  // takes them in an order that may be by weight rather than by index.
  place_names_beside(m, &d);
  return d;
}

std::vector<int> drawing_order(const description& d) {
  std::vector<int> order(d.cities.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = static_cast<int>(i);
  // With weights, the heaviest first: where not every name has room, the
  // places that matter get it.
  if (d.model.weighted) {
    // The sort must be stable to keep input order among equals: weights 5, 9, 5 give the order 1,
    // 0, 2.
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
      return d.model.weight_of(static_cast<std::size_t>(a)) >
             d.model.weight_of(static_cast<std::size_t>(b));
    });
  }
  return order;
}

void compare_with(description* d, const map& other, const std::string& other_name) {
  d->compared = true;
  d->other = terminal_name(other_name);
  d->gained = d->lost = d->moved = 0;
  d->weight_gained = d->weight_lost = 0;
  // Stops at the shorter of the two lists; cities past it keep `same`.
  for (std::size_t i = 0; i < d->cities.size() && i < other.fred.size(); ++i) {
    shown_city& s = d->cities[i];
    const city& o = other.fred[i];
    const int64_t weight = d->model.weight_of(i);
    s.other_position = o.placed() ? o.position : 0;
    // Equal positions include unplaced in both results, so in the branches below at most one side
    // is 0. Position 3 against 0 is gained, 0 against 2 is lost, and 1 against 4 is moved.
    if (s.position == s.other_position) {
      s.changed = change::same;
    } else if (s.other_position == 0) {
      s.changed = change::gained;
      ++d->gained;
      d->weight_gained += weight;
    } else if (s.position == 0) {
      s.changed = change::lost;
      ++d->lost;
      d->weight_lost += weight;
    } else {
      s.changed = change::moved;
      ++d->moved;
    }
  }
}

std::string city_named(const description& d, int i) {
  // The stored name has been through shown_name() already, so it goes to the overload that takes
  // it as it is.
  return city_named(i, d.cities[static_cast<std::size_t>(i)].name);
}

std::string conflict_text(const description& d, const conflict& c) {
  return conflict_text(c, c.by < 0 ? "" : city_named(d, c.by));
}

std::string weight_named(const description& d, int i) {
  if (!d.model.weighted) return "";
  return ", weight " + std::to_string(d.model.weight[static_cast<std::size_t>(i)]);
}

std::string headline(const description& d) { return d.base + ": " + d.tally; }

std::string comparison(const description& d) {
  const auto weighed = [&](int64_t weight) {
    return d.model.weighted ? " (weight " + std::to_string(weight) + ")" : std::string();
  };
  return "compared with " + d.other + ": " + std::to_string(d.gained) + " gained" +
         weighed(d.weight_gained) + ", " + std::to_string(d.lost) + " lost" +
         weighed(d.weight_lost) + ", " + std::to_string(d.moved) + " moved";
}

std::string position_named(int code, const result_model& model) {
  if (code == 0) return unplaced_word(model);
  return std::to_string(code) + " " + position_words[static_cast<std::size_t>(code - 1)];
}

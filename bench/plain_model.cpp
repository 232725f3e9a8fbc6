#include "plain_model.h"

#include <algorithm>
#include <cstdint>

#include "occupancy.h"

namespace {

// Side of the square buckets the overlaps are looked for in.
constexpr int cell = 16;
constexpr int cells = (limit + cell - 1) / cell;

std::size_t bucket_of(int bx, int by) {
  return static_cast<std::size_t>(by) * cells + static_cast<std::size_t>(bx);
}

// Calls f with each bucket the rectangle r on the map lies in, ends
// included; a rectangle of width or height 0 lies in the buckets of its
// line.
template <class F>
void each_bucket(const rect& r, F f) {
  for (int by = r.y1 / cell; by <= std::max(r.y1, r.y2 - 1) / cell; ++by)
    for (int bx = r.x1 / cell; bx <= std::max(r.x1, r.x2 - 1) / cell; ++bx) f(bucket_of(bx, by));
}

void put_int(std::string* out, std::size_t v) {
  const auto u = static_cast<uint32_t>(v);
  for (int shift = 0; shift < 32; shift += 8)
    out->push_back(static_cast<char>((u >> shift) & 0xff));
}

}  // namespace

plain_model build_plain_model(const map& m, const std::vector<std::int64_t>& weight,
                              bool hide_unlabelled) {
  plain_model model;
  model.hide_unlabelled = hide_unlabelled;
  // With no label placed, the hide-unlabelled test refuses only what
  // leaves the map.
  const occupancy on_map(m, true);
  // Per city, the range [first, end) of its variables.
  std::vector<std::pair<std::size_t, std::size_t>> of_city;
  double area = 0;
  for (std::size_t i = 0; i < m.fred.size(); ++i) {
    const city& c = m.fred[i];
    area += static_cast<double>(c.divx) * c.divy;
    const int which = static_cast<int>(i);
    const std::int64_t w = weight.empty() ? 1 : weight[i];
    const std::size_t first = model.variables.size();
    for (int code = 1; code <= 4; ++code) {
      const rect r = position_rect(c, code);
      const bool usable = hide_unlabelled ? on_map.test(which, r) == free_position
                                          : m.used(which, r.x1, r.y1, r.x2, r.y2) == 0;
      if (usable) model.variables.push_back({which, code, r, w});
    }
    of_city.emplace_back(first, model.variables.size());
  }
  model.fill = area / (double{limit} * limit);

  std::vector<std::vector<int>> buckets(static_cast<std::size_t>(cells) * cells);
  for (std::size_t v = 0; v < model.variables.size(); ++v)
    each_bucket(model.variables[v].r,
                [&](std::size_t b) { buckets[b].push_back(static_cast<int>(v)); });
  // Two overlapping rectangles share the point (max x1, max y1), which lies
  // in a bucket of each; the pair is taken in that bucket alone.
  for (int by = 0; by < cells; ++by)
    for (int bx = 0; bx < cells; ++bx) {
      const std::vector<int>& here = buckets[bucket_of(bx, by)];
      for (std::size_t s = 0; s < here.size(); ++s)
        for (std::size_t t = s + 1; t < here.size(); ++t) {
          const plain_model::variable& a = model.variables[static_cast<std::size_t>(here[s])];
          const plain_model::variable& b = model.variables[static_cast<std::size_t>(here[t])];
          if (a.city == b.city || !overlap(a.r, b.r)) continue;
          if (std::max(a.r.x1, b.r.x1) / cell != bx || std::max(a.r.y1, b.r.y1) / cell != by)
            continue;
          model.pairs.emplace_back(here[s], here[t]);
        }
    }

  if (hide_unlabelled) {
    // A position that covers a city's point leaves that city unlabelled:
    // it conflicts with each of the city's positions. A covered point lies
    // in a bucket of the position; a position never covers its own city's
    // point, nor so the point of a city that shares it.
    std::vector<std::vector<int>> points(buckets.size());
    for (std::size_t i = 0; i < m.fred.size(); ++i) {
      const city& c = m.fred[i];
      if (c.x >= 0 && c.x < limit && c.y >= 0 && c.y < limit)
        points[bucket_of(c.x / cell, c.y / cell)].push_back(static_cast<int>(i));
    }
    for (std::size_t v = 0; v < model.variables.size(); ++v) {
      const rect& r = model.variables[v].r;
      each_bucket(r, [&](std::size_t b) {
        for (int k : points[b]) {
          const city& c = m.fred[static_cast<std::size_t>(k)];
          if (k == model.variables[v].city || !covers(r, c.x, c.y)) continue;
          const auto [first, end] = of_city[static_cast<std::size_t>(k)];
          for (std::size_t q = first; q < end; ++q)
            model.pairs.emplace_back(static_cast<int>(std::min(v, q)),
                                     static_cast<int>(std::max(v, q)));
        }
      });
    }
  }
  std::sort(model.pairs.begin(), model.pairs.end());
  model.pairs.erase(std::unique(model.pairs.begin(), model.pairs.end()), model.pairs.end());
  return model;
}

std::vector<std::pair<std::size_t, std::size_t>> plain_model::city_rows() const {
  std::vector<std::pair<std::size_t, std::size_t>> rows;
  for (std::size_t v = 0; v < variables.size();) {
    std::size_t end = v;
    while (end < variables.size() && variables[end].city == variables[v].city) ++end;
    if (end - v >= 2) rows.emplace_back(v, end);
    v = end;
  }
  return rows;
}

std::string plain_model::matrix() const {
  std::vector<std::size_t> starts{0};
  std::vector<std::size_t> entries;
  for (const auto& [first, end] : city_rows()) {
    for (std::size_t k = first; k < end; ++k) entries.push_back(k);
    starts.push_back(entries.size());
  }
  for (const auto& [a, b] : pairs) {
    entries.push_back(static_cast<std::size_t>(a));
    entries.push_back(static_cast<std::size_t>(b));
    starts.push_back(entries.size());
  }
  std::string out;
  out.reserve(4 * (3 + starts.size() + entries.size() + variables.size()));
  put_int(&out, variables.size());
  put_int(&out, starts.size() - 1);
  put_int(&out, entries.size());
  for (std::size_t s : starts) put_int(&out, s);
  for (std::size_t e : entries) put_int(&out, e);
  for (const variable& v : variables) put_int(&out, static_cast<std::size_t>(v.weight));
  return out;
}

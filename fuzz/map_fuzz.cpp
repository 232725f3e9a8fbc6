// Fuzz target: any bytes as the contents of maps.dat. The map must read
// exactly as reading token by token reads it, with names and without:
// the same records, names and message. Input that is refused must get a
// one-line message naming the file; input that is read is placed in the
// program's passes, and the placement must then keep every rule of the map.
// Any broken rule aborts, which the fuzzer reports as a crash.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "linear_placement.h"
#include "map.h"
#include "token_reading.h"

namespace {

[[noreturn]] void broken(const char* rule, int i, int k) {
  std::fprintf(stderr, "map_fuzz: %s (city %d, city %d)\n", rule, i, k);
  std::abort();
}

// Half-open intervals [a1, a2) and [b1, b2) meet, in the sense used() gives
// to a label meeting a rectangle.
bool meet(int a1, int a2, int b1, int b2) { return a1 < b2 && b1 < a2; }

// Reading cities at once, as `m` and `named` (which filled `names`) did,
// gives what reading token by token gives.
void check_reading(std::string_view text, const map& m, const map& named,
                   const std::vector<std::string>& names) {
  const reading want = token_by_token(text);
  const reading got = read_by(m, {}), got_named = read_by(named, names);
  if (got.error != want.error || got_named.error != want.error)
    broken("message is not that of reading token by token", -1, -1);
  if (!want.error.empty()) return;
  if (got.cities != want.cities || got_named.cities != want.cities)
    broken("records are not those of reading token by token", -1, -1);
  if (got_named.names != want.names)
    broken("names are not those of reading token by token", -1, -1);
}

void check_error(const std::string& error) {
  const std::string_view head = "maps.dat:";
  if (error.rfind(head, 0) != 0 || error.size() == head.size() || error[head.size()] < '1' ||
      error[head.size()] > '9')
    broken("message does not start with maps.dat:LINE", -1, -1);
  for (char b : error) {
    const auto c = static_cast<unsigned char>(b);
    if (c < 0x20 || c >= 0x7f) broken("message is not one line of printable text", -1, -1);
  }
}

void check_placement(const map& m) {
  const int n = m.num;
  if (static_cast<int>(m.fred.size()) != (n > 0 ? n : 0)) broken("array size is not num", n, -1);
  int placed = 0;
  for (int i = 0; i < n; ++i) {
    const city& c = m.fred[static_cast<std::size_t>(i)];
    if (!c.placed()) {
      if (c.posy != -1) broken("unplaced label has a posy", i, -1);
      continue;
    }
    ++placed;
    if (c.position < 1 || c.position > 4) broken("placed label has no position code", i, -1);
    const rect r = position_rect(c, c.position);
    if (r.x1 != c.posx || r.y1 != c.posy) broken("corner is not that of its position", i, -1);
    if (r.x1 < 0 || r.y1 < 0 || r.x2 > limit - 1 || r.y2 > limit - 1)
      broken("label leaves the map", i, -1);
    for (int k = 0; k < n; ++k) {
      if (k == i) continue;
      const city& o = m.fred[static_cast<std::size_t>(k)];
      if (r.x1 <= o.x && o.x < r.x2 && r.y1 <= o.y && o.y < r.y2)
        broken("label contains another city's point", i, k);
      if (k > i && o.placed() && meet(r.x1, r.x2, o.posx, o.posx + o.divx) &&
          meet(r.y1, r.y2, o.posy, o.posy + o.divy))
        broken("labels overlap", i, k);
    }
  }
  if (placed != m.count) broken("count is not the number of placed labels", placed, m.count);
}

// An unplaced label found no free position at its last turn, which came in
// the last pass: `before` is the map as that pass began, `after` as it ended.
// At a label's turn the labels before it stand as this pass left them, those
// after it as the previous one did. A label after it may move later in the
// pass and open room that the label never gets offered, so the end state
// alone cannot show this.
// That map is put together from records, so the plain scan judges it.
void check_unplaced(const std::vector<city>& before, const map& after) {
  std::vector<city> turn = before;
  for (int i = 0; i < after.num; ++i) {
    const auto at = static_cast<std::size_t>(i);
    if (i > 0) turn[at - 1] = after.fred[at - 1];
    const city& c = after.fred[at];
    if (c.placed()) continue;
    for (int code = 1; code <= 4; ++code) {
      const rect r = position_rect(c, code);
      if (linear_used(turn, i, r.x1, r.y1, r.x2, r.y2) == 0)
        broken("unplaced label had room", i, code);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  map m("maps", text);
  {
    std::vector<std::string> names;
    const map named("maps", text, &names);
    check_reading(text, m, named, names);
  }
  if (!m.ok()) {
    check_error(m.error());
    return 0;
  }
  m.count = 0;
  std::vector<city> before;
  for (int k = 0; k < passes; ++k) {
    before = m.fred;
    m.run();
  }
  check_placement(m);
  check_unplaced(before, m);
  return 0;
}

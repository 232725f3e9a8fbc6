#include "map.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <utility>

#include "atomic_file.h"
#include "heap.h"
#include "reader.h"

map::map(const char* t, std::vector<std::string>* names) : filename(t) {
  const std::string path = std::string(t) + ".dat";
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) {
    error_ = path + ": " + std::strerror(errno);
    return;
  }
  reader in(file, path);
  load(in, names);
  index_.build(fred);
  if (std::fclose(file) != 0 && ok()) error_ = path + ": " + std::strerror(errno);
}

map::map(const char* t, std::string_view text, std::vector<std::string>* names) : filename(t) {
  reader in(text, std::string(t) + ".dat");
  load(in, names);
  index_.build(fred);
}

namespace {

// The longest line of the result for a corner on the map, "999 999" CR LF.
constexpr std::size_t result_line = 9;
// From how many bytes of those a map asks for huge pages: about 16,000
// cities, where the pages spared outweigh zeroing a 2 MB page.
constexpr std::size_t huge_from = std::size_t{1} << 20;

}  // namespace

bool map::load(reader& in, std::vector<std::string>* names) {
  if (read_cities(in, names)) return true;
  // A map that failed holds no cities, so that whatever is asked of it
  // keeps to its array, and the count the file claimed costs nothing more:
  // an index built for it would cost as much as for that many cities.
  num = 0;
  fred.clear();
  return false;
}

bool map::read_cities(reader& in, std::vector<std::string>* names) {
  if (!in.number(&num)) return in.fail("the number of cities", &error_);
  // A count below 1 means no cities. Each record is written once, as it is
  // read.
  const int count = std::max<int16_t>(num, 0);
  // A large map's records, index and result are asked for in huge pages:
  // each 4 KB page touched for the first time costs a fault, which on a
  // virtual machine adds up to as much as reading the file.
  const auto n = static_cast<std::size_t>(count);
  if (const std::size_t bytes = n * (sizeof(city) + result_line) + grid::bytes_for(n);
      bytes >= huge_from)
    prefer_huge_pages(bytes);
  fred.clear();
  fred.reserve(n);
  if (names != nullptr) {
    names->clear();
    names->reserve(n);
  }
  // Cities i, i + 1, ... as the reader takes them at once: the k-th of them
  // is city i + k. The names have a copy of the reader's loop of their own,
  // which the common call then runs without a test for them. clang++ would
  // call these for every city unless told to inline them.
  int i = 0;
  const auto add = [&](int k, const int16_t* v, std::string_view name)
      __attribute__((always_inline)) {
    city c;
    c.set(name, static_cast<int16_t>(i + k), v[0], v[1], v[2], v[3]);
    fred.push_back(c);
  };
  const auto add_named = [&](int k, const int16_t* v, std::string_view name)
      __attribute__((always_inline)) {
    add(k, v, name);
    names->emplace_back(name);
  };
  std::string name;
  while (true) {
    i += names != nullptr ? in.cities(count - i, add_named) : in.cities(count - i, add);
    if (i == count) return true;
    // A city the reader does not take at once, read token by token. What
    // was expected is named only once it is missing.
    const auto of = [i](const char* what) { return what + (" of city " + std::to_string(i + 1)); };
    int16_t v[4];
    if (!in.number(&v[0])) return in.fail(of("the x"), &error_);
    if (!in.number(&v[1])) return in.fail(of("the y"), &error_);
    // A negative size would turn the label's rectangle inside out.
    if (!in.number(&v[2])) return in.fail(of("the character width"), &error_);
    if (v[2] < 0) return in.refuse(of("the character width") + " to be 0 or more", &error_);
    if (!in.number(&v[3])) return in.fail(of("the character height"), &error_);
    if (v[3] < 0) return in.refuse(of("the character height") + " to be 0 or more", &error_);
    if (!in.word(&name)) return in.fail(of("the name"), &error_);
    add(0, v, name);
    if (names != nullptr) names->push_back(std::move(name));
    ++i;
  }
}

namespace {

// The decimal text of -1 to 999, which every corner is, placed or not, so
// that writing the result costs a copy a number.
struct decimal {
  char text[3];
  uint8_t size;
};
constexpr int lowest = -1, highest = 999;
constexpr std::array<decimal, highest - lowest + 1> decimals = [] {
  std::array<decimal, highest - lowest + 1> t{};
  t[0] = {{'-', '1', 0}, 2};
  for (int v = 0; v <= highest; ++v) {
    decimal& d = t[static_cast<std::size_t>(v - lowest)];
    const int digits = v >= 100 ? 3 : v >= 10 ? 2 : 1;
    for (int at = digits - 1, rest = v; at >= 0; --at, rest /= 10)
      d.text[at] = static_cast<char>('0' + rest % 10);
    d.size = static_cast<uint8_t>(digits);
  }
  return t;
}();

bool in_table(int16_t v) { return v >= lowest && v <= highest; }
const decimal& table_entry(int16_t v) { return decimals[static_cast<std::size_t>(v - lowest)]; }

// The length of `v` in decimal.
std::size_t decimal_size(int16_t v) {
  if (in_table(v)) return table_entry(v).size;
  char text[6];
  return static_cast<std::size_t>(std::to_chars(text, text + sizeof text, v).ptr - text);
}

// Writes `v` in decimal at `p` and returns the end, before `end`. Up to two
// bytes after the number may be written as well; what follows it in the
// result overwrites them.
char* write_decimal(char* p, char* end, int16_t v) {
  if (in_table(v)) {
    const decimal& d = table_entry(v);
    std::memcpy(p, d.text, sizeof d.text);
    return p + d.size;
  }
  return std::to_chars(p, end, v).ptr;
}

}  // namespace

std::string map::result() const {
  std::size_t size = 0;
  for (const city& c : fred) size += decimal_size(c.posx) + decimal_size(c.posy) + 3;
  std::string out(size, '\0');
  char* p = out.data();
  char* const end = p + size;
  for (const city& c : fred) {
    p = write_decimal(p, end, c.posx);
    *p++ = ' ';
    p = write_decimal(p, end, c.posy);
    *p++ = '\r';
    *p++ = '\n';
  }
  return out;
}

bool map::write(std::string* err) const {
  return replace_file(std::string(filename) + ".out", result(), err);
}

namespace {

// A rectangle may reach x2 = 999 but not 1000, so a label's last column and
// row are at most 998.
bool on_map(int x1, int y1, int x2, int y2) {
  return x1 >= 0 && x2 < limit && y1 >= 0 && y2 < limit;
}

}  // namespace

int16_t map::used(int which, int x1, int y1, int x2, int y2, int* by) const {
  if (by != nullptr) *by = -1;
  if (!on_map(x1, y1, x2, y2)) return 1;
  return index_.conflict(which, x1, y1, x2, y2, by);
}

bool map::fits(int i, int code, const rect& r) {
  return index_.position_free(i, code, r.x1, r.y1, r.x2, r.y2);
}

[[gnu::always_inline]] inline void map::place(int i, int code) {
  city& c = fred[static_cast<std::size_t>(i)];
  if (c.placed())
    index_.remove_label(i);
  else
    ++count;
  // The rectangle is on the map, so its corner fits 16 bits.
  const rect r = position_rect(c, code);
  c.posx = static_cast<int16_t>(r.x1);
  c.posy = static_cast<int16_t>(r.y1);
  c.position = static_cast<int16_t>(code);
  index_.add_label(i, c);
}

[[gnu::always_inline]] inline void map::advance(int i, int from) {
  const int to = index_.step(i, fred[static_cast<std::size_t>(i)], from);
  if (to < 0)
    advance_by_tests(i, from);
  else if (from == 0 && to != 0)
    ++count;
}

void map::advance_by_tests(int i, int from) {
  const city& c = fred[static_cast<std::size_t>(i)];
  // A placed label's own position ends its cycle, and there it stays
  // whether that position is free or not: it is not tested.
  const int tests = from == 0 ? 4 : 3;
  for (int step = 1; step <= tests; ++step) {
    const int code = (from + step - 1) % 4 + 1;
    if (fits(i, code, position_rect(c, code))) {
      place(i, code);
      return;
    }
  }
}

void map::insert(int i) { advance(i, 0); }

void map::move(int i) {
  const int p = fred[static_cast<std::size_t>(i)].position;
  if (p >= 1 && p <= 4) advance(i, p);
}

void map::put(int i, int code) { place(i, code); }

void map::run() {
  if (count == num) return;
  for (int i = index_.next_open(0, num); i < num; i = index_.next_open(i + 1, num)) {
    const city& c = fred[static_cast<std::size_t>(i)];
    int from = 0;
    if (c.placed()) {
      from = c.position;
      if (from < 1 || from > 4) continue;
    }
    advance(i, from);
  }
}

void map::sort() {
  const std::size_t n = fred.size();
  for (std::size_t i = 0; i < n; ++i) {
    std::size_t pos = i;
    for (std::size_t j = i + 1; j < n; ++j) {
      if (fred[j].order < fred[pos].order) pos = j;
    }
    std::swap(fred[i], fred[pos]);
  }
  index_.build(fred);
}

void map::sortorder() {
  std::vector<city> t(fred.size());
  std::vector<bool> seen(fred.size(), false);
  for (const city& c : fred) {
    const auto at = static_cast<std::size_t>(c.pos);
    // Records that do not carry a permutation of the indices stay as they are.
    if (c.pos < 0 || at >= t.size() || seen[at]) return;
    seen[at] = true;
    t[at] = c;
  }
  fred = std::move(t);
  index_.build(fred);
}

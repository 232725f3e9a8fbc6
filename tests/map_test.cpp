/*
 * Tests the `map` type by building one, mostly from text given in memory, and then looking at its
 * public fields, its error message and the text from `result()`. The reading tests check the city
 * records in `fred` against written-out values, or compare a whole read with a separate
 * token-by-token reading of the same bytes. The sorting tests bypass the parser: they fill `fred`
 * by hand with chosen keys, call `sort()` to order by key, then `sortorder()` to return to input
 * order. `ok()` comes before any use of the cities, because a failed map has none.
 */
#include "map.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "reader.h"
#include "support.h"
#include "token_reading.h"

namespace {

TEST(Map, ReadsCitiesInInputOrder) {
  std::vector<std::string> names;
  map m("maps", "2\n120 300 8 12 Harbour\n640 80 7 10 Mill\n", &names);
  ASSERT_TRUE(m.ok()) << m.error();
  ASSERT_EQ(2, m.num);
  ASSERT_EQ(2u, m.fred.size());
  EXPECT_EQ(120, m.fred[0].x);
  EXPECT_EQ(300, m.fred[0].y);
  // A label's width is its name length plus one, times the character width: (7 + 1) * 8 = 64 here,
  // and (4 + 1) * 7 = 35 for Mill below.
  EXPECT_EQ(64, m.fred[0].divx);
  EXPECT_EQ(12, m.fred[0].divy);
  EXPECT_EQ(0, m.fred[0].pos);
  EXPECT_EQ(35, m.fred[1].divx);
  EXPECT_EQ(1, m.fred[1].pos);
  EXPECT_EQ((std::vector<std::string>{"Harbour", "Mill"}), names);
  // No pass has run yet, so both corners still hold -1. Each city gets one line, ended by CR LF.
  EXPECT_EQ("-1 -1\r\n-1 -1\r\n", m.result());
}

TEST(Map, ValidOddities) {
  // Each reads the same two cities as the plain form.
  const std::string plain = "2\n120 300 8 12 Harbour\n640 80 8 12 Mill\n";
  // 299 letters plus one, times width 8, gives 2400, which is still exact. The 100000-letter name
  // would come to 800008 and is held at `widest` instead.
  const std::string name299(299, 'n');
  // Only the first city's width varies between the cases, so it is the one expected value stored
  // per case. Numbers follow C notation: 0170 is 64 + 7 * 8 = 120, 010 is 8 and 0x12C is 300.
  const struct {
    std::string text;
    int divx0;
  } cases[] = {
      {plain, 64},
      {"2 120 300 8 12 Harbour 640 80 8 12 Mill", 64},  // all on one line
      {"2\r\n120 300 8 12 Harbour\r\n640 80 8 12 Mill\r\n", 64},
      {"2 \r120 300 8 12 Harbour\r 640 80 8 12\r Mill\r", 64},  // lone CRs vanish
      {plain + "\x1a", 64},
      {"2\n120 300 8 12 Harbour\n640 80 8 12 Mill\x1a\n3 4 x", 64},
      {plain + "trailing tokens 1 2 x \0 never read", 64},
      {"2\n0170 0x12C 010 0xc Harbour\n640 80 8 12 Mill", 64},  // 120 300 8 12
      {"2\n120 300 8 12 " + name299 + "\n640 80 8 12 Mill\n", 300 * 8},
      {"2\n120 300 8 12 " + std::string(100000, 'n') + "\n640 80 8 12 Mill\n", widest},
  };
  for (const auto& c : cases) {
    map m("maps", c.text);
    ASSERT_TRUE(m.ok()) << m.error() << "\n" << c.text;
    ASSERT_EQ(2u, m.fred.size()) << c.text;
    EXPECT_EQ(120, m.fred[0].x) << c.text;
    EXPECT_EQ(300, m.fred[0].y) << c.text;
    EXPECT_EQ(c.divx0, m.fred[0].divx) << c.text;
    EXPECT_EQ(12, m.fred[0].divy) << c.text;
    EXPECT_EQ(640, m.fred[1].x) << c.text;
    EXPECT_EQ(40, m.fred[1].divx) << c.text;
  }
}

// A count of zero or less is a valid, empty map, and whatever follows it is ignored. 65536 belongs
// here because its low 16 bits are zero.
TEST(Map, CountBelowOneMeansNoCities) {
  for (const char* text : {"0", "-3\n1 2 3 4 x", "0x0 junk", "65536"}) {
    map m("maps", text);
    ASSERT_TRUE(m.ok()) << text;
    EXPECT_TRUE(m.fred.empty()) << text;
    EXPECT_EQ("", m.result()) << text;
  }
}

TEST(Map, ResultHasEveryCornerInDecimal) {
  // Corners on the map and, as records may hold, any other 16-bit value.
  const int16_t values[] = {-1, 0, 7, 10, 99, 100, 998, 999, 1000, -2, -999, 32767, -32768};
  map m("maps", "0");
  std::string want;
  // `posy` takes the values in reverse, so each value is printed once in either column. The
  // records go straight into a map read as empty, so `result()` has to follow the size of `fred`.
  for (std::size_t i = 0; i < std::size(values); ++i) {
    city c;
    c.posx = values[i];
    c.posy = values[std::size(values) - 1 - i];
    m.fred.push_back(c);
    want += std::to_string(c.posx) + " " + std::to_string(c.posy) + "\r\n";
  }
  EXPECT_EQ(want, m.result());
}

TEST(Map, MalformedInput) {
  const std::string endless(10000000, 'w');
  // The NUL bytes are added as one-character strings because a conversion from a plain literal
  // would stop at them. The literal after \x1a is split since the A would otherwise be taken as
  // another hex digit.
  const struct {
    std::string text;
    std::string want;
  } cases[] = {
      {"", "maps.dat:1: expected the number of cities, found the end of the file"},
      {"\n\n", "maps.dat:2: expected the number of cities, found the end of the file"},
      {"abc 1", "maps.dat:1: expected the number of cities, found 'abc'"},
      {"\n\n  x2", "maps.dat:3: expected the number of cities, found 'x2'"},
      {"- 2", "maps.dat:1: expected the number of cities, found '-'"},
      {"+x", "maps.dat:1: expected the number of cities, found '+x'"},
      {"1\n0x 2 8 12 A", "maps.dat:2: expected the x of city 1, found '0x'"},
      {"1\n-0xg 2 8 12 A", "maps.dat:2: expected the x of city 1, found '-0xg'"},
      {"1\n5 y 8 12 A", "maps.dat:2: expected the y of city 1, found 'y'"},
      {"2\n1 2 8 12 A\n", "maps.dat:2: expected the x of city 2, found the end of the file"},
      {"3\n1 2 8 12 A\n3 4 8 12 B",
       "maps.dat:3: expected the x of city 3, found the end of the file"},
      {"1\n1 2 8",
       "maps.dat:2: expected the character height of city 1, found the end of the file"},
      {"1\n1 2 8 12\n", "maps.dat:2: expected the name of city 1, found the end of the file"},
      {"1\n1 2 8 12\x1a"
       "A",
       "maps.dat:2: expected the name of city 1, found the end of the file"},
      {"1\n1 2 -8 12 A",
       "maps.dat:2: expected the character width of city 1 to be 0 or more, found '-8'"},
      {"1\n1 2 8\n-0x1 A",
       "maps.dat:3: expected the character height of city 1 to be 0 or more, found '-0x1'"},
      {"1\n1 2 8 12 A" + std::string(1, '\0') + "B",
       "maps.dat:2: expected the name of city 1, found a NUL byte"},
      {"1\n1 2 " + std::string(1, '\0') + " 12 A",
       "maps.dat:2: expected the character width of city 1, found a NUL byte"},
      {"1\r\n1 2\r\n\xff\x01 12 A",
       "maps.dat:3: expected the character width of city 1, found '\\xFF\\x01'"},
      {endless, "maps.dat:1: expected the number of cities, found 'wwwwwwwwwwwwwwwwwwwwwwww...'"},
  };
  for (const auto& c : cases) {
    map m("maps", c.text);
    // The trace is cut to 40 characters so that a failure on the ten-million-byte case does not
    // flood the log.
    EXPECT_FALSE(m.ok()) << c.text.substr(0, 40);
    EXPECT_EQ(c.want, m.error()) << c.text.substr(0, 40);
    // A map that failed holds no cities: the passes and the result keep to
    // that.
    EXPECT_EQ(0, m.num);
    EXPECT_TRUE(m.fred.empty());
    m.count = 0;
    for (int k = 0; k < passes; ++k) m.run();
    EXPECT_EQ("", m.result());
  }
}

// After a failed read only the messages are compared; cities and names count only for a read that
// succeeded. Pass false for `named` when the map was built without a name list, as there is then
// nothing to compare.
void expect_same(const reading& want, const reading& got, bool named, const std::string& trace) {
  EXPECT_EQ(want.error, got.error) << trace;
  if (!want.error.empty()) return;
  EXPECT_EQ(want.cities, got.cities) << trace;
  if (named) {
    EXPECT_EQ(want.names, got.names) << trace;
  }
}

TEST(Map, CitiesTakenAtOnceReadAsTokenByToken) {
  // Cities the reader takes at once (each number's count of digits, signs,
  // names around eight bytes) and next to them those it leaves to reading
  // token by token, one to an entry.
  const std::string cities[] = {
      "123 456 8 12 Harbour\n",
      "1 2 3 4 a\n",
      "99 9 12 1 ab\n",
      "1234567 56789 1000000 7 n\n",
      "12345678 1 1 1 x\n",
      "-5 +7 8 12 x\n",
      "-0 +0 0 0 x\n",
      "998 0 8 12 Mill\n",
      "010 0x1f 8 12 x\n",
      "1\t2\v3\f4 x\n",
      "1  2   3 4    x  \n",
      "7 8 9 10 abcdefg\n",
      "7 8 9 10 abcdefgh\n",
      "7 8 9 10 abcdefghijklmnopq\n",
      "12-5 3 4x\n",
      "12345-6 1000000+7 x\n",
      "1\n2\n3\n4\nname\n",
      "5 5 8 12 n\xffme\n",
      "5 5 8 12 n\x01me\n",
      "1 2 32767 1 w\r\n",
      "3 3 2 1 xy\n\n\n",
  };
  // What may follow them: nothing, or a city that is not one.
  const std::string ends[] = {
      "",
      "1 2 -3 4 x\n",
      "1 2 3 65535 x\n",
      "1 2 x 4 y\n",
      "1 2 3 4",
      "1 2 3 4\n\n\n",
      std::string("1 2 3 4 \0x\n", 11),
      "1 2 3 4 x\x1a 5 6 7 8 y\n",
  };
  // Names about as long as a word is kept.
  for (std::size_t length : {reader::kept - 8, reader::kept - 1, reader::kept, reader::kept + 1}) {
    const std::string text = "2\n1 1 1 1 " + std::string(length, 'n') + "\n2 2 2 2 b\n";
    std::vector<std::string> names;
    expect_same(token_by_token(text), read_by(map("maps", text, &names), names), true,
                std::to_string(length));
  }
  // Joining all the cities into one text makes the reader switch between its two ways of reading
  // within a single map, so a wrong position left by one shows up in the next city.
  std::string body;
  for (const std::string& c : cities) body += c;
  const int count = static_cast<int>(std::size(cities));
  scratch dir;
  const std::string base = dir.at("maps");
  for (const std::string& end : ends) {
    // The bool adds one to the count when an ending is present, so the reader goes on to look for
    // a city there.
    const std::string text = std::to_string(count + !end.empty()) + "\n" + body + end;
    std::vector<std::string> names;
    expect_same(token_by_token(text), read_by(map("maps", text, &names), names), true, end);
    // From a file, with the cities (or the end) put at every place around
    // the end of the reader's first chunk after one long city, with names
    // and without.
    const std::size_t shifts = end.empty() ? body.size() : end.size() + 8;
    for (std::size_t shift = 0; shift <= shifts; ++shift) {
      const std::string head = std::to_string(count + 1 + !end.empty()) + "\n1 1 1 1 ";
      // Head, filler and newline together take `chunk - shift` bytes, so the first chunk ends
      // `shift` bytes into `body`. With shift 2, the leading "123" is split into "12" and "3". The
      // filler serves as the name of the extra first city.
      const std::string filler(reader::chunk - shift - head.size() - 1, 'f');
      const std::string file_text = head + filler + "\n" + body + end;
      write_file(base + ".dat", file_text);
      // The path is passed along because error messages begin with the file name, and both
      // readings must give the same text.
      const reading want = token_by_token(file_text, base + ".dat");
      const std::string trace = end + " at " + std::to_string(shift);
      expect_same(want, read_by(map(base.c_str(), &names), names), true, trace);
      // The same file is read again without collecting names, which must not change the cities or
      // the error.
      expect_same(want, read_by(map(base.c_str()), {}), false, trace);
    }
  }
}

// The constructor adds ".dat" to the name it is given. A file that can't be opened is reported
// with the system's error text and no line number.
TEST(Map, MissingFile) {
  map m("/nonexistent/maps");
  EXPECT_FALSE(m.ok());
  EXPECT_EQ("/nonexistent/maps.dat: No such file or directory", m.error());
}

// A map whose cities carry the keys `keys`, input indices 0, 1, ...
map keyed(const std::vector<int64_t>& keys) {
  map m("maps", "0");
  m.num = static_cast<int16_t>(keys.size());
  m.fred.resize(keys.size());
  for (std::size_t i = 0; i < keys.size(); ++i) {
    // The index goes in twice, as `pos` and as `x`, so a test can tell a whole record that moved
    // from a `pos` that was merely rewritten.
    m.fred[i].set("A", static_cast<int16_t>(i), static_cast<int16_t>(i), 0, 1, 1);
    // Set after `set()`, so the chosen key stands whatever that call leaves in `order`.
    m.fred[i].order = keys[i];
  }
  return m;
}

std::vector<int64_t> keys_of(const map& m) {
  std::vector<int64_t> k;
  for (const city& c : m.fred) k.push_back(c.order);
  return k;
}

// Since `pos` is the input index, the list shows where records ended up: {2, 1, 0} means the third
// one read now comes first.
std::vector<int> pos_of(const map& m) {
  std::vector<int> p;
  for (const city& c : m.fred) p.push_back(c.pos);
  return p;
}

TEST(Map, SortAndSortorder) {
  map m = keyed({5, 3, 3, 1});
  // Marks one of the two records with equal keys, to follow it through both sorts.
  m.fred[2].posx = 40;
  m.fred[2].posy = 50;
  m.fred[2].position = 4;
  m.sort();
  EXPECT_EQ((std::vector<int64_t>{1, 3, 3, 5}), keys_of(m));
  m.sortorder();
  EXPECT_EQ((std::vector<int64_t>{5, 3, 3, 1}), keys_of(m));
  EXPECT_EQ((std::vector<int>{0, 1, 2, 3}), pos_of(m));
  // Placement fields travel with their records.
  EXPECT_EQ(40, m.fred[2].posx);
  EXPECT_EQ(50, m.fred[2].posy);
  EXPECT_EQ(4, m.fred[2].position);
  EXPECT_EQ(2, m.fred[2].x);

  // Not stable: the exchange at the start moves the first 2 behind the second.
  m = keyed({2, 2, 1});
  m.sort();
  // A stable sort would give 2, 0, 1 here.
  EXPECT_EQ((std::vector<int>{2, 1, 0}), pos_of(m));

  // Keys beyond 32 bits order as numbers.
  m = keyed({int64_t{1} << 40, -(int64_t{1} << 40), 0});
  m.sort();
  EXPECT_EQ((std::vector<int>{1, 2, 0}), pos_of(m));

  // With no record or just one there is nothing to exchange, and both sorts must leave the size
  // alone.
  for (std::size_t n : {0u, 1u}) {
    m = keyed(std::vector<int64_t>(n, 9));
    m.sort();
    m.sortorder();
    EXPECT_EQ(n, m.fred.size());
  }
}

// `sortorder()` relies on `pos` holding each index exactly once. A duplicate (0 twice) or an index
// out of range (7 among three records) must leave the records in place, with none lost or
// overwritten.
TEST(Map, SortorderKeepsRecordsThatAreNoPermutation) {
  map m = keyed({1, 2, 3});
  m.fred[2].pos = 0;
  m.sortorder();
  EXPECT_EQ((std::vector<int>{0, 1, 0}), pos_of(m));
  m.fred[2].pos = 7;
  m.sortorder();
  EXPECT_EQ((std::vector<int>{0, 1, 7}), pos_of(m));
}

}  // namespace

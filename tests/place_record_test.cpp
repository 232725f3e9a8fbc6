// The record mapgeo import keeps beside BASE.dat, which export and mapview
// read back: every name comes back byte for byte, and a record that is not
// one is refused at its first wrong line.
#include "place_record.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace std::string_literals;

// The values are chosen to be hard to write as text. The doubles need every digit to come back
// equal, and the second name holds a space, a CR LF, 0x1A, DEL and a tab, which have to be escaped
// to keep a place on one line.
place_record sample() {
  place_record r;
  r.dat = print_of("2\n1 1 8 12 A\n2 2 8 12 B\n");
  r.wts = print_of("5\n0\n");
  r.layer_crs = "GEOGCRS[\"WGS 84\"]";
  r.map_crs = "PROJCRS[\"x\"]";
  r.x0 = -1234.5678901234567;
  r.y0 = 1e-300;
  r.step = 0.1;
  r.text_size = 10;
  r.text_family = "DejaVu Sans";
  r.places = {{5.3, 51.69, 5, "Sant Julià de Lòria"}, {-0.0, 1e10, 0, "東京 %20 \r\n\x1A\x7F\t"s}};
  return r;
}

TEST(PlaceRecord, GivesBackWhatWasRecorded) {
  const place_record r = sample();
  place_record back;
  std::string err;
  ASSERT_TRUE(read_record(record_text(r), "b.places", &back, &err)) << err;
  EXPECT_EQ(r.dat.hash, back.dat.hash);
  EXPECT_EQ(r.dat.bytes, back.dat.bytes);
  EXPECT_TRUE(back.wts.present);
  EXPECT_EQ(r.wts.hash, back.wts.hash);
  EXPECT_EQ(r.layer_crs, back.layer_crs);
  EXPECT_EQ(r.map_crs, back.map_crs);
  EXPECT_EQ(r.x0, back.x0);
  EXPECT_EQ(r.y0, back.y0);
  EXPECT_EQ(r.step, back.step);
  EXPECT_EQ(r.text_family, back.text_family);
  // The count is asserted, not just expected, because the loop below indexes back.places.
  ASSERT_EQ(2u, back.places.size());
  for (std::size_t k = 0; k < 2; ++k) {
    EXPECT_EQ(r.places[k].name, back.places[k].name);
    EXPECT_EQ(r.places[k].x, back.places[k].x);
    EXPECT_EQ(r.places[k].y, back.places[k].y);
    EXPECT_EQ(r.places[k].weight, back.places[k].weight);
  }
  // One item a line, whatever the names hold.
  const std::string text = record_text(r);
  // Eight lines come before the places and each of the two places takes one, so 10. An unescaped
  // LF in the second name would make it 11.
  EXPECT_EQ(10, std::count(text.begin(), text.end(), '\n'));
}

TEST(PlaceRecord, RefusesWhatIsNotARecord) {
  place_record r = sample();
  const std::string good = record_text(r);
  // Changes the first occurrence of `from` only. It must occur in the record: otherwise find()
  // gives npos and replace() throws std::out_of_range, so rewording the record format or sample()
  // means changing these cases too.
  const auto with = [&](const std::string& from, const std::string& to) {
    std::string t = good;
    t.replace(t.find(from), from.size(), to);
    return t;
  };
  const struct {
    std::string text;
    const char* err;
  } cases[] = {
      {"", "b.places:1: expected 'mapgeo places 1'"},
      {with("cities 2", "cities 3"), "b.places:11: expected a place's x and y"},
      {with("cities 2", "cities x"), "b.places:2: expected the number of cities, 0 to 32767"},
      {with("wts ", "wts x"), "b.places:4: expected the length and hash of BASE.wts, or none"},
      {with(" 5 Sant", " - Sant"), "b.places:9: expected a place's weight, 0 to 1000000000"},
      {with(" 5 Sant", " 1000000001 Sant"),
       "b.places:9: expected a place's weight, 0 to 1000000000"},
      {with("%20de", "%2"), "b.places:9: expected a place's name"},
      {good + "x", "b.places:11: expected the end of the file after 2 places"},
      {good.substr(0, good.size() - 1), "b.places:10: expected a place's x and y"},
  };
  for (const auto& c : cases) {
    place_record back;
    std::string err;
    EXPECT_FALSE(read_record(c.text, "b.places", &back, &err)) << c.err;
    EXPECT_EQ(c.err, err);
  }
}

}  // namespace

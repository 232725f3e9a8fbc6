// The cities of one data set and the placement of their labels.
//
// A map is read from BASE.dat, labels are placed by `passes` calls of run()
// after count is set to 0, and the corners are written to BASE.out.
// The map is 1000 by 1000 units; a label may not reach x = 1000 or y = 1000.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "city.h"
#include "grid.h"

class reader;

// How many placement passes a run makes.
inline constexpr int passes = 5;
// The map's extent: rectangles must lie within [0, limit) on both axes.
inline constexpr int limit = 1000;

class map {
 public:
  // Reads the cities of `t`.dat. `t` is not copied and must outlive the map.
  // On failure ok() is false, error() says where and why, and the map holds
  // no cities (num is 0). When `names` is given it receives the cities'
  // names in input order.
  explicit map(const char* t, std::vector<std::string>* names = nullptr);
  // Reads the cities from `text` as if it were the contents of `t`.dat.
  map(const char* t, std::string_view text, std::vector<std::string>* names = nullptr);

  bool ok() const { return error_.empty(); }
  const std::string& error() const { return error_; }

  // The text of `t`.out: "posx posy" and CR LF for every city in array order.
  std::string result() const;
  // Replaces `t`.out by result(). On failure fills *err with
  // "t.out: reason", leaves the old file as it was and returns false.
  bool write(std::string* err) const;

  // Whether the rectangle [x1, x2) x [y1, y2) is free for the label of city
  // `which`: 0 free, 1 off the map, 2 overlapping the placed label of
  // another city, 3 containing another city's point. Cities are tested in
  // array order, each point before its label; the first conflict decides.
  // When `by` is given it receives the index of the city in conflict (-1
  // for a free rectangle or one off the map).
  int16_t used(int which, int x1, int y1, int x2, int y2, int* by = nullptr) const;
  // Places the unplaced label of city i at the first free position 1-4.
  void insert(int i);
  // Moves the placed label of city i to the next free position in its
  // cycle; at worst it stays where it is.
  void move(int i);
  // Puts the label of city i at position `code` (1-4), as a placement that
  // chose it would; count goes up when the label was unplaced. The
  // position's rectangle must lie on the map (used() does not return 1).
  void put(int i, int code);
  // One pass: unless every label is placed, inserts each unplaced label and
  // moves each placed one, in array order.
  void run();

  // Orders the cities by ascending priority key (selection sort, unstable).
  void sort();
  // Puts the cities back into input order by their `pos`.
  void sortorder();

  // Open to read and to write, but used() relies on an index of points and
  // labels that only the member functions keep current: a point, a label
  // corner or the order of fred changed from outside leaves used() (and so
  // the placement) answering for the old state until sort() or sortorder().
  const char* filename;
  int16_t num = 0;
  std::vector<city> fred;
  int16_t count = 0;

 private:
  bool load(reader& in, std::vector<std::string>* names);
  // load() but for what it leaves after a failure.
  bool read_cities(reader& in, std::vector<std::string>* names);
  // Whether position `code` of city i, whose rectangle is r, is free: the
  // same as used(i, r...) == 0, faster for being asked in every pass.
  bool fits(int i, int code, const rect& r);
  // put(), compiled into the placement steps.
  void place(int i, int code);
  // Takes the label of city i to the first free position of the cycle
  // after position `from`, ending with `from` itself: 0 for an unplaced
  // label, whose cycle is 1 to 4, else c.position (1-4). Its own position
  // is always free, since used() ignores city i, so a placed label always
  // ends somewhere; where it ends at `from`, nothing changes. Compiled into
  // insert(), move() and the passes.
  void advance(int i, int from);
  // advance() when the index cannot test the four positions at once: by
  // fits(), position by position. Kept out of the passes' loop, whose
  // registers it would take.
  [[gnu::noinline]] void advance_by_tests(int i, int from);

  std::string error_;
  grid index_;
};

// The labelling program as a user runs it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support.h"

namespace {

const std::string banner = "\nStart Tavrel's Map Labelling\n\n";

TEST(Maps, RunWritesResultAndBanner) {
  scratch dir;
  write_file(dir.at("maps.dat"), "3\n50 20 8 12 Hull\n5 5 8 12 Ford\n500 500 8 12 Mill\n");
  write_file(dir.at("maps.out"), "old lines\r\nthat are longer\r\nthan the result\r\nby far\r\n");
  // Arguments change nothing.
  for (const std::vector<std::string>& args : {std::vector<std::string>{}, {"--help", "x"}}) {
    const outcome o = run_program(MAPS_EXE, args, dir.path);
    EXPECT_EQ(0, o.status);
    EXPECT_EQ(banner + "\n\n", o.out);
    EXPECT_EQ("", o.err);
    EXPECT_EQ("10 21\r\n6 6\r\n460 501\r\n", read_file(dir.at("maps.out")));
    EXPECT_EQ((std::vector<std::string>{"maps.dat", "maps.out"}), dir.entries());
  }
}

TEST(Maps, NoCitiesGiveEmptyResult) {
  scratch dir;
  write_file(dir.at("maps.dat"), "0\n");
  const outcome o = run_program(MAPS_EXE, {}, dir.path);
  EXPECT_EQ(0, o.status);
  EXPECT_EQ(banner + "\n\n", o.out);
  EXPECT_EQ("", read_file(dir.at("maps.out")));
}

TEST(Maps, BadInputKeepsOldResult) {
  const struct {
    const char* dat;  // nullptr: no maps.dat at all
    const char* err;
  } cases[] = {
      {"2\n50 20 8 12 Hull\n5 x 8 12 Ford\n",
       "maps: maps.dat:3: expected the y of city 2, found 'x'\n"},
      {nullptr, "maps: maps.dat: No such file or directory\n"},
  };
  for (const auto& c : cases) {
    scratch dir;
    if (c.dat != nullptr) write_file(dir.at("maps.dat"), c.dat);
    write_file(dir.at("maps.out"), "1 2\r\n");
    const outcome o = run_program(MAPS_EXE, {}, dir.path);
    EXPECT_EQ(1, o.status);
    EXPECT_EQ(banner, o.out);  // the closing lines are not printed
    EXPECT_EQ(c.err, o.err);
    EXPECT_EQ("1 2\r\n", read_file(dir.at("maps.out")));
  }
}

TEST(Maps, WriteFailureIsReported) {
  scratch dir;
  write_file(dir.at("maps.dat"), "1\n500 500 8 12 Mill\n");
  write_file(dir.at("maps.out"), "1 2\r\n");
  run_options no_room;
  no_room.file_size_limit = 0;
  const outcome o = run_program(MAPS_EXE, {}, dir.path, no_room);
  EXPECT_EQ(1, o.status);
  EXPECT_EQ("maps: maps.out: File too large\n", o.err);
  EXPECT_EQ("1 2\r\n", read_file(dir.at("maps.out")));
  EXPECT_EQ((std::vector<std::string>{"maps.dat", "maps.out"}), dir.entries());
}

}  // namespace

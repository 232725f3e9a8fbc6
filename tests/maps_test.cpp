// The labelling program as a user runs it.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support.h"

namespace {

// Printed even when maps.dat cannot be read; a successful run adds two newlines after it.
const std::string banner = "\nStart Tavrel's Map Labelling\n\n";

TEST(Maps, RunWritesResultAndBanner) {
  scratch dir;
  write_file(dir.at("maps.dat"), "3\n50 20 8 12 Hull\n5 5 8 12 Ford\n500 500 8 12 Mill\n");
  // Longer than the new result, so anything left of it would break the exact comparison below.
  write_file(dir.at("maps.out"), "old lines\r\nthat are longer\r\nthan the result\r\nby far\r\n");
  // Arguments change nothing.
  for (const std::vector<std::string>& args : {std::vector<std::string>{}, {"--help", "x"}}) {
    const outcome o = run_program(MAPS_EXE, args, dir.path);
    EXPECT_EQ(0, o.status);
    EXPECT_EQ(banner + "\n\n", o.out);
    EXPECT_EQ("", o.err);
    // A label is one character wider than its name: 8 * (4 + 1) = 40. Hull's corner is thus 50 -
    // 40 = 10 and 20 + 1 = 21, below left. Ford sits so near the map's corner that only below
    // right fits, 5 + 1 both ways: left would start at -35 and above at -7.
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
    // A fresh directory for each case, or the second would find the first one's maps.dat.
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
  // With a limit of 0 even the first byte written to a file fails, however short the result is.
  no_room.file_size_limit = 0;
  const outcome o = run_program(MAPS_EXE, {}, dir.path, no_room);
  EXPECT_EQ(1, o.status);
  EXPECT_EQ("maps: maps.out: File too large\n", o.err);
  // This holds only if the new result is not written straight over the old one.
  EXPECT_EQ("1 2\r\n", read_file(dir.at("maps.out")));
  EXPECT_EQ((std::vector<std::string>{"maps.dat", "maps.out"}), dir.entries());
}

// A stack as small as 64 KiB, on which ordinary tools still run, is enough:
// the large buffers of reading and placing are not on it.
TEST(Maps, RunsOnASmallStack) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the sanitizers' runtime needs more stack of its own";
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
  // Nested, because a preprocessor without __has_feature could not parse its use in the condition
  // above.
  GTEST_SKIP() << "the sanitizers' runtime needs more stack of its own";
#endif
#endif
  scratch dir;
  std::string dat = "300\n";
  for (int i = 0; i < 300; ++i)
    dat += std::to_string(3 * i) + " " + std::to_string(997 - 3 * i) + " 4 2 Mill\n";
  write_file(dir.at("maps.dat"), dat);
  const outcome whole = run_program(MAPS_EXE, {}, dir.path);
  ASSERT_EQ(0, whole.status);
  const std::string want = read_file(dir.at("maps.out"));
  // Otherwise the last check could read the first run's result.
  std::filesystem::remove(dir.at("maps.out"));

  run_options small;
  small.stack_limit = 64 * 1024;
  const outcome o = run_program(MAPS_EXE, {}, dir.path, small);
  // A stack overflow ends the program by a signal, so this is checked before the status.
  ASSERT_EQ(0, o.signal);
  ASSERT_EQ(0, o.status);
  EXPECT_EQ("", o.err);
  EXPECT_EQ(want, read_file(dir.at("maps.out")));
}

}  // namespace

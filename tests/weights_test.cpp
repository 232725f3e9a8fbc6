/*
 * Runs tables of texts through read_weights, one of accepted texts and one of refused ones,
 * checking the weights or the message. Both pass "w" as the file name, which opens each message.
 */
#include "weights.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

TEST(Weights, ReadsOneWholeNumberPerCity) {
  const struct {
    std::string text;
    // May be negative: with -3, blank text is accepted and gives no weights.
    int cities;
    std::vector<std::int64_t> expected;
  } cases[] = {
      {"1 2 3\n", 3, {1, 2, 3}}, {"0\r\n1000000000\r\n\t 7\f\v", 3, {0, 1000000000, 7}},
      {"0007 0", 2, {7, 0}},     {"", 0, {}},
      {" \n", -3, {}},           {"5", 1, {5}},
  };
  for (const auto& c : cases) {
    std::vector<std::int64_t> got;
    std::string err;
    EXPECT_TRUE(read_weights(c.text, "w", c.cities, &got, &err)) << c.text << ": " << err;
    EXPECT_EQ(c.expected, got) << c.text;
  }
}

TEST(Weights, RefusesWhatIsNotOneWeightPerCity) {
  const std::string of2 = "expected the weight of city 2 of 2, a whole number from 0 to 1000000000";
  const struct {
    // Held as std::string so that a row can give an explicit length and keep a NUL, where a bare
    // literal would end.
    std::string text;
    int cities;
    // At the end of the file the last line is named: "1\n\n\n" gives 3, not 4.
    std::string message;
  } cases[] = {
      {"1\n", 2, "w:1: " + of2 + ", found the end of the file"},
      {"1\n\n\n", 2, "w:3: " + of2 + ", found the end of the file"},
      {"1\n2\n3\n", 2, "w:3: expected the end of the file after 2 weights, found '3'"},
      {"1 x\n", 2, "w:1: " + of2 + ", found 'x'"},
      {"1\n-2\n", 2, "w:2: " + of2 + ", found '-2'"},
      {"1 +2\n", 2, "w:1: " + of2 + ", found '+2'"},
      {"1 2.5\n", 2, "w:1: " + of2 + ", found '2.5'"},
      {"1 1000000001\n", 2, "w:1: " + of2 + ", found '1000000001'"},
      {"1 99999999999999999999999\n", 2, "w:1: " + of2 + ", found '99999999999999999999999'"},
      {"1 1e3\n", 2, "w:1: " + of2 + ", found '1e3'"},
      {std::string("1 2\0", 4), 2, "w:1: " + of2 + ", found a NUL byte"},
      {"7\n", 0, "w:1: expected the end of the file after 0 weights, found '7'"},
  };
  for (const auto& c : cases) {
    std::vector<std::int64_t> got;
    std::string err;
    EXPECT_FALSE(read_weights(c.text, "w", c.cities, &got, &err)) << c.text;
    // Compared whole, so a change of wording fails here; what a refusal leaves in `got` is not
    // checked.
    EXPECT_EQ(c.message, err);
  }
}

}  // namespace

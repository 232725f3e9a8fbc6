#include "reader.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

// Reads `text` as numbers up to its end; fails the test on an error.
std::vector<int> numbers(const std::string& text) {
  reader r(text, "input");
  std::vector<int> got;
  std::string err;
  int16_t v;
  while (r.number("a number", &v, &err)) got.push_back(v);
  EXPECT_EQ("input:1: expected a number, found the end of the file", err) << text;
  return got;
}

TEST(Reader, NumberBasesSignsAndWrap) {
  const struct {
    const char* text;
    int want;
  } cases[] = {
      {"7", 7},          {"+7", 7},         {"-7", -7},
      {"012", 10},       {"010", 8},        {"0x20", 32},
      {"0X1f", 31},      {"-0x10", -16},    {"+0x10", 16},
      {"0", 0},          {"-0", 0},         {"32767", 32767},
      {"32768", -32768}, {"65535", -1},     {"65536", 0},
      {"-32769", 32767}, {"4294967297", 1}, {"99999999999", -6145},
      {"0xFFFFF", -1},   {"0177777", -1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(std::vector<int>{c.want}, numbers(c.text)) << c.text;
  }
}

TEST(Reader, NumberEndsAtFirstByteNotOfItsBase) {
  const struct {
    const char* text;
    std::vector<int> want;
  } cases[] = {
      {"09", {0, 9}},     {"08", {0, 8}},    {"0189", {1, 89}}, {"0x1G", {1}},
      {"-5-6", {-5, -6}}, {"12+3", {12, 3}}, {"0x0x1", {0}},    {"1.5", {1}},
  };
  for (const auto& c : cases) {
    reader r(c.text, "input");
    std::vector<int> got;
    std::string err;
    int16_t v;
    while (r.number("a number", &v, &err)) got.push_back(v);
    EXPECT_EQ(c.want, got) << c.text;
  }
}

TEST(Reader, WordsAfterGluedNumbers) {
  reader r("12Harbour 0x1fMill 09", "input");
  int16_t v;
  std::string w, err;
  ASSERT_TRUE(r.number("x", &v, &err));
  EXPECT_EQ(12, v);
  ASSERT_TRUE(r.word("name", &w, &err));
  EXPECT_EQ("Harbour", w);
  ASSERT_TRUE(r.number("x", &v, &err));
  EXPECT_EQ(31, v);
  ASSERT_TRUE(r.word("name", &w, &err));
  EXPECT_EQ("Mill", w);
  ASSERT_TRUE(r.number("x", &v, &err));
  EXPECT_EQ(0, v);
  ASSERT_TRUE(r.word("name", &w, &err));
  EXPECT_EQ("9", w);
}

TEST(Reader, WhiteSpaceCrAndEndMark) {
  const struct {
    std::string text;
    std::vector<std::string> want;
  } cases[] = {
      {" \t\n\v\fa \t\n\v\fb\n", {"a", "b"}},
      {"Har\rbour\r\nMill\r\n", {"Harbour", "Mill"}},  // every CR is dropped
      {"a\rb", {"ab"}},
      {"Mill\x1a more", {"Mill"}},  // 0x1A ends the input
      {std::string("Z\xfcrich \x80\xff"), {"Z\xfcrich", "\x80\xff"}},
  };
  for (const auto& c : cases) {
    reader r(c.text, "input");
    std::vector<std::string> got;
    std::string w, err;
    while (r.word("a name", &w, &err)) got.push_back(w);
    EXPECT_EQ(c.want, got) << c.text;
  }
}

TEST(Reader, ReadsOnlyWhatItIsAsked) {
  // What follows the tokens read is never looked at, NUL bytes included.
  reader r(std::string("1 A \0\0 junk", 11), "input");
  int16_t v;
  std::string w, err;
  EXPECT_TRUE(r.number("x", &v, &err));
  EXPECT_TRUE(r.word("name", &w, &err));
}

TEST(Reader, LongWordKeepsItsFirstBytes) {
  const std::string name(reader::kept + 1000, 'a');
  reader r(name + " 5", "input");
  std::string w, err;
  int16_t v;
  ASSERT_TRUE(r.word("name", &w, &err));
  EXPECT_EQ(reader::kept, w.size());
  ASSERT_TRUE(r.number("x", &v, &err));
  EXPECT_EQ(5, v);
}

TEST(Reader, FileReadsLikeText) {
  // Tokens, CRs and the end mark straddle the file reader's chunks.
  std::string text;
  for (int i = 0; text.size() < 200000; ++i) text += std::to_string(i) + "\r\n\r";
  text += "last\x1a 1 2 3";
  std::FILE* f = std::tmpfile();
  ASSERT_NE(nullptr, f);
  ASSERT_EQ(text.size(), std::fwrite(text.data(), 1, text.size(), f));
  std::rewind(f);
  reader from_file(f, "input");
  reader from_text(text, "input");
  std::string a, b, last, err_a, err_b;
  while (from_text.word("w", &a, &err_a)) {
    ASSERT_TRUE(from_file.word("w", &b, &err_b)) << err_b;
    ASSERT_EQ(a, b);
    last = a;
  }
  EXPECT_FALSE(from_file.word("w", &b, &err_b));
  EXPECT_EQ("last", last);
  EXPECT_EQ(err_a, err_b);
  std::fclose(f);
}

}  // namespace

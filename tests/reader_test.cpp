#include "reader.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <string_view>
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
      {"7", 7},
      {"+7", 7},
      {"-7", -7},
      {"012", 10},
      {"010", 8},
      {"0x20", 32},
      {"0X1f", 31},
      {"-0x10", -16},
      {"+0x10", 16},
      {"0", 0},
      {"-0", 0},
      {"32767", 32767},
      {"32768", -32768},
      {"65535", -1},
      {"65536", 0},
      {"-32769", 32767},
      {"4294967297", 1},
      {"99999999999", -6145},
      {"0xFFFFF", -1},
      {"0177777", -1},
      {"1234567", -10617},
      {"12345678", 24910},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(std::vector<int>{c.want}, numbers(c.text)) << c.text;
    // With more bytes behind it, a number is read eight bytes at a time.
    EXPECT_EQ(std::vector<int>{c.want}, numbers(std::string(c.text) + "        ")) << c.text;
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
    for (const std::string& text : {std::string(c.text), std::string(c.text) + "        "}) {
      reader r(text, "input");
      std::vector<int> got;
      std::string err;
      int16_t v;
      while (r.number("a number", &v, &err)) got.push_back(v);
      EXPECT_EQ(c.want, got) << text;
    }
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
    for (const std::string& text : {c.text, c.text + "        "}) {
      reader r(text, "input");
      std::vector<std::string> got;
      std::string w, err;
      while (r.word("a name", &w, &err)) got.push_back(w);
      EXPECT_EQ(c.want, got) << text;
    }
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

// Reads numbers up to the first failure and then a word; returns the
// messages of both failures and of refusing the number -7.
std::string errors(reader& r) {
  std::string err, refused, word;
  int16_t v;
  while (r.number(&v))
    if (v == -7) r.refuse("last", &refused);
  r.fail("a number", &err);
  err += "\n" + refused + "\n";
  if (!r.word(&word)) r.fail("a word", &err);
  return err;
}

// errors() of `text` read from a file.
std::string file_errors(const std::string& text) {
  std::FILE* f = std::tmpfile();
  if (f == nullptr || std::fwrite(text.data(), 1, text.size(), f) != text.size()) return "tmpfile";
  std::rewind(f);
  reader r(f, "input");
  const std::string err = errors(r);
  std::fclose(f);
  return err;
}

TEST(Reader, MessagesAcrossChunks) {
  // Each token is put at every position around the end of the file
  // reader's first chunk, so that its message is made of both chunks.
  const std::string long_number = "-00000000000000000000000000000000007";
  const std::string tokens[] = {
      "x",
      "abcdefghijklmnopqrstuvwxyz0123456789",
      "0x",
      "-",
      "12ab\r\r\rcdefghijklmnopqrstuvwxyz",
      std::string("ab\0cd", 5),
      std::string(30, 'a') + '\0',
      "\n",
      "",
  };
  for (const std::string& token : tokens) {
    for (std::size_t shift = 0; shift < 40; ++shift) {
      std::string text;
      while (text.size() + 6 < reader::chunk - shift) text += "1 22\n";
      text.resize(reader::chunk - shift - long_number.size() - 1, ' ');
      text += long_number + "\n" + token;
      SCOPED_TRACE(testing::PrintToString(token) + " at " +
                   std::to_string(text.size() - token.size()));
      reader from_text(text, "input");
      ASSERT_EQ(errors(from_text), file_errors(text));
    }
  }
}

}  // namespace

namespace {

// A city's five tokens read at once give what reading them one by one
// gives, or nothing is consumed and the tokens read one by one as ever.
TEST(Reader, CityTokensAtOnceOrNotAtAll) {
  using namespace std::string_view_literals;
  // Each text ends in white space enough for the loads of eight bytes,
  // except where the word's end is not within the buffer.
  const struct {
    std::string_view text;
    bool at_once;
  } cases[] = {
      {"12 -34 5 6 name\n         "sv, true},
      {"\n\n+1\t2\v3\f4 name         "sv, true},
      {"1 2 3 4 n\x01m         "sv, false},  // a control byte in the word
      {"1 2 3 4 n\xff\n         "sv, true},
      {"12-5 3 4x 5         "sv, true},      // no white space needed after a number
      {"0 2 3 4 name\n         "sv, false},  // octal, hexadecimal or a lone 0
      {"1 0x2 3 4 name\n         "sv, false},
      {"1 2 -3 4 name\n         "sv, false},  // a negative size is refused
      {"1 2 3 -4 name\n         "sv, false},
      {"12345678 2 3 4 name\n         "sv, false},
      {"1 2 3 4 na\0me\n         "sv, false},  // a NUL ends the word
      {"1 2 3 4 name"sv, false},               // its end is not in the buffer
  };
  for (const auto& c : cases) {
    const std::string text(c.text);
    reader quick(text, "input"), slow(text, "input");
    int16_t got[4];
    std::string_view name;
    ASSERT_EQ(c.at_once, quick.city_tokens(got, &name)) << text;
    std::string err, word;
    if (c.at_once) {
      for (int16_t want : got) {
        int16_t v;
        ASSERT_TRUE(slow.number("a number", &v, &err)) << text;
        EXPECT_EQ(want, v) << text;
      }
      ASSERT_TRUE(slow.word("a name", &word, &err)) << text;
      EXPECT_EQ(word, name) << text;
    }
    // From here both read alike, token by token, to the same message on
    // the same line.
    std::string quick_err, slow_err;
    int16_t a = 0, b = 0;
    while (true) {
      const bool more = quick.number("a number", &a, &quick_err);
      ASSERT_EQ(slow.number("a number", &b, &slow_err), more) << text;
      if (!more) break;
      EXPECT_EQ(b, a) << text;
    }
    EXPECT_EQ(slow_err, quick_err) << text;
  }
}

}  // namespace

/*
 * Checks how a city's name, given as raw bytes, is turned into text for the terminal and for XML.
 * A name that is valid UTF-8 as a whole is read as such; otherwise each byte counts as Latin-1.
 * Control characters and marks that reorder text come out as visible escapes on the terminal and
 * as U+FFFD in XML. Long names are cut with an ellipsis, and `city_named` builds on the same cut.
 */
#include "mapview/name_text.h"

#include <gtest/gtest.h>

TEST(NameText, ShowsLatin1AndNeverPassesControlBytesOn) {
  const struct {
    const char* name;
    const char* terminal;
    const char* xml;
  } cases[] = {
      {"Harbour", "Harbour", "Harbour"},
      {"A&B<C>\"'", "A&B<C>\"'", "A&amp;B&lt;C&gt;&quot;&#39;"},
      {"Z\xE9rich", "Z\xC3\xA9rich", "Z&#233;rich"},
      {"\xA0\xFF", "\xC2\xA0\xC3\xBF", "&#160;&#255;"},
      {"a\x01z", "a\\x01z", "a&#xFFFD;z"},
      {"\x1B[2J", "\\x1B[2J", "&#xFFFD;[2J"},
      {"\x7F\x80\x85\x9F", "\\x7F\\x80\\x85\\x9F", "&#xFFFD;&#xFFFD;&#xFFFD;&#xFFFD;"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.terminal, terminal_name(c.name)) << c.name;
    // These names are all short, so shown_name's own limit plays no part and both functions must
    // agree.
    EXPECT_EQ(c.terminal, shown_name(c.name)) << c.name;
    EXPECT_EQ(c.xml, xml_name(c.name)) << c.name;
  }
}

TEST(NameText, ShowsUTF8AsUTF8AndKeepsControlAndBidiCharactersEscaped) {
  const struct {
    const char* name;
    const char* shown;
    const char* xml;
    std::size_t drawn;  // characters drawn of the whole name
  } cases[] = {
      {"Z\xC3\xBCrich", "Z\xC3\xBCrich", "Z&#252;rich", 6},
      {"\xE6\x9D\xB1\xE4\xBA\xAC", "\xE6\x9D\xB1\xE4\xBA\xAC", "&#26481;&#20140;", 2},
      {"Sant\xC2\xA0Juli\xC3\xA0", "Sant\xC2\xA0Juli\xC3\xA0", "Sant&#160;Juli&#224;", 10},
      // Not UTF-8: each byte as Latin-1, as before.
      {"Z\xFCrich", "Z\xC3\xBCrich", "Z&#252;rich", 6},
      {"\xE6\x9D", "\xC3\xA6\\x9D", "&#230;&#xFFFD;", 2},
      {"\xF0\x9F\x97\xBA", "\xF0\x9F\x97\xBA", "&#128506;", 1},
      // Overlong and surrogate forms are not UTF-8.
      {"\xC0\xAF", "\xC3\x80\xC2\xAF", "&#192;&#175;", 2},
      {"\xED\xA0\x80", "\xC3\xAD\xC2\xA0\\x80", "&#237;&#160;&#xFFFD;", 3},
      // C1 controls, marks that reorder text, line separators: escaped.
      {"a\xC2\x85" "b", "a\\u0085b", "a&#xFFFD;b", 3},
      {"\xE2\x80\xAE" "evil", "\\u202Eevil", "&#xFFFD;evil", 5},
      {"x\xE2\x81\xA6y\xE2\x80\x8F", "x\\u2066y\\u200F", "x&#xFFFD;y&#xFFFD;", 4},
      {"1\xE2\x80\xA8" "2", "1\\u2028" "2", "1&#xFFFD;2", 3},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.shown, shown_name(c.name)) << c.name;
    EXPECT_EQ(c.xml, xml_name(c.name)) << c.name;
    EXPECT_EQ(c.drawn, drawn_length(c.name, 100)) << c.name;
  }
  // A cut never splits a character.
  EXPECT_EQ("Z&#8230;", xml_name("Z\xC3\xBCrich", 2));
  // Z and the ellipsis make 2. The limit is in bytes, and byte 2 is only the first half of the ü.
  EXPECT_EQ(2u, drawn_length("Z\xC3\xBCrich", 2));
  // 65 bytes but 64 characters; a cut after 64 bytes would fall inside the ü, so it is dropped
  // whole.
  const std::string long_name = std::string(63, 'a') + "\xC3\xBC";
  EXPECT_EQ(std::string(63, 'a') + "\u2026", shown_name(long_name));
}

TEST(NameText, CutsLongNamesWithAMark) {
  EXPECT_EQ("Harb\u2026", terminal_name("Harbour", 4));
  EXPECT_EQ("Harb&#8230;", xml_name("Harbour", 4));
  // The limit applies to the name before escaping: two bytes are kept, though they show as five
  // characters.
  EXPECT_EQ("\\x01&\u2026", terminal_name("\x01&<", 2));
  EXPECT_EQ("&#xFFFD;&amp;&#8230;", xml_name("\x01&<", 2));
  // A name exactly as long as the limit is whole and gets no mark.
  EXPECT_EQ("Mill", terminal_name("Mill", 4));
  EXPECT_EQ("Mill", xml_name("Mill", 4));
}

TEST(NameText, CountsCitiesFromOneAndShowsAtMostTheLongestName) {
  // The index counts from zero, the number shown from one.
  EXPECT_EQ("city 2 (Mill)", city_named({"Harbour", "Mill"}, 1));
  const std::string longest(longest_shown_name, 'a');
  EXPECT_EQ("city 1 (" + longest + ")", city_named({longest}, 0));
  EXPECT_EQ("city 1 (" + longest + "\u2026)", city_named({longest + "b"}, 0));
}

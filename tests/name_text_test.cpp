/*
 * Raw name bytes are turned into UTF-8 for a terminal and into escaped text for XML, and a length
 * limit counts those raw bytes, not the characters they become.
 */
#include "mapview/name_text.h"

#include <gtest/gtest.h>

TEST(NameText, ShowsLatin1AndNeverPassesControlBytesOn) {
  // The byte 0xE9 is 233: C3 A9 in UTF-8, a numeric reference in XML. Bytes 0x80 to 0x9F are
  // control codes too, so they are escaped like those below 0x20.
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
    EXPECT_EQ(c.xml, xml_name(c.name)) << c.name;
  }
}

TEST(NameText, CutsLongNamesWithAMark) {
  EXPECT_EQ("Harb\u2026", terminal_name("Harbour", 4));
  EXPECT_EQ("Harb&#8230;", xml_name("Harbour", 4));
  EXPECT_EQ("\\x01&\u2026", terminal_name("\x01&<", 2));
  EXPECT_EQ("&#xFFFD;&amp;&#8230;", xml_name("\x01&<", 2));
  // A name exactly as long as the limit stays whole and gets no mark.
  EXPECT_EQ("Mill", terminal_name("Mill", 4));
  EXPECT_EQ("Mill", xml_name("Mill", 4));
}

TEST(NameText, CountsCitiesFromOneAndShowsAtMostTheLongestName) {
  EXPECT_EQ("city 2 (Mill)", city_named({"Harbour", "Mill"}, 1));
  const std::string longest(longest_shown_name, 'a');
  EXPECT_EQ("city 1 (" + longest + ")", city_named({longest}, 0));
  EXPECT_EQ("city 1 (" + longest + "\u2026)", city_named({longest + "b"}, 0));
}

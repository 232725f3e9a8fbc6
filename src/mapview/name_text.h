// How a city's name is shown to people. Names are runs of bytes from the
// data file, read as UTF-8 where they are valid UTF-8 and as Latin-1
// (terminal_text.h) where they are not; control characters, and the
// characters that reorder text or break a line, are never passed on as
// they are.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "terminal_text.h"

// The most bytes of a name that the report or the picture shows. A longer
// name is cut there, and the cut marked with U+2026 "…", so that what is
// shown of a map grows at most in proportion to its data file.
inline constexpr std::size_t longest_shown_name = 64;

// `name` as XML character data or attribute text, ASCII only: & < > " '
// as entity references, other characters as numeric references (&#233;),
// each control character (a byte, or a UTF-8 character U+0080-U+009F) and
// each bidirectional or line-breaking one as one U+FFFD replacement
// character; of a name longer than `most` bytes as many whole characters as
// its first `most` bytes hold, and "&#8230;".
std::string xml_name(std::string_view name, std::size_t most = std::string_view::npos);

// How many bytes of `name` are shown when at most `most` are: the most
// whole characters they hold.
std::size_t shown_bytes(std::string_view name, std::size_t most);

// How many characters of `name` are drawn when at most `most` of its bytes
// are: a cut one ends in the mark.
std::size_t drawn_length(std::string_view name, std::size_t most);

// A name as the report, the page and every message show it: UTF-8 for a
// terminal, the bytes that are not valid UTF-8 as terminal_name() shows
// them (Latin-1, control bytes as \xNN), a control, bidirectional or
// line-breaking character as \uXXXX; at most longest_shown_name bytes of
// it, cut as xml_name() cuts, and "…".
std::string shown_name(std::string_view name);

// "city K (SHOWN)" for city i, a name already shown. Cities are counted
// from 1, as the messages about the data file count them.
std::string city_named(int i, std::string_view shown);
// "city K (NAME)" for city i of `names`, its name as shown_name() shows it.
std::string city_named(const std::vector<std::string>& names, int i);

// Replaces `names`, those of BASE.dat, by the names as they were in the
// places that mapgeo import wrote BASE.dat from, when BASE.places is there
// and records this BASE.dat. Returns whether it did; a record missing,
// unreadable or of another BASE.dat leaves the names as they are.
bool recorded_names(const std::string& base, std::vector<std::string>* names);

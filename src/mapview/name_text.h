// How a city's name is shown to people. Names are runs of bytes from the
// data file, read as Latin-1 (terminal_text.h); control bytes are never
// passed on as they are.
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
// as entity references, Latin-1 characters as numeric references (&#233;),
// each control byte as one U+FFFD replacement character; of a name longer
// than `most` bytes its first `most` bytes and "&#8230;".
std::string xml_name(std::string_view name, std::size_t most = std::string_view::npos);

// How many characters of `name` are drawn when at most `most` of its bytes
// are: a cut one ends in the mark.
inline std::size_t drawn_length(std::string_view name, std::size_t most) {
  return name.size() > most ? most + 1 : name.size();
}

// A name as the report, the page and every message show it: at
// most longest_shown_name bytes of it as terminal_name() shows them.
std::string shown_name(std::string_view name);

// "city K (SHOWN)" for city i, a name already shown. Cities are counted
// from 1, as the messages about the data file count them.
std::string city_named(int i, std::string_view shown);
// "city K (NAME)" for city i of `names`, its name as shown_name() shows it.
std::string city_named(const std::vector<std::string>& names, int i);

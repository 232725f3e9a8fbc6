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

// "city K (NAME)" for city i of `names`, with at most longest_shown_name
// bytes of the name as terminal_name() shows it. Cities are counted from 1,
// as the messages about the data file count them.
std::string city_named(const std::vector<std::string>& names, int i);

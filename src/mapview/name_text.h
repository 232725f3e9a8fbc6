// How a city's name is shown to people. Names are runs of bytes from the
// data file, read as Latin-1: bytes 0x20-0x7E are ASCII, 0xA0-0xFF the
// Latin-1 characters. The other bytes (0x01-0x1F, 0x7F and the C1 range
// 0x80-0x9F) are control codes and are never passed on as they are.
#pragma once

#include <string>
#include <string_view>
#include <vector>

// `name` as UTF-8 for a terminal, with every control byte written \xNN.
std::string terminal_name(std::string_view name);

// `name` as XML character data or attribute text, ASCII only: & < > " '
// as entity references, Latin-1 characters as numeric references (&#233;),
// each control byte as one U+FFFD replacement character.
std::string xml_name(std::string_view name);

// "city K (NAME)" for city i of `names`, with the name as terminal_name()
// shows it. Cities are counted from 1, as the messages about the data file
// count them.
std::string city_named(const std::vector<std::string>& names, int i);

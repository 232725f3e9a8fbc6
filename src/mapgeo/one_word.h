// The one-word form of a place's name that BASE.dat holds: what the reader
// of maps.dat takes as one word and keeps whole, readable as the name.
#pragma once

#include <string>
#include <string_view>

// `name` with every byte the reader takes for white space (space, tab, LF,
// VT, FF, CR) as U+00A0 (no-break space) and every other control byte
// (among them NUL and 0x1A, which ends maps.dat) as U+FFFD, in UTF-8; every
// other byte as it is. An empty name stays empty.
std::string one_word(std::string_view name);

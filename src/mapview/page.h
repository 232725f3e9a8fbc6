// The result as one self-contained HTML page to explore in a browser: the
// description as a data block, and the page's own script and style sheet,
// all inline. The page fetches nothing, and its Content-Security-Policy
// lets no script run but its own.
#pragma once

#include <string>
#include <string_view>

#include "mapview/description.h"

// The page of `d`: the map drawn into a canvas that fills the window, to
// zoom and pan; pointing at a city shows its number, name, point, weight
// (with weights), label size and position, or for an unplaced label the
// conflict of each position; a search by name or number; switches that
// show only the unplaced (or left off) or, with a comparison, only the
// changed labels; the counts as the report gives them.
std::string page(const description& d);

// `text`, UTF-8, as a JSON string that may stand inside an HTML script
// element: quotes and backslashes escaped, control characters, < > & and
// U+2028 and U+2029 as \uXXXX, so that nothing in it can end the element.
std::string json_string(std::string_view text);

// The base64 of `bytes`, with padding.
std::string base64(std::string_view bytes);

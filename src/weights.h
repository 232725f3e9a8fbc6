// The weights file: each city's importance, one whole number from 0 to
// most_weight per city of the map in the order of its data file, separated
// by the data file's white space.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

inline constexpr std::int64_t most_weight = 1000000000;

// Reads the weights of `cities` cities (none when cities is 0 or less)
// from `text`, the contents of the file `name`, into *out. On failure
// fills *err with "NAME:LINE: expected ..., found ..." for the first token
// at fault (a missing weight at the file's last line) and returns false.
bool read_weights(std::string_view text, const std::string& name, int cities,
                  std::vector<std::int64_t>* out, std::string* err);

// The same for the file at `path`, named in messages as terminal_name()
// shows it; a file that cannot be read gives "PATH: reason".
bool read_weights_file(const std::string& path, int cities, std::vector<std::int64_t>* out,
                       std::string* err);

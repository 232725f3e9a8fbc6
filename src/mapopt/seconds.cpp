/*
 * Splits the text at the first point and checks both halves as digits before any arithmetic.
 */
#include "mapopt/seconds.h"

#include <algorithm>
#include <string>

using std::chrono::nanoseconds;

bool read_seconds(std::string_view text, nanoseconds* budget) {
  const std::size_t point = text.find('.');
  const std::string_view whole = text.substr(0, point);
  const std::string_view fraction =
      point == std::string_view::npos ? std::string_view() : text.substr(point + 1);
  const auto digits = [](std::string_view d) {
    return std::all_of(d.begin(), d.end(), [](char c) { return c >= '0' && c <= '9'; });
  };
  // An empty half passes digits(), so "5." and ".5" are accepted and only a lone point or empty
  // text stops here.
  if (whole.empty() && fraction.empty()) return false;
  if (!digits(whole) || !digits(fraction)) return false;
  const std::string_view significant =
      whole.substr(std::min(whole.find_first_not_of('0'), whole.size()));
  // Capping the length at seven digits, leading zeros aside, keeps the sum below from overflowing.
  if (significant.size() > std::to_string(most_seconds).size()) return false;
  long long seconds = 0;
  for (char c : significant) seconds = 10 * seconds + (c - '0');
  if (seconds > most_seconds ||
      (seconds == most_seconds && fraction.find_first_not_of('0') != std::string_view::npos))
    return false;
  long long nanos = 0;
  // Missing digits count as zero: a fraction of "5" becomes 500000000.
  for (std::size_t k = 0; k < 9; ++k)
    nanos = 10 * nanos + (k < fraction.size() ? fraction[k] - '0' : 0);
  *budget = std::chrono::seconds(seconds) + nanoseconds(nanos);
  return true;
}

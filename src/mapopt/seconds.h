// The time budget of a run, as the command line gives it.
#pragma once

#include <chrono>
#include <string_view>

// The longest budget a run may be given, in seconds.
inline constexpr long long most_seconds = 1000000;

// Reads a time budget: decimal digits, with or without a fraction after a
// point, from 0 to most_seconds. The value is judged on the digits
// themselves, so that no rounding lets a number past the end and no
// tininess refuses one; what lies below a nanosecond is dropped.
bool read_seconds(std::string_view text, std::chrono::nanoseconds* budget);

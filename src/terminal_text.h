// Bytes from a data file or a command line as a terminal is shown them:
// read as Latin-1, where 0x20-0x7E are ASCII and 0xA0-0xFF the Latin-1
// characters. The other bytes (0x01-0x1F, 0x7F and the C1 range 0x80-0x9F)
// are control codes and are never passed on as they are, so that whatever
// a message quotes stays one line of plain text.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

inline bool is_control(unsigned char c) { return c < 0x20 || (c >= 0x7f && c < 0xa0); }

// `name` as UTF-8 for a terminal, with every control byte written \xNN;
// of a name longer than `most` bytes its first `most` bytes and "…".
std::string terminal_name(std::string_view name, std::size_t most = std::string_view::npos);

// `message` about one of the files BASE.*, whose path it begins with, with
// that path's `base` shown by terminal_name(); any other message as it is.
std::string with_base_shown(std::string_view base, const std::string& message);

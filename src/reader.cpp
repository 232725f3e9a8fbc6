#include "reader.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cerrno>
#include <cstring>

namespace {

// How much of a token an error message shows.
constexpr std::size_t shown = 24;

// Each byte's class: white space, or the value it has as a digit (in the
// bases where it is one), or neither; both of these are above every base.
constexpr uint8_t space = 0xff, not_digit = 0xfe;
constexpr std::array<uint8_t, 256> classes = [] {
  std::array<uint8_t, 256> t{};
  for (int c = 0; c < 256; ++c) {
    uint8_t v = not_digit;
    if (c >= '0' && c <= '9') v = static_cast<uint8_t>(c - '0');
    if (c >= 'a' && c <= 'f') v = static_cast<uint8_t>(c - 'a' + 10);
    if (c >= 'A' && c <= 'F') v = static_cast<uint8_t>(c - 'A' + 10);
    if (c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r') v = space;
    t[static_cast<std::size_t>(c)] = v;
  }
  return t;
}();

bool is_space(int c) { return c >= 0 && classes[static_cast<std::size_t>(c)] == space; }

// The value of `c` (a byte or -1) as a digit of `base`, or -1.
int digit(int c, int base) {
  if (c < 0) return -1;
  const int d = classes[static_cast<std::size_t>(c)];
  return d < base ? d : -1;
}

// Drops every CR of p[0, n) in place and cuts it at the first 0x1A, which
// ends the input (then sets *ended); returns how many bytes are kept.
std::size_t settle(char* p, std::size_t n, bool* ended) {
  if (const void* mark = std::memchr(p, '\x1a', n)) {
    n = static_cast<std::size_t>(static_cast<const char*>(mark) - p);
    *ended = true;
  }
  // Most files hold no CR at all, or few; memchr finds them fastest.
  char* const cr = static_cast<char*>(std::memchr(p, '\r', n));
  if (cr == nullptr) return n;
  return static_cast<std::size_t>(std::remove(cr, p + n, '\r') - p);
}

// Eight bytes at a time, where the machine reads the first of them as the
// lowest: the common short tokens are then found without a branch for
// each byte.
constexpr bool by_words = std::endian::native == std::endian::little;
constexpr uint64_t ones = 0x0101010101010101, highs = 0x8080808080808080;

uint64_t load(const char* p) {
  uint64_t v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

// How many of the eight bytes of `w`, from the first, are decimal digits.
int digits_in(uint64_t w) {
  const uint64_t x = w ^ (ones * '0');  // a digit becomes its value
  // The high bit of each byte that is not 0-9, without carries between bytes.
  const uint64_t other = (((x & ~highs) + ones * (0x80 - 10)) | x) & highs;
  return std::countr_zero(other) / 8;
}

// The value of the first n (1 to 7) bytes of `w`, all decimal digits.
uint32_t decimal_value(uint64_t w, int n) {
  uint64_t x = (w ^ (ones * '0')) << (8 * (8 - n));  // leading zeros in front
  x = (x * 10 + (x >> 8)) & 0x00ff00ff00ff00ff;
  x = (x * 100 + (x >> 16)) & 0x0000ffff0000ffff;
  return static_cast<uint32_t>((x * 10000 + (x >> 32)) & 0xffffffff);
}

// How many of the eight bytes of `w`, from the first, are above 0x20: the
// first byte that is not may end a word. Only the lowest flag of this test
// is exact, which is all it is used for.
int above_space_in(uint64_t w) { return std::countr_zero((w - ones * 0x21) & ~w & highs) / 8; }

// `token` fit for a one-line message: printable ASCII as it is, any other
// byte as \xNN.
std::string printable(std::string_view token, bool cut) {
  std::string s = "'";
  for (char b : token) {
    const auto c = static_cast<unsigned char>(b);
    if (c >= 0x21 && c <= 0x7e) {
      s += static_cast<char>(c);
    } else {
      char hex[5];
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      s += hex;
    }
  }
  if (cut) s += "...";
  return s + "'";
}

}  // namespace

reader::reader(std::string_view text, std::string name) : name_(std::move(name)), buf_(text) {
  end_ = settle(buf_.data(), buf_.size(), &ended_);
  ended_ = true;
}

reader::reader(std::FILE* file, std::string name)
    : file_(file), name_(std::move(name)), buf_(chunk, '\0') {}

int reader::refill() {
  if (ended_) return -1;
  if (token_head_.size() < shown)
    token_head_.append(buf_, token_at_, std::min(end_ - token_at_, shown - token_head_.size()));
  token_length_ += end_ - token_at_;
  if (end_ > 0) before_buf_ = buf_[end_ - 1];
  at_ = end_ = token_at_ = 0;
  while (!ended_ && end_ == 0) {
    const std::size_t n = std::fread(buf_.data(), 1, buf_.size(), file_);
    if (n < buf_.size()) {
      if (std::ferror(file_)) read_errno_ = errno ? errno : EIO;
      ended_ = true;
    }
    end_ = settle(buf_.data(), n, &ended_);
  }
  return end_ > 0 ? static_cast<unsigned char>(buf_[0]) : -1;
}

template <class F>
void reader::skip_while(F keep) {
  do {
    while (at_ < end_ && keep(static_cast<unsigned char>(buf_[at_]))) ++at_;
  } while (at_ == end_ && refill() >= 0);
}

void reader::skip_space() {
  skip_while([&](unsigned char c) {
    if (classes[c] != space) return false;
    if (c == '\n') ++line_;
    return true;
  });
}

void reader::start_token() {
  skip_space();
  token_line_ = line_;
  token_at_ = at_;
  token_head_.clear();
  token_length_ = 0;
  token_nul_ = false;
}

std::string reader::token_shown() const {
  std::string s = token_head_;
  s.append(buf_, token_at_, std::min(at_ - token_at_, shown - s.size()));
  return s;
}

bool reader::fail(std::string_view what, std::string* err) {
  if (read_errno_ != 0) {
    *err = name_ + ": " + std::strerror(read_errno_);
    return false;
  }
  auto expected = [&](long line, std::string_view found) {
    *err = name_ + ":" + std::to_string(line) + ": expected " + std::string(what) + ", found " +
           std::string(found);
    return false;
  };
  if (peek() == -1 && token_length() == 0) {
    // The end of a file that ends with a line end is on that line, not after it.
    const char last = at_ > 0 ? buf_[at_ - 1] : before_buf_;
    return expected(last == '\n' && line_ > 1 ? line_ - 1 : line_, "the end of the file");
  }
  // Show the whole token, as far as a message shows it.
  for (int c = peek(); c != -1 && !is_space(c) && token_length() <= shown; c = peek()) next();
  const std::string token = token_shown();
  const bool nul = token_nul_ || token.find('\0') != std::string::npos;
  return expected(token_line_, nul ? "a NUL byte" : printable(token, token_length() > shown));
}

bool reader::refuse(std::string_view what, std::string* err) const {
  *err = name_ + ":" + std::to_string(token_line_) + ": expected " + std::string(what) +
         ", found " + printable(token_shown(), token_length() > shown);
  return false;
}

bool reader::number(int16_t* value) {
  start_token();
  int c = peek();
  const bool negative = c == '-';
  if (c == '+' || c == '-') {
    next();
    c = peek();
  }
  if (digit(c, 10) < 0) return false;
  // A decimal number of up to seven digits that ends within the buffer.
  if (by_words && c != '0' && end_ - at_ >= 8) {
    const uint64_t w = load(buf_.data() + at_);
    const int n = digits_in(w);
    if (n < 8 && at_ + static_cast<std::size_t>(n) < end_) {
      at_ += static_cast<std::size_t>(n);
      return store(negative, decimal_value(w, n), value);
    }
  }
  int base = 10;
  if (c == '0') {
    next();
    c = peek();
    if (c == 'x' || c == 'X') {
      next();
      base = 16;
      if (digit(peek(), 16) < 0) return false;
    } else {
      // "09" is the number 0 followed by the number 9.
      base = 8;
    }
  }
  // Unsigned arithmetic wraps modulo 2^32, which keeps the low 16 bits exact.
  uint32_t v = 0;
  skip_while([&](unsigned char c) {
    const uint32_t d = classes[c];
    if (d >= static_cast<uint32_t>(base)) return false;
    v = v * static_cast<uint32_t>(base) + d;
    return true;
  });
  return store(negative, v, value);
}

bool reader::store(bool negative, uint32_t v, int16_t* value) const {
  if (read_errno_ != 0) return false;
  if (negative) v = 0u - v;
  *value = static_cast<int16_t>(static_cast<uint16_t>(v & 0xffffu));
  return true;
}

bool reader::word(std::string* text) {
  start_token();
  text->clear();
  // The word's bytes a buffer at a time, up to the first white space or NUL.
  for (int c = peek(); c > 0 && !is_space(c); c = peek()) {
    const std::size_t from = at_;
    while (by_words && end_ - at_ >= 8) {
      const int n = above_space_in(load(buf_.data() + at_));
      at_ += static_cast<std::size_t>(n);
      if (n < 8) break;
    }
    while (at_ < end_ && buf_[at_] != '\0' && !is_space(static_cast<unsigned char>(buf_[at_])))
      ++at_;
    text->append(buf_, from, std::min(at_ - from, kept - text->size()));
  }
  if (peek() == 0) {
    token_nul_ = true;
    return false;
  }
  return !text->empty() && read_errno_ == 0;
}

bool reader::city_tokens(int16_t values[4], std::string_view* name) {
  // After a failed read every token fails, as number() says.
  if (!by_words || read_errno_ != 0) return false;
  const char* const b = buf_.data();
  std::size_t at = at_;
  long line = line_;
  const auto skip_space = [&] {
    // Mostly one space between tokens, so the first byte is taken before
    // the loop, which then mostly ends at once.
    if (at < end_ && b[at] == ' ') ++at;
    while (at < end_ && classes[static_cast<unsigned char>(b[at])] == space) {
      line += b[at] == '\n';
      ++at;
    }
  };
  for (int k = 0; k < 4; ++k) {
    skip_space();
    // A sign and eight bytes, so that a number of up to seven digits ends
    // within the buffer.
    if (end_ - at < 9) return false;
    const bool negative = b[at] == '-';
    if (negative || b[at] == '+') ++at;
    if (b[at] < '1' || b[at] > '9') return false;
    const uint64_t w = load(b + at);
    const int n = digits_in(w);
    if (n == 8) return false;
    at += static_cast<std::size_t>(n);
    const uint32_t v = decimal_value(w, n);
    values[k] = static_cast<int16_t>(static_cast<uint16_t>((negative ? 0u - v : v) & 0xffffu));
  }
  if (values[2] < 0 || values[3] < 0) return false;
  skip_space();
  const std::size_t from = at;
  for (int n = 8; n == 8;) {
    if (end_ - at < 8) return false;
    n = above_space_in(load(b + at));
    at += static_cast<std::size_t>(n);
  }
  // The word ends at white space, not at a NUL or another control byte.
  if (at == from || at - from > kept || classes[static_cast<unsigned char>(b[at])] != space)
    return false;
  *name = std::string_view(b + from, at - from);
  at_ = at;
  line_ = line;
  return true;
}

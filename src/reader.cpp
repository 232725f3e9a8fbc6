#include "reader.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>

using namespace token_bytes;

namespace {

// How much of a token an error message shows.
constexpr std::size_t shown = 24;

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

reader::reader(std::string_view text, std::string name) : name_(std::move(name)) {
  buf_.reserve(text.size() + guard);
  buf_ = text;
  buf_.resize(text.size() + guard);
  take(text.size());
  ended_ = true;
}

reader::reader(std::FILE* file, std::string name)
    : file_(file), name_(std::move(name)), buf_(chunk + guard, '\0') {}

void reader::take(std::size_t n) {
  end_ = settle(buf_.data(), n, &ended_);
  std::memset(buf_.data() + end_, 0, guard);
}

int reader::refill() {
  if (ended_) return -1;
  if (token_head_.size() < shown)
    token_head_.append(buf_, token_at_, std::min(end_ - token_at_, shown - token_head_.size()));
  token_length_ += end_ - token_at_;
  if (end_ > 0) before_buf_ = buf_[end_ - 1];
  at_ = end_ = token_at_ = 0;
  while (!ended_ && end_ == 0) {
    const std::size_t n = std::fread(buf_.data(), 1, chunk, file_);
    if (n < chunk) {
      if (std::ferror(file_)) read_errno_ = errno ? errno : EIO;
      ended_ = true;
    }
    // Every token fails after a failed read, so nothing of its chunk is kept.
    take(read_errno_ != 0 ? 0 : n);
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
    *err = message(line, what, found);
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
  *err = message(token_line_, what, printable(token_shown(), token_length() > shown));
  return false;
}

std::string reader::message(long line, std::string_view what, std::string_view found) const {
  char digits[24];
  const std::string_view number(
      digits,
      static_cast<std::size_t>(std::to_chars(digits, digits + sizeof digits, line).ptr - digits));
  std::string s;
  // 20: the bytes of ":", ": expected " and ", found ".
  s.reserve(name_.size() + number.size() + what.size() + found.size() + 20);
  s.append(name_).append(":").append(number).append(": expected ").append(what);
  s.append(", found ").append(found);
  return s;
}

bool reader::number(int16_t* value) {
  start_token();
  int c = peek();
  bool negative = false;
  // Mostly a digit comes first: the sign is looked for only when it does not.
  if (digit(c, 10) < 0) {
    if (c != '+' && c != '-') return false;
    negative = c == '-';
    next();
    c = peek();
    if (digit(c, 10) < 0) return false;
  }
  // A decimal number of up to seven digits that ends within the buffer.
  if (by_words && c != '0') {
    uint32_t v;
    std::size_t n;
    if (leading_digits(load(buf_.data() + at_) ^ (ones * '0'), &n, &v) && at_ + n < end_) {
      at_ += n;
      return store(negative, v, value);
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

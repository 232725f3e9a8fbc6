#include "reader.h"

#include <cerrno>
#include <cstring>

namespace {

// How much of a token an error message shows.
constexpr std::size_t shown = 24;

bool is_space(int c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// The value of `c` as a digit of `base`, or -1.
int digit(int c, int base) {
  int d = -1;
  if (c >= '0' && c <= '9') d = c - '0';
  if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
  if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
  return d < base ? d : -1;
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
  const std::size_t end = text.find('\x1a');
  for (char c : text.substr(0, end)) {
    if (c != '\r') buf_ += c;
  }
  ended_ = true;
}

reader::reader(std::FILE* file, std::string name) : file_(file), name_(std::move(name)) {}

bool reader::fill() {
  buf_.clear();
  at_ = 0;
  while (!ended_ && buf_.empty()) {
    char chunk[65536];
    const std::size_t n = std::fread(chunk, 1, sizeof chunk, file_);
    for (std::size_t i = 0; i < n && !ended_; ++i) {
      if (chunk[i] == '\x1a')
        ended_ = true;
      else if (chunk[i] != '\r')
        buf_ += chunk[i];
    }
    if (n < sizeof chunk) {
      if (std::ferror(file_)) read_errno_ = errno ? errno : EIO;
      ended_ = true;
    }
  }
  return !buf_.empty();
}

void reader::next() {
  last_ = static_cast<unsigned char>(buf_[at_++]);
  if (last_ == '\n') ++line_;
  if (token_.size() < shown)
    token_ += static_cast<char>(last_);
  else
    token_cut_ = true;
}

void reader::skip_space() {
  while (is_space(peek())) next();
}

void reader::start_token() {
  skip_space();
  token_line_ = line_;
  token_.clear();
  token_cut_ = false;
}

std::string reader::expected(long line, std::string_view what, std::string_view found) const {
  return name_ + ":" + std::to_string(line) + ": expected " + std::string(what) + ", found " +
         std::string(found);
}

bool reader::fail(std::string_view what, std::string* err, bool nul) {
  if (read_errno_ != 0) {
    *err = name_ + ": " + std::strerror(read_errno_);
    return false;
  }
  if (peek() == -1 && token_.empty()) {
    // The end of a file that ends with a line end is on that line, not after it.
    const long line = last_ == '\n' && line_ > 1 ? line_ - 1 : line_;
    *err = expected(line, what, "the end of the file");
    return false;
  }
  // Show the whole token, as far as a message shows it.
  for (int c = peek(); c != -1 && !is_space(c) && !token_cut_; c = peek()) next();
  const bool has_nul = nul || token_.find('\0') != std::string::npos;
  *err = expected(token_line_, what, has_nul ? "a NUL byte" : printable(token_, token_cut_));
  return false;
}

bool reader::refuse(std::string_view what, std::string* err) const {
  *err = expected(token_line_, what, printable(token_, token_cut_));
  return false;
}

bool reader::number(std::string_view what, int16_t* value, std::string* err) {
  start_token();
  int c = peek();
  const bool negative = c == '-';
  if (c == '+' || c == '-') {
    next();
    c = peek();
  }
  if (digit(c, 10) < 0) return fail(what, err);
  int base = 10;
  if (c == '0') {
    next();
    c = peek();
    if (c == 'x' || c == 'X') {
      next();
      base = 16;
      if (digit(peek(), 16) < 0) return fail(what, err);
    } else {
      // "09" is the number 0 followed by the number 9.
      base = 8;
    }
  }
  // Unsigned arithmetic wraps modulo 2^32, which keeps the low 16 bits exact.
  uint32_t v = 0;
  for (int d = digit(peek(), base); d >= 0; d = digit(peek(), base)) {
    v = v * static_cast<uint32_t>(base) + static_cast<uint32_t>(d);
    next();
  }
  if (read_errno_ != 0) return fail(what, err);
  if (negative) v = 0u - v;
  *value = static_cast<int16_t>(static_cast<uint16_t>(v & 0xffffu));
  return true;
}

bool reader::word(std::string_view what, std::string* text, std::string* err) {
  start_token();
  text->clear();
  for (int c = peek(); c != -1 && !is_space(c); c = peek()) {
    if (c == 0) return fail(what, err, true);
    if (text->size() < kept) *text += static_cast<char>(c);
    next();
  }
  if (text->empty() || read_errno_ != 0) return fail(what, err);
  return true;
}

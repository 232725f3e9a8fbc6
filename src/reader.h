// The token reader of the map data file: numbers and words separated by
// white space (space, tab, LF, VT, FF, CR), with every CR dropped and the
// input ending at the first 0x1A. A file is read a chunk at a time into one
// buffer, so that memory stays bounded whatever the file's size. It reads
// only as far as it is asked to, and knows the line of every token so that
// it can say where the input went wrong.
#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

// How the reader looks at bytes; reader::cities() below needs them inline.
namespace token_bytes {

// Each byte's class: white space, or the value it has as a digit (in the
// bases where it is one), or neither; both of these are above every base.
inline constexpr uint8_t space = 0xff, not_digit = 0xfe;
inline constexpr std::array<uint8_t, 256> classes = [] {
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
inline bool is_white(char c) { return classes[static_cast<unsigned char>(c)] == space; }

// Eight bytes at a time, where the machine reads the first of them as the
// lowest: the common short tokens are then found without a branch for
// each byte.
inline constexpr bool by_words = std::endian::native == std::endian::little;
inline constexpr uint64_t ones = 0x0101010101010101, highs = 0x8080808080808080;

template <class W = uint64_t>
W load(const char* p) {
  W v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

// The high bit of each byte of `x` that is not 0-9, where `x` is eight or
// four bytes with '0' taken away (XOR-ed). A byte of 0x8a or more carries
// into the byte after it, so only the first flag is exact, which is all
// that is used.
template <class W>
W not_digits(W x) {
  constexpr W ones_of_w = static_cast<W>(~W{0}) / 0xff;
  return (x | (x + ones_of_w * 0x76)) & (ones_of_w * 0x80);
}

// The value of the eight (or four) digits whose values are the bytes of
// `x`, the first of them the most significant. Pairs of digits, then fours,
// then all eight: each product adds a lane times 10, 100 or 10000 to the
// lane after it, which no carry leaves.
inline uint32_t digits_value(uint64_t x) {
  x = (x * (10 << 8 | 1)) >> 8 & 0x00ff00ff00ff00ff;
  x = (x * (100 << 16 | 1)) >> 16 & 0x0000ffff0000ffff;
  return static_cast<uint32_t>((x * (uint64_t{10000} << 32 | 1)) >> 32);
}
inline uint32_t digits_value(uint32_t x) {
  x = (x * (10 << 8 | 1)) >> 8 & 0x00ff00ff;
  return (x * (100 << 16 | 1)) >> 16;
}

// The decimal digits at the front of `x`, eight bytes with '0' taken away,
// the first of them a digit: puts how many there are in *n and their value
// in *value, or returns false when they fill `x`, so that their end is not
// known.
inline bool leading_digits(uint64_t x, std::size_t* n, uint32_t* value) {
  const uint64_t other = not_digits(x);
  if (other == 0) return false;
  const auto end = static_cast<unsigned>(std::countr_zero(other));  // 8 * digits + 7
  *n = end >> 3;
  *value = digits_value(x << (71 - end));  // leading zeros in front
  return true;
}

// The high bit of each byte of `w` up to 0x20, where a word may end. Only
// the first flag is exact, which is all that is used.
inline uint64_t up_to_space(uint64_t w) { return (w - ones * 0x21) & ~w & highs; }

// How many of the eight bytes of `w`, from the first, are above 0x20.
inline int above_space_in(uint64_t w) { return std::countr_zero(up_to_space(w)) / 8; }

}  // namespace token_bytes

class reader {
 public:
  // How many bytes of a word are kept. Every label as long as this is wider
  // than a map holds, so a longer name behaves exactly like its first bytes.
  static constexpr std::size_t kept = 65536;
  // How many bytes of a file are read at a time.
  static constexpr std::size_t chunk = 65536;

  // Reads `text`; error messages name it `name`.
  reader(std::string_view text, std::string name);
  // Reads `file` from where it stands, a chunk at a time; does not close it.
  reader(std::FILE* file, std::string name);

  reader(const reader&) = delete;
  reader& operator=(const reader&) = delete;

  // Reads one number: an optional sign, then decimal (1-9...), octal (0...),
  // hexadecimal (0x...) or a lone 0, ending before the first byte that is
  // not a digit of its base. The value is kept modulo 65536, read as signed.
  // Returns false when the next token is not a number, the input has ended
  // or reading failed; fail() then says which.
  bool number(int16_t* value);
  // Reads one word, a run of bytes other than white space, keeping at most
  // its first `kept` bytes in *text. Fails as number() does, and also on a
  // NUL byte, which no text file holds.
  bool word(std::string* text);

  // Reads the tokens of one city at once, four numbers and a word, when they
  // are of the common kinds and lie in the buffer as it stands: numbers of
  // one to seven decimal digits starting with 1-9, after an optional sign,
  // the last two not negative (character sizes), and a word shorter than
  // `kept` bytes ending in white space, which is taken with it. *name then
  // points into the buffer and stays valid until the next read. Returns
  // false, having consumed nothing, when any of them is otherwise; number()
  // and word() then read the same tokens, give the same values and say what
  // is wrong. It saves the bookkeeping for messages that reading token by
  // token does.
  bool city_tokens(int16_t values[4], std::string_view* name) {
    return cities(1, [&](int, const int16_t* v, std::string_view text) {
             std::copy(v, v + 4, values);
             *name = text;
           }) == 1;
  }
  // Reads up to `most` cities one after another as city_tokens() reads one,
  // calling each(k, values, name) for the k-th of them from 0, and returns
  // how many it read: it stops before the first city that city_tokens()
  // would not take. Inline (below), since it reads almost every city of a
  // file.
  template <class F>
  int cities(int most, F each);

  // Fills *err with "NAME:LINE: expected WHAT, found ..." for the token the
  // last number() or word() failed on (or the end of the input, or the
  // reason reading failed), and returns false. Callers name WHAT only once
  // it is needed, since forming it for every token would cost more than
  // reading.
  bool fail(std::string_view what, std::string* err);
  // Fills *err with "NAME:LINE: expected WHAT, found TOKEN" for the token
  // read last, for a token that reads well but has a value not allowed.
  // Returns false, so that callers can return its result.
  bool refuse(std::string_view what, std::string* err) const;

  // Whether the number() or word() that failed last met the end of the
  // input, rather than a token, a NUL byte or a failed read.
  bool ended() { return read_errno_ == 0 && !token_nul_ && peek() == -1 && token_length() == 0; }

  // number() or word(), then fail() with `what` when that failed.
  bool number(std::string_view what, int16_t* value, std::string* err) {
    return number(value) || fail(what, err);
  }
  bool word(std::string_view what, std::string* text, std::string* err) {
    return word(text) || fail(what, err);
  }

 private:
  // The next byte, or -1 at the end of the input (or after a read error).
  int peek() { return at_ < end_ ? static_cast<unsigned char>(buf_[at_]) : refill(); }
  // Consumes the byte peek() returned.
  void next() { ++at_; }
  // Reads the next chunk once the buffer is used up, keeping what an error
  // message needs of the current token; returns peek().
  int refill();
  // Settles the first n bytes of buf_ as the input to read and puts the
  // guard after them.
  void take(std::size_t n);
  // Consumes bytes while keep(byte) returns true.
  template <class F>
  void skip_while(F keep);
  void skip_space();
  void start_token();
  // The bytes of the current token read so far, and the first of them that
  // a message shows.
  std::size_t token_length() const { return token_length_ + (at_ - token_at_); }
  std::string token_shown() const;
  // "NAME:LINE: expected WHAT, found FOUND", made in one piece rather than
  // joined piece by piece, each join an allocation.
  std::string message(long line, std::string_view what, std::string_view found) const;
  // Ends number(): *value is v modulo 65536, negated when `negative`.
  bool store(bool negative, uint32_t v, int16_t* value) const;

  // NUL bytes kept in buf_ after the input, as many as a load of eight
  // bytes starting at the end of the input reads. A NUL is neither white
  // space nor a digit and ends no word well, so cities() needs no test of
  // the bytes left: a token running into the guard fails there, as one
  // running out of the buffer must.
  static constexpr std::size_t guard = 8;

  std::FILE* file_ = nullptr;
  std::string name_;
  std::string buf_;               // input after CR dropping (the last chunk, or all of a
                                  // text), then the guard
  std::size_t at_ = 0;            // next byte in buf_
  std::size_t end_ = 0;           // end of the input in buf_
  bool ended_ = false;            // no more input to fill from
  int read_errno_ = 0;            // why reading the file failed, or 0
  long line_ = 1;                 // line of the next byte
  char before_buf_ = 0;           // the byte before buf_[0], for the line at the end
  long token_line_ = 1;           // line of the current token
  std::size_t token_at_ = 0;      // where it starts in buf_, or 0 if in a chunk before
  std::string token_head_;        // its first bytes from chunks before, as many as shown
  std::size_t token_length_ = 0;  // its length in chunks before
  bool token_nul_ = false;        // word() stopped at a NUL byte in it
};

template <class F>
int reader::cities(int most, F each) {
  using namespace token_bytes;
  if (!by_words) return 0;
  // No test of the bytes left: the guard's NULs after the input stop every
  // scan below and fail it, and no load reaches past them (see `guard`).
  // After a failed read the buffer holds nothing but the guard.
  const char* p = buf_.data() + at_;
  long line = line_;
  const auto skip_space = [&] {
    for (; is_white(*p); ++p) line += *p == '\n';
  };
  // Reads the digits at p, whose first four bytes less '0' are `x`, the
  // first of them 1-9. Mostly there are at most three, which `x` holds with
  // the byte after them. Their count then chooses a branch rather than
  // being added to p, so that the processor, predicting it, goes on to the
  // next token before this one is read: tokens are otherwise read one after
  // the other, each waiting for the end of the one before.
  const auto digits = [&](uint32_t x, uint32_t* v) {
    switch (std::countr_zero(not_digits(x))) {  // 8 * digits + 7
      case 15:
        *v = x & 0xff;
        p += 1;
        return true;
      case 23:
        *v = (x * (10 << 8 | 1)) >> 8 & 0xff;
        p += 2;
        return true;
      case 31:
        *v = digits_value(x << 8);
        p += 3;
        return true;
    }
    std::size_t n;
    if (!leading_digits(load(p) ^ (ones * '0'), &n, v)) return false;  // eight digits or more
    p += n;
    return true;
  };
  // Reads one number. Mostly a token is followed by one space, which was
  // taken with it, so that the first digit is at p; anything else, a sign
  // among it, is the exception. The one space is taken by a branch, for the
  // same reason as above; the white space after the branch keeps the
  // compiler from turning it into an addition. It is written out four times
  // below, so that the values stay in registers, and clang++ would call it
  // unless told to inline it.
  const auto number = [&](int16_t * value) __attribute__((always_inline)) {
    uint32_t x = load<uint32_t>(p) ^ 0x30303030u;  // a digit becomes its value
    uint32_t v;
    if (static_cast<uint8_t>(x - 1) <= 8) [[likely]] {
      if (!digits(x, &v)) return false;
    } else {
      skip_space();
      const bool negative = *p == '-';
      if (negative || *p == '+') ++p;
      x = load<uint32_t>(p) ^ 0x30303030u;
      if (static_cast<uint8_t>(x - 1) > 8 || !digits(x, &v)) return false;
      if (negative) v = 0u - v;
    }
    *value = static_cast<int16_t>(static_cast<uint16_t>(v & 0xffffu));
    if (*p == ' ') [[likely]]
      ++p;
    else
      skip_space();
    return true;
  };
  // Reads one city into these.
  int16_t values[4];
  std::string_view name;
  const auto city = [&] {
    if (!number(&values[0]) || !number(&values[1]) || !number(&values[2]) || values[2] < 0 ||
        !number(&values[3]) || values[3] < 0)
      return false;
    // The word, mostly shorter than eight bytes.
    uint64_t stop = up_to_space(load(p));
    if (stop & 0x80) [[unlikely]] {
      skip_space();
      stop = up_to_space(load(p));
      if (stop & 0x80) return false;  // the end of the input, or a control byte
    }
    const char* const from = p;
    if (stop == 0) [[unlikely]] {
      do {
        p += 8;
        stop = up_to_space(load(p));
      } while (stop == 0);
      if (static_cast<std::size_t>(p - from) >= kept) return false;
    }
    p += std::countr_zero(stop) >> 3;
    // The word ends at white space, not at a NUL or another control byte.
    if (!is_white(*p)) return false;
    name = std::string_view(from, static_cast<std::size_t>(p - from));
    // The white space after the word is taken too, as the next city's first
    // digit mostly follows it.
    line += *p++ == '\n';
    return true;
  };
  int done = 0;
  for (; done < most; ++done) {
    const char* const start = p;
    const long start_line = line;
    if (!city()) {
      p = start;
      line = start_line;
      break;
    }
    each(done, values, name);
  }
  at_ = static_cast<std::size_t>(p - buf_.data());
  line_ = line;
  return done;
}

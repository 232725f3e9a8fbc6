// The token reader of the map data file: numbers and words separated by
// white space (space, tab, LF, VT, FF, CR), read byte by byte with every CR
// dropped and the input ending at the first 0x1A. It reads only as far as it
// is asked to, and knows the line of every token so that it can say where the
// input went wrong.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

class reader {
 public:
  // How many bytes of a word are kept. Every label as long as this is wider
  // than a map holds, so a longer name behaves exactly like its first bytes.
  static constexpr std::size_t kept = 65536;

  // Reads `text`; error messages name it `name`.
  reader(std::string_view text, std::string name);
  // Reads `file` from where it stands, a chunk at a time; does not close it.
  reader(std::FILE* file, std::string name);

  reader(const reader&) = delete;
  reader& operator=(const reader&) = delete;

  // Reads one number: an optional sign, then decimal (1-9...), octal (0...),
  // hexadecimal (0x...) or a lone 0, ending before the first byte that is
  // not a digit of its base. The value is kept modulo 65536, read as signed.
  // On failure fills *err with "NAME:LINE: expected WHAT, found ..." and
  // returns false.
  bool number(std::string_view what, int16_t* value, std::string* err);

  // Reads one word, a run of bytes other than white space, keeping at most
  // its first `kept` bytes in *text. Fails as number() does, and also on a
  // NUL byte, which no text file holds.
  bool word(std::string_view what, std::string* text, std::string* err);

  // Fills *err with "NAME:LINE: expected WHAT, found TOKEN" for the token
  // read last, for a token that reads well but has a value not allowed.
  // Returns false, so that callers can return its result.
  bool refuse(std::string_view what, std::string* err) const;

 private:
  // The next byte, or -1 at the end of the input (or after a read error).
  int peek() {
    if (at_ == buf_.size() && !fill()) return -1;
    return static_cast<unsigned char>(buf_[at_]);
  }
  // Consumes the byte peek() returned, noting it for the token's text.
  void next();
  bool fill();
  void skip_space();
  void start_token();
  // Fills *err for the current token (or the end of the input, or a read
  // error) and returns false; `nul` says the token holds a NUL byte.
  bool fail(std::string_view what, std::string* err, bool nul = false);
  // "NAME:LINE: expected WHAT, found FOUND".
  std::string expected(long line, std::string_view what, std::string_view found) const;

  std::FILE* file_ = nullptr;
  std::string name_;
  std::string buf_;      // input after CR dropping, from the last fill
  std::size_t at_ = 0;   // next byte in buf_
  bool ended_ = false;   // no more input to fill from
  int read_errno_ = 0;   // why reading the file failed, or 0
  long line_ = 1;        // line of the next byte
  int last_ = -1;        // the byte consumed last
  long token_line_ = 1;  // line of the current token
  std::string token_;    // its first bytes, for error messages
  bool token_cut_ = false;
};

// The token reader of the map data file: numbers and words separated by
// white space (space, tab, LF, VT, FF, CR), with every CR dropped and the
// input ending at the first 0x1A. A file is read a chunk at a time into one
// buffer, so that memory stays bounded whatever the file's size. It reads
// only as far as it is asked to, and knows the line of every token so that
// it can say where the input went wrong.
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
  // the last two not negative (character sizes), and a word of at most
  // `kept` bytes ending in white space. *name then points into the buffer
  // and stays valid until the next call. Returns false, having consumed
  // nothing, when any of them is otherwise; number() and word() then read
  // the same tokens, give the same values and say what is wrong. It saves
  // the bookkeeping for messages that reading token by token does.
  bool city_tokens(int16_t values[4], std::string_view* name);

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
  // Consumes bytes while keep(byte) returns true.
  template <class F>
  void skip_while(F keep);
  void skip_space();
  void start_token();
  // The bytes of the current token read so far, and the first of them that
  // a message shows.
  std::size_t token_length() const { return token_length_ + (at_ - token_at_); }
  std::string token_shown() const;
  // Ends number(): *value is v modulo 65536, negated when `negative`.
  bool store(bool negative, uint32_t v, int16_t* value) const;

  std::FILE* file_ = nullptr;
  std::string name_;
  std::string buf_;               // input after CR dropping: the last chunk, or all of a text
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

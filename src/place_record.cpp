/*
 * Writes and reads back the text record of a map's places, and takes the length and hash of file
 * contents that it stores. record_text() and read_record() mirror each other line by line: eight
 * header lines in a fixed order, then one line per place. The reader stops at the first line that
 * differs from what it expects and names it in the error. A change to one of the two needs the
 * same change in the other.
 */
#include "place_record.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <type_traits>

namespace {

constexpr std::string_view heading = "mapgeo places 1";

// The shortest text that reads back as exactly `v`.
std::string number_text(double v) {
  // 32 bytes hold the shortest form of any double. to_chars writes no terminating NUL, so the
  // string is built from the two ends.
  char text[32];
  const auto end = std::to_chars(text, text + sizeof text, v).ptr;
  return std::string(text, end);
}

// A name on one line: its bytes up to a space, '%' and DEL as %XX, the rest
// as they are, so that UTF-8 stays readable.
std::string escaped(std::string_view name) {
  // "New York" becomes "New%20York" and "50%" becomes "50%25". Escaping '%' itself is what makes
  // the text reversible, and escaping the space keeps a name from being split into words.
  std::string out;
  for (char b : name) {
    const auto c = static_cast<unsigned char>(b);
    if (c <= 0x20 || c == '%' || c == 0x7f) {
      char hex[4];
      std::snprintf(hex, sizeof hex, "%%%02X", c);
      out += hex;
    } else {
      out += b;
    }
  }
  return out;
}

// Only capital letters count, as escaped() writes them: "%2F" is read, "%2f" is refused.
int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool unescaped(std::string_view text, std::string* name) {
  name->clear();
  for (std::size_t k = 0; k < text.size(); ++k) {
    const auto c = static_cast<unsigned char>(text[k]);
    if (c <= 0x20 || c == 0x7f) return false;
    if (c != '%') {
      *name += text[k];
      continue;
    }
    // The bounds are tested before each digit, so a '%' cut off at the end of the text is refused
    // and not read past.
    const int hi = k + 1 < text.size() ? hex_digit(text[k + 1]) : -1;
    const int lo = k + 2 < text.size() ? hex_digit(text[k + 2]) : -1;
    if (hi < 0 || lo < 0) return false;
    *name += static_cast<char>(hi * 16 + lo);
    k += 2;
  }
  return true;
}

std::string print_text(const file_print& p) {
  if (!p.present) return "none";
  char hash[17];
  // Padded with zeros to 16 digits, the exact length read_print() demands; the 17th byte is the
  // NUL.
  std::snprintf(hash, sizeof hash, "%016llx", static_cast<unsigned long long>(p.hash));
  return std::to_string(p.bytes) + " " + hash;
}

// Splits off the first word of *line, up to a space or its end.
std::string_view word(std::string_view* line) {
  const std::size_t end = std::min(line->find(' '), line->size());
  const std::string_view w = line->substr(0, end);
  // The space is dropped with the word: "12 34" gives "12" and leaves "34". Without a space the
  // whole line is the word and nothing is left, and min() keeps the cut within the line.
  line->remove_prefix(std::min(end + 1, line->size()));
  return w;
}

template <class T>
bool whole(std::string_view text, T* value, int base = 10) {
  const char* const end = text.data() + text.size();
  std::from_chars_result r;
  if constexpr (std::is_floating_point_v<T>)
    r = std::from_chars(text.data(), end, *value);
  else
    r = std::from_chars(text.data(), end, *value, base);
  // The number must fill the whole text: "12x", an empty text and a value out of range for T all
  // fail.
  return !text.empty() && r.ec == std::errc() && r.ptr == end;
}

bool read_print(std::string_view text, file_print* p) {
  if (text == "none") {
    *p = {};
    return true;
  }
  p->present = true;
  const std::string_view bytes = word(&text);
  return whole(bytes, &p->bytes) && text.size() == 16 && whole(text, &p->hash, 16);
}

}  // namespace

uint64_t content_hash(std::string_view bytes) {
  // The result for empty input. Hashes already recorded match only while both constants and the
  // order of the two steps stay as they are; the product wraps modulo 2^64.
  uint64_t h = 0xcbf29ce484222325u;
  for (char b : bytes) {
    // Through unsigned char, so that bytes from 0x80 up give the same hash whether or not char is
    // signed.
    h ^= static_cast<unsigned char>(b);
    h *= 0x100000001b3u;
  }
  return h;
}

// Empty contents still count as present, with length 0, and so differ from "none".
file_print print_of(std::string_view bytes) { return {true, bytes.size(), content_hash(bytes)}; }

std::string record_text(const place_record& r) {
  std::string out(heading);
  out += "\ncities " + std::to_string(r.places.size());
  out += "\ndat " + print_text(r.dat);
  out += "\nwts " + print_text(r.wts);
  // Both CRS texts are written unescaped and read back as the rest of their line, so they may hold
  // spaces but no line end.
  out += "\nlayer_crs " + (r.layer_crs.empty() ? std::string("none") : r.layer_crs);
  out += "\nmap_crs " + r.map_crs;
  out += "\ngrid " + number_text(r.x0) + " " + number_text(r.y0) + " " + number_text(r.step);
  out += "\ntext " + number_text(r.text_size) + " " + escaped(r.text_family) + "\n";
  for (const recorded_place& p : r.places) {
    out += "place " + number_text(p.x) + " " + number_text(p.y) + " " +
           (p.weight < 0 ? std::string("-") : std::to_string(p.weight)) + " " + escaped(p.name) +
           "\n";
  }
  return out;
}

bool read_record(std::string_view text, const std::string& name, place_record* r,
                 std::string* err) {
  *r = {};
  long line_number = 0;
  const auto fail = [&](const std::string& what) {
    *err = name + ":" + std::to_string(line_number) + ": expected " + what;
    return false;
  };
  // The next line, without its LF; false at the end of the text or at a
  // last line without one.
  std::string_view line;
  const auto next = [&] {
    // Counted before the search, so that an error about a missing line carries that line's own
    // number.
    ++line_number;
    const std::size_t end = text.find('\n');
    if (end == std::string_view::npos) return false;
    line = text.substr(0, end);
    text.remove_prefix(end + 1);
    return true;
  };
  // The next line, which must begin with `key` and a space; *line is then
  // the rest.
  const auto keyed = [&](std::string_view key) {
    return next() && line.size() > key.size() && line.starts_with(key) && line[key.size()] == ' ' &&
           (line.remove_prefix(key.size() + 1), true);
  };
  if (!next() || line != heading) return fail("'" + std::string(heading) + "'");
  std::size_t cities = 0;
  // The limit is checked here, before the count sizes the list of places.
  if (!keyed("cities") || !whole(line, &cities) || cities > 32767)
    return fail("the number of cities, 0 to 32767");
  if (!keyed("dat") || !read_print(line, &r->dat) || !r->dat.present)
    return fail("the length and hash of BASE.dat");
  if (!keyed("wts") || !read_print(line, &r->wts))
    return fail("the length and hash of BASE.wts, or none");
  if (!keyed("layer_crs")) return fail("the layer's CRS");
  if (line != "none") r->layer_crs = line;
  if (!keyed("map_crs")) return fail("the map's CRS");
  r->map_crs = line;
  // Each word() call takes the next number off the line, so the order of these tests is the order
  // of the fields. !(step > 0) also refuses a NaN, which step <= 0 would let through.
  if (!keyed("grid") || !whole(word(&line), &r->x0) || !whole(word(&line), &r->y0) ||
      !whole(line, &r->step) || !(r->step > 0))
    return fail("the grid's origin and step");
  if (!keyed("text") || !whole(word(&line), &r->text_size) || !unescaped(line, &r->text_family))
    return fail("the text's size and font");
  r->places.resize(cities);
  for (recorded_place& p : r->places) {
    if (!keyed("place") || !whole(word(&line), &p.x) || !whole(word(&line), &p.y))
      return fail("a place's x and y");
    const std::string_view weight = word(&line);
    // A '-' is accepted only if the wts line said none, so that line has to be read before the
    // places.
    if (weight == "-" ? r->wts.present : !whole(weight, &p.weight) || p.weight > 1000000000)
      return fail(r->wts.present ? "a place's weight, 0 to 1000000000" : "no weight, '-'");
    if (!unescaped(line, &p.name)) return fail("a place's name");
  }
  ++line_number;
  if (!text.empty()) return fail("the end of the file after " + std::to_string(cities) + " places");
  return true;
}

bool read_whole_file(const std::string& path, std::string* bytes, std::string* err) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    *err = path + ": " + std::strerror(errno);
    return false;
  }
  // Reached only once the file is open: a failed open leaves *bytes as it was, while a failed read
  // can leave part of the file in it.
  bytes->clear();
  char buffer[65536];
  int e = 0;
  while (true) {
    const ssize_t got = read(fd, buffer, sizeof buffer);
    // A read interrupted by a signal is no error and is tried again.
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) e = errno;
    if (got <= 0) break;
    bytes->append(buffer, static_cast<std::size_t>(got));
  }
  // An earlier read error is kept in e, since it says more than a failure of close() after it.
  if (close(fd) != 0 && e == 0) e = errno;
  if (e != 0) {
    *err = path + ": " + std::strerror(e);
    return false;
  }
  return true;
}

#include "mapview/result_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "mapview/name_text.h"
#include "mapview/report.h"

namespace {

// How much of a line an error message shows.
constexpr std::size_t shown = 40;

std::string quoted(std::string_view line) {
  std::string s = "'";
  s += terminal_name(line.substr(0, shown));
  if (line.size() > shown) s += "...";
  return s + "'";
}

// Reads one number exactly as the program writes it from the front of
// `text`: an optional '-', then 0 or a digit 1-9 and at most five more.
bool number(std::string_view* text, int* value) {
  std::string_view t = *text;
  const bool negative = !t.empty() && t[0] == '-';
  if (negative) t.remove_prefix(1);
  if (t.empty() || t[0] < '0' || t[0] > '9') return false;
  std::size_t n = 1;
  if (t[0] != '0') {
    while (n < t.size() && n < 6 && t[n] >= '0' && t[n] <= '9') ++n;
  }
  if (n < t.size() && t[n] >= '0' && t[n] <= '9') return false;
  int v = 0;
  for (std::size_t k = 0; k < n; ++k) v = v * 10 + (t[k] - '0');
  if (negative && v == 0) return false;
  *value = negative ? -v : v;
  text->remove_prefix((negative ? 1 : 0) + n);
  return true;
}

// Reads a whole line "X Y".
bool corner(std::string_view line, int* x, int* y) {
  if (!number(&line, x) || line.empty() || line[0] != ' ') return false;
  line.remove_prefix(1);
  return number(&line, y) && line.empty();
}

}  // namespace

bool read_result(std::string_view text, const std::string& name,
                 const std::vector<std::string>& names, map* m, std::string* err) {
  const int n = m->num > 0 ? m->num : 0;
  for (int i = 0; i < n; ++i) {
    const std::string at = name + ":" + std::to_string(i + 1) + ": ";
    const std::string of = "city " + std::to_string(i + 1);
    if (text.empty()) {
      *err = at + "expected the label corner of " + of + " of " + std::to_string(n) +
             ", found the end of the file";
      return false;
    }
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (end == std::string_view::npos) {
      *err = at + "expected a line end after the label corner of " + of +
             ", found the end of the file";
      return false;
    }
    text.remove_prefix(end + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);

    int x, y;
    if (!corner(line, &x, &y)) {
      *err = at + "expected the label corner of " + of + " as two decimal integers, found " +
             quoted(line);
      return false;
    }
    if (x == -1 && y == -1) continue;
    const city& c = m->fred[static_cast<std::size_t>(i)];
    int code = 1;
    // The four corners of a city are all different, whatever its label's size.
    while (code <= 4 && (position_rect(c, code).x1 != x || position_rect(c, code).y1 != y)) ++code;
    if (code > 4) {
      *err = at + "expected -1 -1 or one of the four label corners of " + city_named(names, i) +
             ", found " + quoted(line);
      return false;
    }
    // Checked against the labels of the lines before, every pair of
    // overlapping labels is caught at the second of its lines.
    const std::string why = refusal(*m, names, i, code);
    if (why != "free") {
      *err = at + "the label of " + city_named(names, i) + " at " + std::string(line) + ": " + why;
      return false;
    }
    m->put(i, code);
  }
  if (!text.empty()) {
    *err = name + ":" + std::to_string(n + 1) + ": expected the end of the file after " +
           std::to_string(n) + " cities, found " + quoted(text.substr(0, text.find('\n')));
    return false;
  }
  return true;
}

bool read_result_file(const std::string& path, const std::vector<std::string>& names, map* m,
                      std::string* err) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) {
    *err = path + ": " + std::strerror(errno);
    return false;
  }
  std::string text;
  char chunk[65536];
  std::size_t got;
  while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0) text.append(chunk, got);
  const bool failed = std::ferror(file) != 0;
  const int saved = errno;
  if (std::fclose(file) != 0 || failed) {
    *err = path + ": " + std::strerror(failed ? saved : errno);
    return false;
  }
  return read_result(text, path, names, m, err);
}

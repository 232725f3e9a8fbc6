#include "mapview/result_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "mapview/name_text.h"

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

// The longest line a valid file holds: "998 998" and CR LF. A valid file of
// N cities is at most N such lines long.
constexpr std::size_t longest_line = 9;

bool read_result(std::string_view text, const std::string& name,
                 const std::vector<std::string>& names, map* m, std::string* err,
                 const result_model& model) {
  const int n = m->num > 0 ? m->num : 0;
  occupancy test(*m, model.hide_unlabelled);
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
    // The last line of a file without a line end after it (cut short, or
    // with CR alone ending lines) is judged on its corner first, up to the
    // first CR, so that the message says what is wrong at the first wrong
    // byte; what follows the corner is judged after the corner is.
    std::string_view after;
    if (end == std::string_view::npos) {
      after = line.substr(std::min(line.find('\r'), line.size()));
      line.remove_suffix(after.size());
    } else {
      text.remove_prefix(end + 1);
      if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    }

    int x, y;
    if (!corner(line, &x, &y)) {
      *err = at + "expected the label corner of " + of + " as two decimal integers, found " +
             quoted(end == std::string_view::npos ? text : line);
      return false;
    }
    const bool unplaced = x == -1 && y == -1;
    const city& c = m->fred[static_cast<std::size_t>(i)];
    int code = 1;
    // The four corners of a city are all different, whatever its label's size.
    while (!unplaced && code <= 4 &&
           (position_rect(c, code).x1 != x || position_rect(c, code).y1 != y))
      ++code;
    if (code > 4) {
      *err = at + "expected -1 -1 or one of the four label corners of " + city_named(names, i) +
             ", found " + quoted(line);
      return false;
    }
    // Checked against the labels of the lines before, every pair of
    // overlapping labels is caught at the second of its lines, and so is,
    // under the hide-unlabelled model, every label over the point of a
    // city labelled on a later line: there as that city's point under it.
    const std::string why = unplaced ? "free" : refusal(test, *m, names, i, code);
    if (why != "free") {
      *err = at + "the label of " + city_named(names, i) + " at " + std::string(line) + ": " + why;
      return false;
    }
    if (end == std::string_view::npos) {
      *err = at + "expected a line end after the label corner of " + of + ", found " +
             (after.empty() ? "the end of the file" : quoted(after));
      return false;
    }
    if (!unplaced) {
      m->put(i, code);
      test.add(i);
    }
  }
  if (!text.empty()) {
    *err = name + ":" + std::to_string(n + 1) + ": expected the end of the file after " +
           std::to_string(n) + " cities, found " + quoted(text.substr(0, text.find('\n')));
    return false;
  }
  return true;
}

bool read_result_file(const std::string& path, const std::vector<std::string>& names, map* m,
                      std::string* err, const result_model& model) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    *err = path + ": " + std::strerror(errno);
    return false;
  }
  // Reading stops past the longest valid file, with room for the message
  // about the first wrong line to show all it shows of it: whatever line
  // the cut falls in is wrong, and longer than its message shows.
  const std::size_t most =
      longest_line * static_cast<std::size_t>(m->num > 0 ? m->num : 0) + 2 * shown;
  std::string text(most, '\0');
  std::size_t got = 0;
  int e = 0;
  while (got < most) {
    const ssize_t r = read(fd, text.data() + got, most - got);
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) e = errno;
    if (r <= 0) break;
    got += static_cast<std::size_t>(r);
  }
  if (close(fd) != 0 && e == 0) e = errno;
  if (e != 0) {
    *err = path + ": " + std::strerror(e);
    return false;
  }
  text.resize(got);
  return read_result(text, path, names, m, err, model);
}

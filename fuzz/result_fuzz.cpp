// Fuzz target: mapview's reader of maps.out. The bytes before the first
// 0x1A are maps.dat (where reading it stops anyway), the bytes after it
// maps.out. For a maps.dat that reads, maps.out must be accepted exactly
// when every line is one that the labelling program writes for its city,
// "-1 -1" or the corner of one of its four positions on the map, ended by
// LF or CR LF, there is one line per city and nothing after them, and the
// labels together are a valid placement. A refusal must be one line that
// names the first wrong line, the one the target finds on its own. The
// same holds when maps.out is read from a file, and under the
// hide-unlabelled model, where a label may cover the point of a city
// left off. Any broken rule aborts, which the fuzzer reports as a crash.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "map.h"
#include "mapview/result_file.h"

namespace {

[[noreturn]] void broken(const char* rule, long line) {
  std::fprintf(stderr, "result_fuzz: %s (line %ld)\n", rule, line);
  std::abort();
}

// The text of position `code` of city c as the labelling program writes
// its corner.
std::string corner_text(const city& c, int code) {
  const rect r = position_rect(c, code);
  return std::to_string(r.x1) + " " + std::to_string(r.y1);
}

bool on_map(const rect& r) { return r.x1 >= 0 && r.y1 >= 0 && r.x2 < limit && r.y2 < limit; }

// Whether the label of city i at position `code` keeps the rules against
// the labels of the cities before it, whose positions `codes` gives (0:
// unplaced): under the plain model as used() finds it free; under the
// hide-unlabelled model pair by pair, on the map, over no other label, over
// no labelled city's point and its own point under no label.
bool clear(const map& m, const std::vector<int>& codes, int i, int code, bool hide) {
  const city& c = m.fred[static_cast<std::size_t>(i)];
  const rect r = position_rect(c, code);
  if (!hide) return m.used(i, r.x1, r.y1, r.x2, r.y2) == 0;
  if (!on_map(r)) return false;
  for (int j = 0; j < i; ++j) {
    const int other = codes[static_cast<std::size_t>(j)];
    if (other == 0) continue;
    const city& o = m.fred[static_cast<std::size_t>(j)];
    const rect q = position_rect(o, other);
    if (overlap(r, q) || covers(r, o.x, o.y) || covers(q, c.x, c.y)) return false;
  }
  return true;
}

// The first line of `out` that is wrong for the map read from `dat`, or 0
// when `out` is a valid result for it; fills codes[i] with the position
// (0: unplaced) that the line of city i gives, up to the first wrong line.
// A label is judged by clear() against the lines before it, so a pair of
// labels that break a rule together is wrong at the second of its lines.
long first_wrong_line(std::string_view dat, std::string_view out, bool hide,
                      std::vector<int>* codes) {
  map m("maps", dat);
  const int n = m.num > 0 ? m.num : 0;
  codes->assign(static_cast<std::size_t>(n), 0);
  std::size_t at = 0;
  for (int i = 0; i < n; ++i) {
    const long line = i + 1;
    const std::size_t end = out.find('\n', at);
    if (end == std::string_view::npos) return line;
    std::string_view text = out.substr(at, end - at);
    if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
    at = end + 1;
    if (text == "-1 -1") continue;
    const city& c = m.fred[static_cast<std::size_t>(i)];
    int code = 1;
    while (code <= 4 && !(on_map(position_rect(c, code)) && text == corner_text(c, code))) ++code;
    if (code > 4) return line;
    if (!clear(m, *codes, i, code, hide)) return line;
    m.put(i, code);
    (*codes)[static_cast<std::size_t>(i)] = code;
  }
  return at < out.size() ? n + 1 : 0;
}

// A refusal: one line of text without control bytes, "NAME:LINE: ...".
void check_refusal(const std::string& err, const std::string& name, long line) {
  const std::string head = name + ":" + std::to_string(line) + ": ";
  if (err.compare(0, head.size(), head) != 0 || err.size() == head.size())
    broken("refusal does not name the first wrong line", line);
  for (char b : err) {
    const auto c = static_cast<unsigned char>(b);
    if (c < 0x20 || c == 0x7f) broken("refusal is not one line of printable text", line);
  }
}

// The map after an accepted result: each label where its line put it, the
// count of them in `count`, and every label clear().
void check_accepted(const map& m, const std::vector<int>& codes, bool hide, std::size_t out_size) {
  int placed = 0;
  for (int i = 0; i < m.num; ++i) {
    const city& c = m.fred[static_cast<std::size_t>(i)];
    const int code = codes[static_cast<std::size_t>(i)];
    if (code == 0) {
      if (c.placed()) broken("label placed that its line left unplaced", i + 1);
      continue;
    }
    ++placed;
    const rect r = position_rect(c, code);
    if (!c.placed() || c.position != code || c.posx != r.x1 || c.posy != r.y1)
      broken("label not where its line put it", i + 1);
    if (!clear(m, codes, i, code, hide)) broken("accepted label is not free", i + 1);
  }
  if (placed != m.count) broken("count is not the number of placed labels", placed);
  // The longest line is "998 998" and CR LF.
  if (out_size > 9 * static_cast<std::size_t>(m.num)) broken("accepted result is too long", 0);
}

// read_result_file() on `out` as a file: the same verdict, for the file's
// path.
void check_file(std::string_view out, const std::vector<std::string>& names, std::string_view dat,
                const result_model& model, long wrong) {
  const int fd = memfd_create("maps.out", MFD_CLOEXEC);
  if (fd < 0) broken("memfd_create failed", 0);
  if (write(fd, out.data(), out.size()) != static_cast<ssize_t>(out.size()))
    broken("writing the file failed", 0);
  const std::string path = "/proc/self/fd/" + std::to_string(fd);
  map m("maps", dat);
  std::string err;
  const bool accepted = read_result_file(path, names, &m, &err, model);
  close(fd);
  if (accepted != (wrong == 0)) broken("the file is judged otherwise than its text", wrong);
  if (!accepted) check_refusal(err, path, wrong);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::size_t mark = input.find('\x1a');
  const std::string_view dat = input.substr(0, mark);
  const std::string_view out =
      mark == std::string_view::npos ? std::string_view() : input.substr(mark + 1);
  for (const bool hide : {false, true}) {
    std::vector<std::string> names;
    map m("maps", dat, &names);
    // Refused maps.dat files are the maps.dat target's.
    if (!m.ok()) return 0;

    result_model model;
    model.hide_unlabelled = hide;
    std::vector<int> codes;
    const long wrong = first_wrong_line(dat, out, hide, &codes);
    std::string err;
    const bool accepted = read_result(out, "maps.out", names, &m, &err, model);
    if (accepted && wrong != 0) broken("accepted a result with a wrong line", wrong);
    if (!accepted && wrong == 0) broken("refused a valid result", 0);
    if (accepted)
      check_accepted(m, codes, hide, out.size());
    else
      check_refusal(err, "maps.out", wrong);
    check_file(out, names, dat, model, wrong);
  }
  return 0;
}

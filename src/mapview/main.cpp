// Shows the result of the labelling program: reads BASE.dat and BASE.out,
// writes the picture BASE.svg and the page BASE.html and prints a report of
// the unplaced labels.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "atomic_file.h"
#include "fatal.h"
#include "map.h"
#include "mapview/description.h"
#include "mapview/name_text.h"
#include "mapview/page.h"
#include "mapview/report.h"
#include "mapview/result_file.h"
#include "mapview/svg.h"

namespace {

constexpr const char* usage =
    "usage: mapview [BASE]\n"
    "Reads BASE.dat and the labels the labelling program wrote to BASE.out,\n"
    "writes the picture BASE.svg and the page BASE.html, to open in a browser,\n"
    "and prints the counts and, for every unplaced label, why each of its four\n"
    "positions is refused. BASE is \"maps\" when not given, so that mapview in\n"
    "the directory of maps.dat and maps.out writes maps.svg and maps.html there.\n";

int fail(const std::string& message) {
  std::fprintf(stderr, "mapview: %s\n", message.c_str());
  return 1;
}

// A message about one of the files begins with its path, which holds
// `base` as given: shown as names are, so that no control byte of it
// reaches the terminal.
std::string about(const std::string& base, const std::string& message) {
  if (message.compare(0, base.size(), base) != 0) return message;
  return terminal_name(base) + message.substr(base.size());
}

}  // namespace

int main(int argc, char** argv) {
  std::string err;
  if (!guard_process("mapview", &err)) return fail(err);
  if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
    if (std::fputs(usage, stdout) < 0 || std::fflush(stdout) != 0)
      return fail(std::string("standard output: ") + std::strerror(errno));
    return 0;
  }
  if (argc > 2 || (argc == 2 && (argv[1][0] == '-' || argv[1][0] == '\0'))) {
    std::fprintf(stderr, "mapview: expected at most one base name; see mapview --help\n");
    return 2;
  }
  const char* base = argc == 2 ? argv[1] : "maps";

  std::vector<std::string> names;
  map themap(base, &names);
  if (!themap.ok()) return fail(about(base, themap.error()));
  if (!read_result_file(std::string(base) + ".out", names, &themap, &err))
    return fail(about(base, err));
  // Both files are made before either is written, so that running out of
  // memory leaves both as they were.
  const description shown = describe(themap, names, base);
  const std::string picture = svg(shown), html = page(shown);
  if (!replace_file(std::string(base) + ".svg", picture, &err) ||
      !replace_file(std::string(base) + ".html", html, &err))
    return fail(about(base, err));

  const std::string text = report(shown);
  if (std::fputs(text.c_str(), stdout) < 0 || std::fflush(stdout) != 0)
    return fail(std::string("standard output: ") + std::strerror(errno));
  return 0;
}

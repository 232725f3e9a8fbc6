// Shows the result of the labelling program: reads BASE.dat and BASE.out,
// writes the picture BASE.svg and prints a report of the unplaced labels.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "atomic_file.h"
#include "fatal.h"
#include "map.h"
#include "mapview/name_text.h"
#include "mapview/report.h"
#include "mapview/result_file.h"
#include "mapview/svg.h"

namespace {

constexpr const char* usage =
    "usage: mapview [BASE]\n"
    "Reads BASE.dat and the labels the labelling program wrote to BASE.out,\n"
    "writes the picture BASE.svg and prints the counts and, for every unplaced\n"
    "label, why each of its four positions is refused. BASE is \"maps\" when\n"
    "not given, so that mapview in the directory of maps.dat and maps.out\n"
    "writes maps.svg there.\n";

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
  if (!read_result_file(std::string(base) + ".out", names, &themap, &err) ||
      !replace_file(std::string(base) + ".svg", svg(themap, names, base), &err))
    return fail(about(base, err));

  const std::string text = report(themap, names, base);
  if (std::fputs(text.c_str(), stdout) < 0 || std::fflush(stdout) != 0)
    return fail(std::string("standard output: ") + std::strerror(errno));
  return 0;
}

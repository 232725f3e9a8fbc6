// Shows the result of the labelling program: reads BASE.dat and BASE.out,
// writes the picture BASE.svg and prints a report of the unplaced labels.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "atomic_file.h"
#include "command_line.h"
#include "fatal.h"
#include "map.h"
#include "mapview/report.h"
#include "mapview/result_file.h"
#include "mapview/svg.h"
#include "terminal_text.h"

namespace {

constexpr const char* usage =
    "usage: mapview [BASE]\n"
    "Reads BASE.dat and the labels the labelling program wrote to BASE.out,\n"
    "writes the picture BASE.svg and prints the counts and, for every unplaced\n"
    "label, why each of its four positions is refused. BASE is \"maps\" when\n"
    "not given, so that mapview in the directory of maps.dat and maps.out\n"
    "writes maps.svg there.\n"
    "\n"
    "  --help, -h   prints this and exits with status 0, whatever else is given\n"
    "  --           ends the options: a BASE after it may begin with '-'\n"
    "\n"
    "Exit status: 0 on success; 1 on an error, said in one line on standard\n"
    "error, with BASE.svg as it was; 2 for a bad command line.\n";

int fail(const std::string& message) {
  std::fprintf(stderr, "mapview: %s\n", message.c_str());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  std::string err;
  if (!guard_process("mapview", &err)) return fail(err);
  command_line given;
  if (!read_command_line(argc, argv, "mapview", {}, &given, &err)) {
    fail(err);
    return usage_status;
  }
  if (given.help) {
    if (std::fputs(usage, stdout) < 0 || std::fflush(stdout) != 0)
      return fail(std::string("standard output: ") + std::strerror(errno));
    return 0;
  }
  const char* base = given.base != nullptr ? given.base : "maps";

  std::vector<std::string> names;
  map themap(base, &names);
  if (!themap.ok()) return fail(with_base_shown(base, themap.error()));
  if (!read_result_file(std::string(base) + ".out", names, &themap, &err) ||
      !replace_file(std::string(base) + ".svg", svg(themap, names, base), &err))
    return fail(with_base_shown(base, err));

  const std::string text = report(themap, names, base);
  if (std::fputs(text.c_str(), stdout) < 0 || std::fflush(stdout) != 0)
    return fail(std::string("standard output: ") + std::strerror(errno));
  return 0;
}

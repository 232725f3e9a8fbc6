// Shows the result of the labelling program: reads BASE.dat and BASE.out,
// writes the picture BASE.svg and the page BASE.html and prints a report of
// the unplaced labels; compared with another result of BASE.dat, also what
// changed.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "atomic_file.h"
#include "command_line.h"
#include "fatal.h"
#include "map.h"
#include "mapview/description.h"
#include "mapview/name_text.h"
#include "mapview/page.h"
#include "mapview/report.h"
#include "mapview/result_file.h"
#include "mapview/svg.h"
#include "terminal_text.h"

namespace {

constexpr const char* usage =
    "usage: mapview [--compare OTHER.out] [--weights FILE] [--hide-unlabelled] [BASE]\n"
    "Reads BASE.dat and the labels the labelling program wrote to BASE.out,\n"
    "writes the picture BASE.svg and the page BASE.html, to open in a browser,\n"
    "and prints the counts and, for every unplaced label, what refuses each of\n"
    "its four positions, or that it is free. BASE is \"maps\" when not given,\n"
    "so that mapview in the directory of maps.dat and maps.out writes maps.svg\n"
    "and maps.html there.\n"
    "\n"
    "  --compare OTHER.out  compares BASE.out with OTHER.out, another result\n"
    "               of BASE.dat (mapopt's, say): the labels BASE.out places\n"
    "               and OTHER.out does not (gained), the reverse (lost) and\n"
    "               those placed elsewhere (moved), counted and listed in the\n"
    "               report and marked in the page; with --weights, also the\n"
    "               weight gained and lost\n"
    "  --weights FILE  each city's weight, as mapopt takes it: one whole number\n"
    "               from 0 to 1000000000 per city, in the order of BASE.dat,\n"
    "               separated by white space; the report and the page give\n"
    "               each city's weight and the share of the total placed\n"
    "  --hide-unlabelled  judges the result under mapopt's model of that name:\n"
    "               a city without a label is left off the map, point and all,\n"
    "               so a label may cover its point, and it may come back only\n"
    "               where no label covers its point; the report and the page\n"
    "               show such a city as left off\n"
    "  --help, -h   prints this and exits with status 0, whatever else is given\n"
    "  --           ends the options: a BASE after it may begin with '-'\n"
    "\n"
    "Exit status: 0 on success; 1 on an error, said in one line on standard\n"
    "error, with BASE.svg and BASE.html as they were; 2 for a bad command line.\n";

// Returns the exit status for an error, so that a caller can report and leave in one statement.
int fail(const std::string& message) {
  std::fprintf(stderr, "mapview: %s\n", message.c_str());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  std::string err;
  if (!guard_process("mapview", &err)) return fail(err);
  const char* other = nullptr;
  const char* weights = nullptr;
  result_model model;
  std::vector<valued_option> options = {
      {"--compare", "the path of another result of BASE.dat",
       [&](const char* value) {
         // Keeps the pointer, not a copy of the text. The result tells whether the value is
         // acceptable: an empty path is not.
         other = value;
         return *value != '\0';
       }},
  };
  // The options are handed the addresses of `model` and `weights`, so both must be declared before
  // this and stay in place until the command line has been read.
  for (valued_option& o : model_options(&model, &weights)) options.push_back(std::move(o));
  command_line given;
  if (!read_command_line(argc, argv, "mapview", options, &given, &err)) {
    // The status that fail() returns is dropped here, because a bad command line exits with
    // usage_status instead of 1.
    fail(err);
    return usage_status;
  }
  // Answered before any data file is opened, so help works in a directory without a map.
  if (given.help) return write_help(usage, &err) ? 0 : fail(err);
  const char* base = given.base != nullptr ? given.base : "maps";

  std::vector<std::string> names;
  map themap(base, &names);
  if (!themap.ok()) return fail(with_base_shown(base, themap.error()));
  // The weights can be read only after the map, since the number of cities tells how many there
  // must be.
  if (!read_model_weights(weights, static_cast<int>(themap.fred.size()), &model, &err))
    return fail(err);
  // The places' own names, where mapgeo import wrote BASE.dat.
  recorded_names(base, &names);
  // By now `names` holds the recorded names wherever recorded_names() accepted the record, so this
  // call, the description and the comparison's reading all get the same ones.
  if (!read_result_file(std::string(base) + ".out", names, &themap, &err, model))
    return fail(with_base_shown(base, err));
  // The description keeps views into `names`, so from here on the vector and its strings must
  // neither change nor go away while `shown` is in use.
  description shown = describe(themap, names, base, model);
  if (other != nullptr) {
    // A map holds one position for each label, so the other result needs a second map read from
    // the same BASE.dat. It can end with this block, because compare_with() copies the positions
    // it needs into `shown`.
    map theirs(base);
    if (!theirs.ok()) return fail(with_base_shown(base, theirs.error()));
    // Read under the same model as BASE.out, so that both results are judged by the same rules.
    // The path is used as given, with no ending added.
    if (!read_result_file(other, names, &theirs, &err, model))
      return fail(with_base_shown(other, err));
    compare_with(&shown, theirs, other);
  }
  // Both files are checked and made before either is written, so that what
  // can be seen to refuse one of them (a name too long, a directory in the
  // way, no permission) or running out of memory leaves both as they were.
  const std::string picture_path = std::string(base) + ".svg";
  const std::string page_path = std::string(base) + ".html";
  // Tests both paths before svg() and page() do their work; the first refusal is the one reported.
  if (!can_replace(picture_path, &err) || !can_replace(page_path, &err))
    return fail(with_base_shown(base, err));
  const std::string picture = svg(shown), html = page(shown);
  if (!replace_file(picture_path, picture, &err) || !replace_file(page_path, html, &err))
    return fail(with_base_shown(base, err));

  const std::string text = report(shown);
  // The flush matters as much as the write: fputs() may only fill the buffer, and a full disk or a
  // closed pipe can show up first when the buffer is emptied.
  if (std::fputs(text.c_str(), stdout) < 0 || std::fflush(stdout) != 0)
    return fail(std::string("standard output: ") + std::strerror(errno));
  return 0;
}

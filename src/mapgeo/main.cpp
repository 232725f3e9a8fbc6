// The geographic face of the labelling programs: `import` turns a layer of
// places into BASE.dat (with BASE.wts and the record BASE.places), and
// `export` turns the labels placed in BASE.out back into a layer in
// geographic coordinates, with its style.
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "command_line.h"
#include "fatal.h"
#include "mapgeo/export.h"
#include "mapgeo/import.h"
#include "terminal_text.h"

namespace {

// The figures in this text are written out by hand: the margin of 50, the size of 10 and the limit
// on weights have to be changed here whenever the code's values change.
constexpr const char* usage =
    "usage: mapgeo import PLACES BASE [OPTION]... | mapgeo export BASE OUT\n"
    "import reads the points of the first layer of PLACES, in any vector format\n"
    "GDAL reads, and writes the map BASE.dat for maps and mapopt, the weights\n"
    "BASE.wts that mapopt reads (with --weight) and BASE.places, the record\n"
    "export needs. The places are selected (--where, --extent, --top), projected\n"
    "(--crs) and fitted onto the map with a margin of 50 units, and each label is\n"
    "made as wide as its name set in a font. Names stay whole: white space in a\n"
    "name becomes U+00A0 in BASE.dat, and export gives the names back as they were.\n"
    "\n"
    "  --name FIELD      the field of the names (default: name)\n"
    "  --weight FIELD    the field of the weights, numbers from 0 to 1000000000\n"
    "  --top N           keeps the N heaviest places (needs --weight)\n"
    "  --where SQL       keeps the places that pass this attribute filter\n"
    "  --crs CRS         the map's CRS, any that PROJ knows (EPSG:3035, a PROJ\n"
    "                    string, WKT); default: the Lambert azimuthal equal-area\n"
    "                    projection centred on the selected places\n"
    "  --extent W S E N  keeps the places in this box, in degrees of longitude\n"
    "                    and latitude; W > E crosses the antimeridian\n"
    "  --char W H        fixed character sizes, in map units: each label covers\n"
    "                    (characters + 1) x W\n"
    "  --font FILE       the font the names are set in (default: DejaVu Sans)\n"
    "  --size H          the text's height, in map units (default: 10)\n"
    "\n"
    "export reads BASE.places, BASE.dat, BASE.wts and BASE.out and writes OUT,\n"
    "in the format its extension names (.geojson or .json, RFC 7946 in longitude\n"
    "and latitude; .gpkg, in the layer's CRS; .csv, in longitude and latitude),\n"
    "and its QGIS style beside it as .qml: a polygon for each label, a point for\n"
    "each unlabelled place, with the fields name, weight, labelled, position and\n"
    "what drawing the labels needs.\n"
    "\n"
    "  --help, -h        prints this and exits with status 0, whatever else is given\n"
    "  --                ends the options: a file name after it may begin with '-'\n"
    "\n"
    "import reports the places it dropped and those that land on the point of\n"
    "another on standard error, one line each, and one line on standard output.\n"
    "\n"
    "Exit status: 0 on success; 1 on an error, said in one line on standard\n"
    "error, with nothing written; 2 for a bad command line.\n";

// Returns the exit status for an error, so that main() can say and return it in one step. The line
// feed is added here, so `message` comes without one.
int fail(const std::string& message) {
  std::fprintf(stderr, "mapgeo: %s\n", message.c_str());
  return 1;
}

// Uses fail() for the line but not its status: a bad command line has a status of its own.
int bad_usage(const std::string& message) {
  fail(message + "; see mapgeo --help");
  return usage_status;
}

// The whole text must be one finite number: "10km" stops at the k and fails, and "inf" and "nan",
// which from_chars() reads, fail at isfinite(). A leading space or plus sign fails too. *v can be
// changed even when the result is false, as "10km" leaves 10 in it.
bool number(const char* text, double* v) {
  const std::string_view t = text;
  const auto r = std::from_chars(t.data(), t.data() + t.size(), *v);
  return !t.empty() && r.ec == std::errc() && r.ptr == t.data() + t.size() && std::isfinite(*v);
}

// Flushes at once, so that a full disk or a closed output is noticed here, while errno still tells
// why, and not after main() has returned.
bool said(const std::string& text) {
  return std::fputs(text.c_str(), stdout) >= 0 && std::fflush(stdout) == 0;
}

}  // namespace

// Settles the verb first, since it decides which options exist, then reads options and operands,
// checks how they go together, and hands the work to import_places() or export_labels(). The one
// line on standard output comes last, after that work has succeeded.
int main(int argc, char** argv) {
  std::string err;
  if (!guard_process("mapgeo", &err)) return fail(err);
  const std::string verb = argc > 1 ? argv[1] : "";
  if (verb == "--help" || verb == "-h") return write_help(usage, &err) ? 0 : fail(err);
  if (verb != "import" && verb != "export") {
    // The help still wins over a missing or unknown verb.
    for (int k = 1; k < argc && std::string_view(argv[k]) != "--"; ++k) {
      // So "mapgeo foo --help" prints the help, while in "mapgeo foo -- --help" the search stops
      // at "--" and the verb is reported.
      if (std::string_view(argv[k]) == "--help" || std::string_view(argv[k]) == "-h")
        return write_help(usage, &err) ? 0 : fail(err);
    }
    return bad_usage(verb.empty()
                         ? "expected import or export"
                         : "expected import or export, found '" + terminal_name(verb) + "'");
  }
  const bool importing = verb == "import";

  import_options o;
  // Needed because font and size have defaults: the values alone cannot show whether --font or
  // --size was given, which --char forbids.
  bool font_given = false, size_given = false;
  // Which value of --extent and of --char comes next.
  int corner = 0, side = 0;
  // Gathers west, south, east and north in this order; they reach `o` together, once the fourth
  // has passed.
  double box[4];
  // Makes the function that stores an option's text and refuses an empty one. It keeps the
  // pointer, so the string in `o` must outlive `options`.
  const auto text = [](std::string* to) {
    return [to](const char* value) {
      *to = value;
      return !to->empty();
    };
  };
  // Stays empty for export, which has no options of its own.
  std::vector<valued_option> options;
  if (importing) {
    options = {
        {"--name", "a field name", text(&o.query.name_field)},
        {"--weight", "a field name", text(&o.query.weight_field)},
        {"--top", "a number of places from 1 to 32767",
         [&](const char* value) {
           double v;
           // Read as a double, so "1e3" is taken as 1000 while "2.5" is refused by floor(). The
           // range is checked before the cast to int.
           if (!number(value, &v) || v < 1 || v > most_places || v != std::floor(v)) return false;
           o.top = static_cast<int>(v);
           return true;
         }},
        {"--where", "an attribute filter", text(&o.query.where)},
        {"--crs", "a CRS", text(&o.crs)},
        {"--extent",
         "WEST SOUTH EAST NORTH in degrees, longitudes from -180 to 180, latitudes from -90 "
         "to 90, SOUTH below NORTH",
         [&](const char* value) {
           // Called once for each value, so the counter tells which corner this is; the remainder
           // lets a second --extent begin again at west.
           const int k = corner++ % 4;
           // Even k are longitudes, up to 180 either way, and odd k latitudes, up to 90. Only
           // south and north are compared: 170 -50 -170 -30 passes and is a box across the
           // antimeridian, whereas equal latitudes are refused.
           if (!number(value, &box[k]) || std::fabs(box[k]) > (k % 2 == 0 ? 180 : 90) ||
               (k == 3 && box[1] >= box[3]))
             return false;
           if (k == 3) {
             o.clipped = true;
             o.west = box[0], o.south = box[1], o.east = box[2], o.north = box[3];
           }
           return true;
         },
         4},
        {"--char", "WIDTH HEIGHT in map units, each above 0 and at most 1000",
         [&](const char* value) {
           // The first value is the width and the second the height. `side` moves on only after a
           // value has passed, and its parity lets a repeated --char start with the width again.
           double v;
           if (!number(value, &v) || v <= 0 || v > 1000) return false;
           (side++ % 2 == 0 ? o.char_width : o.char_height) = v;
           o.fixed = true;
           return true;
         },
         2},
        {"--font", "a font file",
         [&](const char* value) {
           font_given = true;
           return text(&o.font)(value);
         }},
        {"--size", "a height in map units above 0 and at most 1000",
         [&](const char* value) {
           size_given = true;
           // The order matters: o.size is judged only when number() has read all of the text.
           return number(value, &o.size) && o.size > 0 && o.size <= 1000;
         }},
    };
  }
  command_line given;
  // Shifted by one, so that the verb stands where a program's name would and the options follow
  // it.
  if (!read_command_line(argc - 1, argv + 1, "mapgeo", options, &given, &err, {2, "file name"})) {
    fail(err);
    return usage_status;
  }
  // Comes before the operands are counted, so that "mapgeo import --help" works without file
  // names.
  if (given.help) return write_help(usage, &err) ? 0 : fail(err);
  if (given.operands.size() != 2)
    return bad_usage(importing ? "import needs PLACES and BASE" : "export needs BASE and OUT");
  const std::string first = given.operands[0], second = given.operands[1];

  if (importing) {
    // Rules between options wait until all are read, so their order on the command line makes no
    // difference.
    if (o.top > 0 && o.query.weight_field.empty()) return bad_usage("--top needs --weight");
    if (o.fixed && (font_given || size_given))
      return bad_usage("--char gives fixed sizes, without --font or --size");
    import_result result;
    if (!import_places(first, second, o, &result, &err)) return fail(with_base_shown(second, err));
    // Reports go to standard error, which keeps standard output to the summary line alone.
    for (const std::string& line : result.reports)
      std::fprintf(stderr, "mapgeo: %s\n", line.c_str());
    if (!said("mapgeo: " + result.summary + "\n"))
      return fail(std::string("standard output: ") + std::strerror(errno));
    return 0;
  }
  // Has no value until format_of() returns true, and is used only after that.
  layer_format format;
  // Checked before export_labels() is called, so an extension that names no format counts as a bad
  // command line and not as a failed export.
  if (!format_of(second, &format))
    return bad_usage("expected OUT to end in .geojson, .json, .gpkg or .csv, found '" +
                     terminal_name(second) + "'");
  std::string summary;
  if (!export_labels(first, second, format, &summary, &err)) return fail(err);
  if (!said("mapgeo: " + summary + "\n"))
    return fail(std::string("standard output: ") + std::strerror(errno));
  return 0;
}

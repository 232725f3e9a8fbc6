/*
 * Turns the label positions chosen for a map back into geographic features and writes them as a
 * layer with a style beside it. export_labels() drives the work: it loads the record, proves the
 * data files still match it, rebuilds the map, puts the placed labels in, and only then calls
 * labelled_features() for the geometry. The record and the map are joined by index alone, so place
 * i of the record must be city i of the map throughout. Output begins only after every input has
 * been read and the features are built.
 */
#include "mapgeo/export.h"

#include <algorithm>
#include <array>
#include <cctype>

#include "atomic_file.h"
#include "map.h"
#include "mapgeo/projection.h"
#include "mapgeo/style.h"
#include "mapview/description.h"
#include "mapview/result_file.h"
#include "terminal_text.h"

namespace {

// The corner of the text that touches the place for each position 1-4, in
// the words of MapLibre's text-anchor.
constexpr std::array<const char*, 4> anchor_words = {"bottom-right", "top-right", "bottom-left",
                                                     "top-left"};

std::string lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// Where the extension starts, or the path's length when there is none, so that substr() from here
// gives an empty string and a cut up to here keeps the whole path. A dot before the last slash
// belongs to a directory: "a.b/out" gives 7, and style_path() makes "a.b/out.qml" of it.
std::size_t extension_at(const std::string& path) {
  const std::size_t dot = path.rfind('.'), slash = path.rfind('/');
  return dot == std::string::npos || (slash != std::string::npos && dot < slash) ? path.size()
                                                                                 : dot;
}

}  // namespace

// *format is written only on success; on false it keeps its old value.
bool format_of(const std::string& path, layer_format* format) {
  const std::string ext = lower(path.substr(extension_at(path)));
  if (ext == ".geojson" || ext == ".json")
    *format = layer_format::geojson;
  else if (ext == ".gpkg")
    *format = layer_format::gpkg;
  else if (ext == ".csv")
    *format = layer_format::csv;
  else
    return false;
  return true;
}

std::string style_path(const std::string& out) { return out.substr(0, extension_at(out)) + ".qml"; }

bool labelled_features(const place_record& record, const map& m, layer_format format,
                       std::vector<labelled_feature>* out, std::string* err) {
  const std::string layer_crs = record.layer_crs.empty() ? std::string(lon_lat) : record.layer_crs;
  const std::string target = format == layer_format::gpkg ? layer_crs : std::string(lon_lat);
  transformation from_map, from_layer;
  // Two transformations to one target, because the places are recorded in the layer's CRS while
  // the labels exist only in the map's.
  if (!from_map.make(record.map_crs, target, err) || !from_layer.make(layer_crs, target, err))
    return false;
  // The map's point (u, v) in the map's CRS.
  const auto at_x = [&](double u) { return record.x0 + u * record.step; };
  // Subtracted, since v grows downwards on the map while northings grow upwards; import computes v
  // as (y0 - Y) / step.
  const auto at_y = [&](double v) { return record.y0 - v * record.step; };

  const std::size_t n = record.places.size();
  std::vector<double> px(n), py(n);
  for (std::size_t i = 0; i < n; ++i) {
    px[i] = record.places[i].x;
    py[i] = record.places[i].y;
  }
  from_layer.forward(&px, &py);

  out->assign(n, {});
  // Every label's densified ring and its middle, transformed together.
  std::vector<double> rx, ry;
  // Box corners are computed in the map's CRS here and collected in rx and ry, so that a single
  // forward() call serves all labels. An unlabelled place keeps its name, weight and point but
  // adds nothing to them.
  for (std::size_t i = 0; i < n; ++i) {
    const city& c = m.fred[i];
    labelled_feature& f = (*out)[i];
    const recorded_place& p = record.places[i];
    f.name = p.name;
    f.weight = p.weight;
    f.labelled = c.placed();
    f.x = px[i];
    f.y = py[i];
    if (!f.labelled) continue;
    const auto k = static_cast<std::size_t>(c.position - 1);
    f.position = position_words[k];
    f.anchor = anchor_words[k];
    // The recorded size is in map units; times step it is in units of the map's CRS.
    f.text_size = record.text_size * record.step;
    const rect r = position_rect(c, c.position);
    const std::array<std::array<double, 2>, 5> corners = {{{double(r.x1), double(r.y1)},
                                                           {double(r.x2), double(r.y1)},
                                                           {double(r.x2), double(r.y2)},
                                                           {double(r.x1), double(r.y2)},
                                                           {double(r.x1), double(r.y1)}}};
    for (std::size_t e = 0; e < 4; ++e) {
      // s stops short of edge_pieces because the end of an edge is the start of the next. Four
      // edges of 16 pieces give 64 points, and the closing point makes 65.
      for (int s = 0; s < edge_pieces; ++s) {
        const double t = double(s) / edge_pieces;
        f.ring_x.push_back(at_x(corners[e][0] + t * (corners[e + 1][0] - corners[e][0])));
        f.ring_y.push_back(at_y(corners[e][1] + t * (corners[e + 1][1] - corners[e][1])));
      }
    }
    f.ring_x.push_back(f.ring_x.front());
    f.ring_y.push_back(f.ring_y.front());
    rx.insert(rx.end(), f.ring_x.begin(), f.ring_x.end());
    ry.insert(ry.end(), f.ring_y.begin(), f.ring_y.end());
    // The label's middle follows its ring, so a labelled place takes 66 entries in all: 65 of ring
    // and one of middle.
    rx.push_back(at_x((r.x1 + r.x2) / 2.0));
    ry.push_back(at_y((r.y1 + r.y2) / 2.0));
  }
  from_map.forward(&rx, &ry);
  std::size_t at = 0;
  // Reads the entries back in the order they were appended, skipping the same unlabelled places.
  // The first label has its ring at 0 to 64 and its middle at 65; the second starts at 66.
  for (labelled_feature& f : *out) {
    if (!f.labelled) continue;
    std::copy_n(rx.begin() + static_cast<std::ptrdiff_t>(at), f.ring_x.size(), f.ring_x.begin());
    std::copy_n(ry.begin() + static_cast<std::ptrdiff_t>(at), f.ring_y.size(), f.ring_y.begin());
    at += f.ring_x.size();
    f.label_x = rx[at];
    f.label_y = ry[at];
    ++at;
  }
  return true;
}

bool export_labels(const std::string& base, const std::string& out, layer_format format,
                   std::string* summary, std::string* err) {
  const std::string record_path = base + ".places", dat_path = base + ".dat",
                    wts_path = base + ".wts", result_path = base + ".out";
  const auto shown = [&](const std::string& message) { return with_base_shown(base, message); };
  // Holds the record's text first, and BASE.dat's once unchanged() has accepted that file.
  std::string text;
  if (!read_whole_file(record_path, &text, err)) {
    *err = shown(*err) + "; export takes a BASE that mapgeo import wrote";
    return false;
  }
  place_record record;
  if (!read_record(text, record_path, &record, err)) {
    *err = shown(*err);
    return false;
  }
  const auto unchanged = [&](const std::string& path, const file_print& recorded) {
    std::string bytes;
    if (!read_whole_file(path, &bytes, err)) return false;
    const file_print now = print_of(bytes);
    if (now.bytes == recorded.bytes && now.hash == recorded.hash) {
      // Keeps the very bytes that were compared, so the map is parsed from them and not from a
      // second reading of the file.
      if (path == dat_path) text = std::move(bytes);
      return true;
    }
    *err = path + ": not the file that mapgeo import wrote with " + record_path;
    return false;
  };
  if (!unchanged(dat_path, record.dat) ||
      (record.wts.present && !unchanged(wts_path, record.wts))) {
    *err = shown(*err);
    return false;
  }
  std::vector<std::string> names;
  // The map keeps the pointer from base.c_str() without copying, which holds because base outlives
  // m.
  map m(base.c_str(), text, &names);
  if (!m.ok() || m.fred.size() != record.places.size()) {
    *err = shown(m.ok() ? dat_path + ": not the file that mapgeo import wrote" : m.error());
    return false;
  }
  // BASE.dat carries names in the form one_word() gave them; the record has them as the layer did.
  // The size comparison above keeps the index within record.places.
  for (std::size_t i = 0; i < names.size(); ++i) names[i] = record.places[i].name;
  // Judged by the looser of the two models, under which every result of
  // maps or mapopt is valid: a label may cover the point of a city left off.
  result_model loosest;
  loosest.hide_unlabelled = true;
  if (!read_result_file(result_path, names, &m, err, loosest)) {
    *err = shown(*err);
    return false;
  }

  std::vector<labelled_feature> features;
  if (!labelled_features(record, m, format, &features, err)) return false;
  const std::string qml = qgis_style(record.text_family), qml_path = style_path(out);
  std::string bytes;
  // The chain stops at its first failure, so both paths are checked and the layer's bytes are
  // complete before either file is replaced.
  if (!can_replace(out, err) || !can_replace(qml_path, err) ||
      !write_layer(format, record.layer_crs, features, qml, &bytes, err) ||
      !replace_file(out, bytes, err) || !replace_file(qml_path, qml, err)) {
    *err = with_base_shown(out, *err);
    return false;
  }
  const auto labelled =
      std::count_if(features.begin(), features.end(), [](const auto& f) { return f.labelled; });
  *summary = std::to_string(features.size()) + " places, " + std::to_string(labelled) +
             " labelled, into " + terminal_name(out) + ", their style into " +
             terminal_name(qml_path);
  return true;
}

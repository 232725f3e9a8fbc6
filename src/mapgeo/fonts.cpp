/*
 * Measures names by shaping them with HarfBuzz over a face that FreeType loads. open() must
 * succeed before width() is called, as width() uses the main face without testing for it. The
 * fallback is optional, and is consulted only when the main font lacks a glyph.
 */
#include "mapgeo/fonts.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include <hb-ft.h>
#include <hb.h>
#include <sys/stat.h>

#include "terminal_text.h"

// Owns one font's three handles; copying is deleted because two owners would release them twice.
struct name_measure::face {
  FT_Library library = nullptr;
  FT_Face ft = nullptr;
  hb_font_t* font = nullptr;
  double units_per_em = 1;
  face() = default;
  face(const face&) = delete;
  face& operator=(const face&) = delete;
  // Released in reverse order of creation, as each handle rests on the one before. The null tests
  // cover an open() that stopped halfway.
  ~face() {
    if (font != nullptr) hb_font_destroy(font);
    if (ft != nullptr) FT_Done_Face(ft);
    if (library != nullptr) FT_Done_FreeType(library);
  }

  // Opens `path`; false, with *err, when FreeType cannot.
  bool open(const std::string& path, std::string* err) {
    const auto fail = [&](const char* why) {
      *err = terminal_name(path) + ": " + why;
      return false;
    };
    if (FT_Init_FreeType(&library) != 0) return fail("FreeType cannot start");
    struct stat st;
    if (stat(path.c_str(), &st) != 0) return fail("No such file or directory");
    // An em of zero units is refused because advance() divides by it.
    if (FT_New_Face(library, path.c_str(), 0, &ft) != 0 || ft->units_per_EM == 0)
      return fail("not a font FreeType reads");
    // HarfBuzz's own metrics at the font's design units: unhinted advances,
    // the same at every size.
    hb_face_t* hb_face = hb_ft_face_create_referenced(ft);
    // The font holds its own reference to hb_face, so ours can be dropped at once.
    font = hb_font_create(hb_face);
    hb_face_destroy(hb_face);
    units_per_em = ft->units_per_EM;
    // With the scale equal to the em, advances come out in design units: a total of 1024 in a font
    // of 2048 units per em is 0.5 em.
    hb_font_set_scale(font, ft->units_per_EM, ft->units_per_EM);
    return true;
  }

  // The advance of `name` in ems; *complete is false when a glyph is missing.
  double advance(std::string_view name, bool* complete) const {
    hb_buffer_t* buffer = hb_buffer_create();
    hb_buffer_add_utf8(buffer, name.data(), static_cast<int>(name.size()), 0,
                       static_cast<int>(name.size()));
    hb_buffer_guess_segment_properties(buffer);
    hb_shape(font, buffer, nullptr, 0);
    unsigned n = 0;
    const hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buffer, &n);
    const hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(buffer, &n);
    long total = 0;
    *complete = true;
    for (unsigned k = 0; k < n; ++k) {
      total += pos[k].x_advance;
      // After shaping, codepoint holds a glyph index, and index 0 is the glyph for missing
      // characters.
      if (info[k].codepoint == 0) *complete = false;
    }
    hb_buffer_destroy(buffer);
    return static_cast<double>(total) / units_per_em;
  }
};

name_measure::name_measure() = default;
name_measure::~name_measure() = default;

bool name_measure::open(const std::string& font, const std::string& fallback, std::string* err) {
  main_ = std::make_unique<face>();
  if (!main_->open(font, err)) return false;
  family_ = main_->ft->family_name != nullptr ? main_->ft->family_name : "";
  // Drops the fallback of an earlier open(), so that it cannot linger when this call has none.
  fallback_.reset();
  struct stat st;
  if (!fallback.empty() && stat(fallback.c_str(), &st) == 0) {
    fallback_ = std::make_unique<face>();
    if (!fallback_->open(fallback, err)) return false;
  }
  return true;
}

double name_measure::width(std::string_view name, bool* fell_back) const {
  bool complete = true;
  const double w = main_->advance(name, &complete);
  *fell_back = false;
  if (complete || fallback_ == nullptr) return w;
  bool has_all = true;
  const double other = fallback_->advance(name, &has_all);
  // When neither font has every character, the main font's width stands, missing glyphs included,
  // and *fell_back stays false.
  if (!has_all) return w;
  *fell_back = true;
  return other;
}

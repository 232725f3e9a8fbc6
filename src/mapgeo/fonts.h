// HarfBuzz and FreeType behind one face: how wide a name is, set in a font.
// Nothing else of mapgeo includes their headers.
#pragma once

#include <memory>
#include <string>
#include <string_view>

// The fonts Debian ships that mapgeo measures in when told no other: DejaVu
// Sans, and Droid Sans Fallback for what DejaVu Sans lacks (CJK).
inline constexpr const char* default_font = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
inline constexpr const char* fallback_font =
    "/usr/share/fonts/truetype/droid/DroidSansFallbackFull.ttf";

class name_measure {
 public:
  name_measure();
  ~name_measure();
  name_measure(const name_measure&) = delete;
  name_measure& operator=(const name_measure&) = delete;

  // Opens the font file `font`, and `fallback` when it exists (empty: none).
  // False, with *err "FILE: reason", when `font` or an existing `fallback`
  // is no font FreeType reads.
  bool open(const std::string& font, const std::string& fallback, std::string* err);

  // The family name of the font, as a style names it.
  const std::string& family() const { return family_; }

  // The advance width of `name` (UTF-8) shaped in the font, in ems. A name
  // with a character the font lacks is measured whole in the fallback font,
  // when there is one that has them all; *fell_back then says so.
  double width(std::string_view name, bool* fell_back) const;

 private:
  struct face;
  std::unique_ptr<face> main_, fallback_;
  std::string family_;
};

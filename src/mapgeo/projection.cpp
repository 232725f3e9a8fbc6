/*
 * Converts arrays of coordinates between two CRSs with PROJ, and writes CRS definitions as WKT. A
 * transformation is built by make(), which must have returned true before forward() or inverse()
 * is called. Each context keeps PROJ's last message, from which the error lines are made. A point
 * that PROJ cannot convert is no error: it comes back with both coordinates HUGE_VAL.
 */
#include "mapgeo/projection.h"

#include <proj.h>

#include <cmath>
#include <cstdio>

#include "terminal_text.h"

namespace {

// A PROJ context whose messages are kept, not printed: the last one goes
// into the line of an error.
struct context {
  PJ_CONTEXT* c = proj_context_create();
  std::string said;
  context() {
    // PROJ keeps `this` for the callback, so a context must stay at its address; that is why it
    // cannot be copied.
    proj_log_func(c, this, [](void* self, int, const char* message) {
      static_cast<context*>(self)->said = message != nullptr ? message : "";
    });
  }
  context(const context&) = delete;
  context& operator=(const context&) = delete;
  ~context() { proj_context_destroy(c); }
};

struct object {
  PJ* p;
  explicit object(PJ* pj) : p(pj) {}
  object(const object&) = delete;
  object& operator=(const object&) = delete;
  ~object() {
    if (p != nullptr) proj_destroy(p);
  }
};

// PROJ's last message, after ": ", without the name of the function that
// said it; nothing when it said none.
std::string proj_says(const context& ctx) {
  // Cuts at the first ": ", so "proj_create: unknown name" gives ": unknown name"; a message
  // without one stays whole.
  std::string m = ctx.said;
  if (const std::size_t colon = m.find(": "); colon != std::string::npos) m = m.substr(colon + 2);
  return m.empty() ? m : ": " + terminal_name(m);
}

// The CRS that `definition` names, or nullptr with *err filled.
PJ* make_crs(context& ctx, const std::string& definition, std::string* err) {
  // An earlier message would otherwise be given as the reason for this failure.
  ctx.said.clear();
  PJ* crs = proj_create(ctx.c, definition.c_str());
  // proj_create() also accepts operations such as pipelines, which are no CRS and are turned away.
  // The caller owns what is returned.
  if (crs != nullptr && proj_is_crs(crs)) return crs;
  if (crs != nullptr) proj_destroy(crs);
  *err = "PROJ knows no CRS '" + terminal_name(definition.substr(0, 200)) + "'" + proj_says(ctx);
  return nullptr;
}

}  // namespace

bool crs_wkt(const std::string& definition, std::string* wkt, std::string* err) {
  context ctx;
  // Declared after `ctx` so that it is destroyed before the context it was made in.
  object crs(make_crs(ctx, definition, err));
  if (crs.p == nullptr) return false;
  const char* const options[] = {"MULTILINE=NO", nullptr};
  // The text belongs to the PJ object, so it is copied before `crs` goes.
  const char* text = proj_as_wkt(ctx.c, crs.p, PJ_WKT2_2019, options);
  if (text == nullptr) {
    *err = "PROJ cannot write the CRS '" + terminal_name(definition.substr(0, 200)) + "' as WKT";
    return false;
  }
  *wkt = text;
  return true;
}

// Takes longitude first but prints latitude first. "+type=crs" makes PROJ read the string as a CRS
// and not as an operation, which make_crs() would refuse.
std::string azimuthal_crs(double lon, double lat) {
  char text[160];
  std::snprintf(text, sizeof text,
                "+proj=laea +lat_0=%.6f +lon_0=%.6f +x_0=0 +y_0=0 +datum=WGS84 +units=m +no_defs "
                "+type=crs",
                lat, lon);
  return text;
}

// The destructor's body runs before the members go, so p is destroyed while its context still
// exists.
struct transformation::handles {
  context ctx;
  PJ* p = nullptr;
  ~handles() {
    if (p != nullptr) proj_destroy(p);
  }
};

// Defaulted here, after `handles` is defined, because deleting it needs the complete type.
transformation::transformation() = default;
transformation::~transformation() = default;
transformation::transformation(transformation&&) noexcept = default;
transformation& transformation::operator=(transformation&&) noexcept = default;

// Drops any earlier transformation at once, so a failure leaves none to use: h_->p is then null.
bool transformation::make(const std::string& from, const std::string& to, std::string* err) {
  h_ = std::make_unique<handles>();
  PJ_CONTEXT* c = h_->ctx.c;
  object source(make_crs(h_->ctx, from, err));
  if (source.p == nullptr) return false;
  object target(make_crs(h_->ctx, to, err));
  if (target.p == nullptr) return false;
  object raw(proj_create_crs_to_crs_from_pj(c, source.p, target.p, nullptr, nullptr));
  if (raw.p == nullptr) {
    *err = "PROJ cannot transform between the layer's CRS and the map's" + proj_says(h_->ctx);
    return false;
  }
  // Longitude first, whatever order the CRS's definition gives its axes.
  h_->p = proj_normalize_for_visualization(c, raw.p);
  if (h_->p == nullptr) {
    *err = "PROJ cannot put longitude first" + proj_says(h_->ctx);
    return false;
  }
  return true;
}

namespace {

// Converts in place, as many points as the shorter vector has; height and time are not given.
void run(PJ* p, PJ_DIRECTION direction, std::vector<double>* x, std::vector<double>* y) {
  const std::size_t n = std::min(x->size(), y->size());
  if (n == 0) return;
  proj_trans_generic(p, direction, x->data(), sizeof(double), n, y->data(), sizeof(double), n,
                     nullptr, 0, 0, nullptr, 0, 0);
  for (std::size_t k = 0; k < n; ++k) {
    // One bad coordinate spoils both, so a caller can test either of them alone.
    if (!std::isfinite((*x)[k]) || !std::isfinite((*y)[k])) (*x)[k] = (*y)[k] = HUGE_VAL;
  }
}

}  // namespace

void transformation::forward(std::vector<double>* x, std::vector<double>* y) const {
  run(h_->p, PJ_FWD, x, y);
}

void transformation::inverse(std::vector<double>* x, std::vector<double>* y) const {
  run(h_->p, PJ_INV, x, y);
}

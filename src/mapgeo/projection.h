// PROJ behind one face: coordinate reference systems by any definition PROJ
// reads, and transformations between two of them, always longitude (or
// easting) first. Nothing else of mapgeo includes a PROJ header.
#pragma once

#include <memory>
#include <string>
#include <vector>

// Longitude and latitude on WGS 84, longitude first.
inline constexpr const char* lon_lat = "OGC:CRS84";

// The WKT (WKT2, one line) of the CRS that `definition` names: "EPSG:3035",
// a PROJ string, WKT, PROJJSON. False, with *err saying why, when PROJ knows
// no such CRS.
bool crs_wkt(const std::string& definition, std::string* wkt, std::string* err);

// The PROJ string of the Lambert azimuthal equal-area projection on WGS 84
// centred on (lon, lat), in metres.
std::string azimuthal_crs(double lon, double lat);

class transformation {
 public:
  transformation();
  ~transformation();
  transformation(transformation&&) noexcept;
  transformation& operator=(transformation&&) noexcept;

  // Makes the transformation from the CRS `from` to the CRS `to` (any
  // definitions PROJ reads). False, with *err, when it cannot be made.
  bool make(const std::string& from, const std::string& to, std::string* err);

  // Transforms the points (x[k], y[k]) in place, forwards or back. A point
  // that cannot be transformed becomes infinite in both coordinates.
  void forward(std::vector<double>* x, std::vector<double>* y) const;
  void inverse(std::vector<double>* x, std::vector<double>* y) const;

 private:
  struct handles;
  std::unique_ptr<handles> h_;
};

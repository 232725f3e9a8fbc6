// Writes the plain 0-1 model of BASE.dat (bench/plain_model.h) to OUT and
// prints one line: the cities, the variables, the rows and the labels'
// area over the map's.
// Usage: mapopt_model BASE OUT
#include <cstdio>
#include <string>

#include "atomic_file.h"
#include "map.h"
#include "plain_model.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: mapopt_model BASE OUT\n");
    return 1;
  }
  const map m(argv[1]);
  if (!m.ok()) {
    std::fprintf(stderr, "mapopt_model: %s\n", m.error().c_str());
    return 1;
  }
  const plain_model model = build_plain_model(m);
  std::string err;
  if (!replace_file(argv[2], model.matrix(), &err)) {
    std::fprintf(stderr, "mapopt_model: %s\n", err.c_str());
    return 1;
  }
  std::printf("%zu %zu %zu %.2f\n", m.fred.size(), model.variables.size(), model.rows(),
              model.fill);
  return 0;
}

// Writes the plain 0-1 model of BASE.dat (bench/plain_model.h) to OUT and
// prints one line: the cities, the variables, the rows and the labels'
// area over the map's. --weights and --hide-unlabelled take the model
// that mapopt takes with the same options.
// Usage: mapopt_model [--weights FILE] [--hide-unlabelled] BASE OUT
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "atomic_file.h"
#include "map.h"
#include "plain_model.h"
#include "weights.h"

int main(int argc, char** argv) {
  const char* weights = nullptr;
  bool hide_unlabelled = false;
  int arg = 1;
  for (; arg < argc && argv[arg][0] == '-'; ++arg) {
    if (std::strcmp(argv[arg], "--weights") == 0 && arg + 1 < argc) {
      weights = argv[++arg];
    } else if (std::strcmp(argv[arg], "--hide-unlabelled") == 0) {
      hide_unlabelled = true;
    } else {
      break;
    }
  }
  if (argc - arg != 2) {
    std::fprintf(stderr, "usage: mapopt_model [--weights FILE] [--hide-unlabelled] BASE OUT\n");
    return 1;
  }
  const map m(argv[arg]);
  if (!m.ok()) {
    std::fprintf(stderr, "mapopt_model: %s\n", m.error().c_str());
    return 1;
  }
  std::string err;
  std::vector<std::int64_t> weight;
  if (weights != nullptr &&
      !read_weights_file(weights, static_cast<int>(m.fred.size()), &weight, &err)) {
    std::fprintf(stderr, "mapopt_model: %s\n", err.c_str());
    return 1;
  }
  const plain_model model = build_plain_model(m, weight, hide_unlabelled);
  if (!replace_file(argv[arg + 1], model.matrix(), &err)) {
    std::fprintf(stderr, "mapopt_model: %s\n", err.c_str());
    return 1;
  }
  std::printf("%zu %zu %zu %.2f\n", m.fred.size(), model.variables.size(), model.rows(),
              model.fill);
  return 0;
}

// Writes the measuring inputs of inputs.h as DIR/NAME.dat: empty, tiny,
// crowded and mid.
//
//   bench_inputs DIR
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "inputs.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: bench_inputs DIR\n");
    return 1;
  }
  for (const inputs::named& in : inputs::all) {
    const std::string path = std::string(argv[1]) + "/" + in.name + ".dat", text = in.make();
    std::FILE* f = std::fopen(path.c_str(), "wb");
    bool ok = f != nullptr && std::fwrite(text.data(), 1, text.size(), f) == text.size();
    if (f != nullptr && std::fclose(f) != 0) ok = false;
    if (!ok) {
      std::fprintf(stderr, "bench_inputs: %s: %s\n", path.c_str(), std::strerror(errno));
      return 1;
    }
  }
  return 0;
}

// The least a run of maps can cost: start, read all of maps.dat with
// read(2), and replace maps.out by SIZE bytes through the very code maps
// replaces it with. bench/measure times maps against it.
//
//   maps_floor SIZE
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "atomic_file.h"

namespace {

int fail(const std::string& message) {
  std::fprintf(stderr, "maps_floor: %s\n", message.c_str());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  std::size_t size = 0;
  const char* end = argc == 2 ? argv[1] + std::strlen(argv[1]) : nullptr;
  if (argc != 2 || std::from_chars(argv[1], end, size).ptr != end || end == argv[1])
    return fail("usage: maps_floor SIZE");

  const int fd = open("maps.dat", O_RDONLY);
  if (fd < 0) return fail(std::string("maps.dat: ") + std::strerror(errno));
  std::vector<char> chunk(65536);
  for (;;) {
    const ssize_t n = read(fd, chunk.data(), chunk.size());
    if (n == 0) break;
    if (n < 0 && errno != EINTR) return fail(std::string("maps.dat: ") + std::strerror(errno));
  }
  if (close(fd) != 0) return fail(std::string("maps.dat: ") + std::strerror(errno));

  // Lines shaped like a result's, so that the file is as maps would write it.
  std::string data;
  data.reserve(size);
  while (data.size() < size) data += "-1 -1\r\n";
  data.resize(size);
  std::string err;
  if (!replace_file("maps.out", data, &err)) return fail(err);
  return 0;
}

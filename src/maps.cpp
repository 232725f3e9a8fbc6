// The labelling program: reads maps.dat, places the labels and writes
// maps.out. Takes no arguments.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "fatal.h"
#include "map.h"

namespace {

// The base name of the data files.
constexpr const char* base = "maps";

// Writes `text` to standard output at once, so that the banner shows before
// the work starts. Returns false with errno set when it cannot.
bool say(const char* text) { return std::fputs(text, stdout) >= 0 && std::fflush(stdout) == 0; }

int fail(const std::string& message) {
  std::fprintf(stderr, "maps: %s\n", message.c_str());
  return 1;
}

}  // namespace

int main() {
  std::string err;
  if (!guard_process("maps", &err)) return fail(err);
  // Standard output failing is not a reason to lose the results; it is
  // reported once they are safe.
  bool said = say("\nStart Tavrel's Map Labelling\n\n");
  int said_errno = said ? 0 : errno;

  map themap(base);
  if (!themap.ok()) return fail(themap.error());

  themap.count = 0;
  for (int k = 0; k < passes; ++k) themap.run();

  if (said && !say("\n\n")) {
    said = false;
    said_errno = errno;
  }

  if (!themap.write(&err)) return fail(err);
  if (!said) {
    end_if_reader_gone(said_errno);
    return fail(std::string("standard output: ") + std::strerror(said_errno));
  }
  return 0;
}

/*
 * Both entry points wrap their input in a reader and pass it to read_all(), which takes one token
 * per city and then checks that nothing follows. The first fault ends the reading.
 */
#include "weights.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "reader.h"
#include "terminal_text.h"

namespace {

bool read_all(reader& in, int cities, std::vector<std::int64_t>* out, std::string* err) {
  const int n = cities > 0 ? cities : 0;
  // Sized up front, so after a failure *out holds the weights read so far and zeros for the rest.
  out->assign(static_cast<std::size_t>(n), 0);
  std::string token;
  const auto what = [&](int i) {
    return "the weight of city " + std::to_string(i + 1) + " of " + std::to_string(n) +
           ", a whole number from 0 to " + std::to_string(most_weight);
  };
  for (int i = 0; i < n; ++i) {
    if (!in.word(&token)) return in.fail(what(i), err);
    std::int64_t v = 0;
    bool digits = !token.empty();
    for (char c : token) {
      digits = digits && c >= '0' && c <= '9';
      if (!digits) break;
      v = v * 10 + (c - '0');
      // Checked at each digit so that v cannot overflow: at most 1000000000 before a step, it is
      // at most 10000000009 after.
      if (v > most_weight) break;
    }
    if (!digits || v > most_weight) return in.refuse(what(i), err);
    (*out)[static_cast<std::size_t>(i)] = v;
  }
  const std::string end = "the end of the file after " + std::to_string(n) + " weights";
  if (in.word(&token)) return in.refuse(end, err);
  return in.ended() || in.fail(end, err);
}

}  // namespace

bool read_weights(std::string_view text, const std::string& name, int cities,
                  std::vector<std::int64_t>* out, std::string* err) {
  reader in(text, name);
  return read_all(in, cities, out, err);
}

bool read_weights_file(const std::string& path, int cities, std::vector<std::int64_t>* out,
                       std::string* err) {
  const std::string shown = terminal_name(path);
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) {
    *err = shown + ": " + std::strerror(errno);
    return false;
  }
  reader in(file, shown);
  bool ok = read_all(in, cities, out, err);
  // fclose() stands first so that the file is closed even after a failed read, whose message in
  // *err is then kept.
  if (std::fclose(file) != 0 && ok) {
    *err = shown + ": " + std::strerror(errno);
    ok = false;
  }
  return ok;
}

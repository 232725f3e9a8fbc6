// Small helpers for tests that run programs: a fresh directory, a command's
// exit status, a file's bytes.
#pragma once

#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace shell {

// A new, empty directory under the test's temporary directory.
inline std::string fresh_dir() {
  std::string dir = ::testing::TempDir() + "shell.XXXXXX";
  return mkdtemp(dir.data()) != nullptr ? dir : std::string();
}

// `s` quoted for /bin/sh.
inline std::string quote(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

// The exit status of `command` run by /bin/sh, or -1 when it did not exit.
inline int run(const std::string& command) {
  const int status = std::system(command.c_str());
  return status != -1 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Whether `tool` is on the PATH.
inline bool have(const std::string& tool) {
  return run("command -v " + quote(tool) + " >/dev/null 2>&1") == 0;
}

inline std::string read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

inline bool write(const std::string& path, const std::string& data) {
  std::ofstream out(path, std::ios::binary);
  out << data;
  return static_cast<bool>(out.flush());
}

}  // namespace shell

#include "mapopt/progress_line.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <string_view>

#include "fatal.h"

namespace {

// The width the line keeps within when the terminal does not say its own.
constexpr int unknown_columns = 40;

// The terminal's width, asked afresh each time since it may change.
int columns() {
  winsize w{};
  if (ioctl(STDERR_FILENO, TIOCGWINSZ, &w) == 0 && w.ws_col > 0) return w.ws_col;
  return unknown_columns;
}

}  // namespace

progress_line::progress_line(clock_type::time_point start)
    : on(isatty(STDERR_FILENO) == 1), began(start) {}

void progress_line::show(const progress& p) {
  if (!on) return;
  const auto now = clock_type::now();
  if (drawn && now - last < std::chrono::milliseconds(100)) return;
  last = now;
  drawn = true;
  char placed[48], bound[48], time[32];
  const auto weight = static_cast<long long>(p.weight), most = static_cast<long long>(p.bound);
  if (p.weighted) {
    std::snprintf(placed, sizeof placed, " weight %lld", weight);
  } else {
    std::snprintf(placed, sizeof placed, " %lld placed", weight);
  }
  std::snprintf(bound, sizeof bound, ", at most %lld", most);
  std::snprintf(time, sizeof time, ", %.1f s", std::chrono::duration<double>(now - began).count());
  // As many of the parts as fit, in order, leaving the last column free.
  const std::string_view parts[] = {"mapopt:", placed, bound, time};
  const std::size_t room = static_cast<std::size_t>(columns() - 1);
  std::string text;
  for (const std::string_view part : parts) {
    if (text.size() + part.size() > room) break;
    text += part;
  }
  show_status_line(text);
}

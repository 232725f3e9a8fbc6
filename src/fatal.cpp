#include "fatal.h"

#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "atomic_file.h"

namespace {

// "NAME: out of memory\n", prepared while memory is there.
char out_of_memory_line[128];
std::size_t out_of_memory_size = 0;

// Whether a status line is on the terminal. Set before the line is
// written and cleared after it is wiped, so that a handler that comes in
// between wipes it once more rather than leave part of it.
volatile sig_atomic_t status_shown = 0;

// Whether SIGPIPE was ignored when the program started.
bool pipe_signal_ignored = false;
constexpr char wipe[] = "\r\033[K";

// Writes all of `data` to standard error; what cannot be written is lost,
// as there is nowhere to say so. Async-signal-safe.
void to_stderr(const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = write(STDERR_FILENO, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    data += n;
    size -= static_cast<std::size_t>(n);
  }
}

// clear_status_line() for the handlers: leaves errno as it was.
void wipe_status_line() {
  if (!status_shown) return;
  const int saved = errno;
  to_stderr(wipe, sizeof wipe - 1);
  status_shown = 0;
  errno = saved;
}

// Ends the program without returning to the allocation, running no
// destructors and flushing no streams, since those might allocate.
void out_of_memory() {
  remove_pending_temp();
  wipe_status_line();
  to_stderr(out_of_memory_line, out_of_memory_size);
  _exit(1);
}

void stop(int sig) {
  remove_pending_temp();
  wipe_status_line();
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  sigaction(sig, &dfl, nullptr);
  // The signal is blocked while its handler runs: let it through at once.
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, sig);
  sigprocmask(SIG_UNBLOCK, &set, nullptr);
  raise(sig);
  _exit(128 + sig);
}

// Sets the disposition of `sig`. A handler goes only where the signal is not
// ignored already, as under nohup or for a background job of a script.
bool set_action(int sig, void (*handler)(int), std::string* err) {
  struct sigaction now {};
  bool ok = sigaction(sig, nullptr, &now) == 0;
  if (ok && (handler == SIG_IGN || now.sa_handler != SIG_IGN)) {
    struct sigaction act {};
    act.sa_handler = handler;
    sigemptyset(&act.sa_mask);
    for (int s : stop_signals) sigaddset(&act.sa_mask, s);
    act.sa_flags = SA_RESTART;
    ok = sigaction(sig, &act, nullptr) == 0;
  }
  if (!ok) *err = std::string("sigaction: ") + std::strerror(errno);
  return ok;
}

}  // namespace

bool guard_process(const char* name, std::string* err) {
  std::snprintf(out_of_memory_line, sizeof out_of_memory_line, "%s: out of memory\n", name);
  out_of_memory_size = std::strlen(out_of_memory_line);
  std::set_new_handler(out_of_memory);
  struct sigaction pipe_action {};
  if (sigaction(SIGPIPE, nullptr, &pipe_action) != 0) {
    *err = std::string("sigaction: ") + std::strerror(errno);
    return false;
  }
  pipe_signal_ignored = pipe_action.sa_handler == SIG_IGN;
  for (int s : {SIGPIPE, SIGXFSZ}) {
    if (!set_action(s, SIG_IGN, err)) return false;
  }
  for (int s : stop_signals) {
    if (!set_action(s, stop, err)) return false;
  }
  return true;
}

void end_if_reader_gone(int error) {
  if (error != EPIPE || pipe_signal_ignored) return;
  wipe_status_line();
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGPIPE);
  if (sigaction(SIGPIPE, &dfl, nullptr) != 0 || sigprocmask(SIG_UNBLOCK, &set, nullptr) != 0)
    return;
  raise(SIGPIPE);
  _exit(128 + SIGPIPE);
}

void show_status_line(std::string_view text) {
  status_shown = 1;
  // Built by appending, as "\r" + text would set off g++ 12's false
  // -Wrestrict alarm at -O3.
  std::string line = "\r";
  line += text;
  line += "\033[K";
  to_stderr(line.data(), line.size());
}

void clear_status_line() { wipe_status_line(); }

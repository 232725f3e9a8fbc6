/*
 * Runs programs under controlled conditions and captures how they end, with helpers for scratch
 * directories, whole files, terminal output and PNG pixels. `run_program` sets up the pipes or a
 * pseudo-terminal and forks; the child applies the redirections, signals, limits and system call
 * filter before it executes the program. Meanwhile the parent collects both streams with `drain`
 * and only then reaps the child. Failures in the parent throw, while those in the child can only
 * show as exit status 127.
 */
#include "support.h"

#include <fcntl.h>
#include <linux/audit.h>
#include <linux/capability.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstddef>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#ifdef MAPVIEW_PNG
#include <png.h>
#endif

scratch::scratch() {
  // `mkdtemp` replaces the six X's in place, so the template has to be a writable string;
  // afterwards it holds the real path.
  std::string templ = (std::filesystem::temp_directory_path() / "maps-test-XXXXXX").string();
  if (mkdtemp(templ.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path = templ;
}

scratch::~scratch() {
  // With an error code, `remove_all` reports a failed removal without throwing, which a destructor
  // must not do.
  std::error_code ec;
  std::filesystem::remove_all(path, ec);
}

std::vector<std::string> scratch::entries() const {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(path)) {
    names.push_back(e.path().filename().string());
  }
  // Directory iteration has no defined order, so tests could not compare the list without this.
  std::sort(names.begin(), names.end());
  return names;
}

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void write_file(const std::string& path, const std::string& data) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << data;
  // Small writes may sit in the stream's buffer until now. The destructor would drop an error such
  // as a full disk silently, hence the explicit flush.
  if (!out.flush()) throw std::runtime_error("cannot write " + path);
}

namespace {

// Reads both pipes to their ends, whichever the program writes first;
// kills `pid` when it runs past `timeout_ms` (0: no limit) and says so, and
// sends it the stop signal that `options` asks for.
bool drain(int out_fd, int err_fd, std::string* out, std::string* err, pid_t pid,
           const run_options& options) {
  const int timeout_ms = options.timeout_ms;
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  bool timed_out = false, stopped = false;
  pollfd fds[2] = {{out_fd, POLLIN, 0}, {err_fd, POLLIN, 0}};
  std::string* into[2] = {out, err};
  int open_fds = 2;
  while (open_fds > 0) {
    // -1 lets `poll` wait without limit, which is right when there is no timeout or the program
    // has already been killed.
    int wait_ms = -1;
    if (timeout_ms > 0 && !timed_out) {
      wait_ms = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                     end - std::chrono::steady_clock::now())
                                     .count());
      if (wait_ms <= 0) {
        // The child is reaped only after this function returns, so `pid` still refers to it here
        // even if it has just ended. The loop then goes on, to collect what was written before the
        // kill and to see the streams end.
        kill(pid, SIGKILL);
        timed_out = true;
        wait_ms = -1;
      }
    }
    const int ready = poll(fds, 2, wait_ms);
    if (ready < 0) {
      if (errno == EINTR) continue;
      throw std::runtime_error("poll failed");
    }
    for (int i = 0; i < 2; ++i) {
      // Any event counts, not just POLLIN: a closed pipe with nothing left in it may report only
      // POLLHUP, and the read below is what turns that into an end. After a timeout no event is
      // set and both entries are skipped.
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      char buf[4096];
      const ssize_t n = read(fds[i].fd, buf, sizeof buf);
      if (n > 0) {
        into[i]->append(buf, static_cast<std::size_t>(n));
      } else if (n == 0 || errno != EINTR) {
        // A terminal whose other side is closed reads as an error (EIO).
        close(fds[i].fd);
        // `poll` ignores negative descriptors, so the other stream can go on alone.
        fds[i].fd = -1;
        --open_fds;
      }
    }
    // Checked after each round against all of standard error so far, so text that arrives split
    // over several reads is still recognised. `stopped` keeps the signal from being sent twice.
    if (options.stop_when && !stopped && options.stop_when(*err)) {
      kill(pid, options.stop_signal);
      stopped = true;
    }
  }
  return timed_out;
}

// Called in the child only. Soft and hard limit are set alike, so an unprivileged program cannot
// raise its limit again. `_exit` avoids running the exit handlers and flushing the buffers copied
// from the test process.
void limit(int resource, long value) {
  if (value < 0) return;
  const rlimit r{static_cast<rlim_t>(value), static_cast<rlim_t>(value)};
  if (setrlimit(resource, &r) != 0) _exit(127);
}

// Takes from this process, and so from the program it executes, the
// capabilities that let root pass permission bits and ownership. A program
// executed as root gets its bounding set, so that is where they must go.
void bind_by_permissions() {
  if (geteuid() != 0) return;
  for (int cap : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH, CAP_FOWNER}) {
    if (prctl(PR_CAPBSET_DROP, cap, 0, 0, 0) != 0) _exit(127);
  }
}

#if defined(__x86_64__)
constexpr unsigned this_arch = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
constexpr unsigned this_arch = AUDIT_ARCH_AARCH64;
#else
// No known architecture: `install_failure` then refuses, and `can_fail_calls` returns false.
constexpr unsigned this_arch = 0;
#endif

// Makes the call `f` fail from now on, in this process and what it executes.
bool install_failure(const failing_call& f) {
  if (this_arch == 0) return false;
  const auto at = [](std::size_t offset) { return static_cast<unsigned>(offset); };
  // Each argument takes 8 bytes, and the array starts at offset 16 of `seccomp_data`, so argument
  // 1 is read at 16 + 8 = 24.
  const unsigned arg_low = at(offsetof(seccomp_data, args)) + 8 * static_cast<unsigned>(f.arg);
  // In each pair of jump and return, a match skips one instruction, the "allow", and a mismatch
  // falls into it. The architecture is compared before the call number because the same number
  // means different calls on different architectures.
  std::vector<sock_filter> code = {
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, at(offsetof(seccomp_data, arch))),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, this_arch, 1, 0),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, at(offsetof(seccomp_data, nr))),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, static_cast<unsigned>(f.call), 1, 0),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
  };
  if (f.arg >= 0) {
    // The low half of a 64-bit argument comes first on these machines.
    code.push_back(BPF_STMT(BPF_LD | BPF_W | BPF_ABS, arg_low));
    // With mask 3 and value 1, for example, an argument of 0x241 gives 0x241 & 3 = 1 and the call
    // fails, whereas 0x240 gives 0 and is let through.
    code.push_back(BPF_STMT(BPF_ALU | BPF_AND | BPF_K, f.mask));
    code.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, f.value, 1, 0));
    code.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
  }
  // Reached only when every test above matched. The kernel then skips the call and returns this
  // errno.
  code.push_back(BPF_STMT(BPF_RET | BPF_K,
                          SECCOMP_RET_ERRNO | (static_cast<unsigned>(f.error) & SECCOMP_RET_DATA)));
  const sock_fprog prog{static_cast<unsigned short>(code.size()), code.data()};
  // Without privileges the kernel accepts a filter only once no-new-privileges is set, so the
  // order matters. Neither step can be undone.
  return prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
         prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &prog) == 0;
}

// A new pseudo-terminal `columns` wide: fds[0] its master side, fds[1] the
// terminal that a program writes to.
void open_terminal(int columns, int fds[2]) {
  fds[0] = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  // The terminal side cannot be opened until it has been unlocked, so this precedes the `open`
  // below.
  if (fds[0] < 0 || grantpt(fds[0]) != 0 || unlockpt(fds[0]) != 0)
    throw std::runtime_error("no pseudo-terminal");
  fds[1] = open(ptsname(fds[0]), O_RDWR | O_NOCTTY | O_CLOEXEC);
  winsize size{};
  size.ws_row = 24;
  size.ws_col = static_cast<unsigned short>(columns);
  if (fds[1] < 0 || ioctl(fds[1], TIOCSWINSZ, &size) != 0)
    throw std::runtime_error("cannot set up the pseudo-terminal");
}

}  // namespace

bool can_fail_calls() {
  // A filter stays for the life of a process, so it is tried in a child that exits at once and the
  // test process keeps its calls.
  const pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) _exit(install_failure({.call = 0, .error = EIO}) ? 0 : 1);
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) throw std::runtime_error("waitpid failed");
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

outcome run_program(const std::string& exe, const std::vector<std::string>& args,
                    const std::string& dir, const run_options& options) {
  // Built before the fork, so the child need not allocate for it. The pointers borrow from `exe`
  // and `args`, which outlive the call; `execvp` does not modify the strings, hence the casts.
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(exe.c_str()));
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);

  int out[2], err[2];
  if (pipe(out) != 0) throw std::runtime_error("pipe failed");
  if (options.terminal_columns >= 0) {
    // Fills `err` like a pipe, reading side first, so everything below treats both the same.
    open_terminal(options.terminal_columns, err);
  } else if (pipe(err) != 0) {
    throw std::runtime_error("pipe failed");
  }
  const pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    const int in = open("/dev/null", O_RDONLY);
    // The copies made by `dup2` stay open across the exec even where the original is
    // close-on-exec, as the pseudo-terminal is. Because of the `chdir`, a relative `exe`
    // containing a slash is looked up from `dir`.
    if (in < 0 || dup2(in, 0) < 0 || dup2(out[1], 1) < 0 || dup2(err[1], 2) < 0 ||
        chdir(dir.c_str()) != 0)
      _exit(127);
    for (int fd : {in, out[0], out[1], err[0], err[1]}) close(fd);
    if (options.output_closed) {
      // Replaces standard output by a pipe nobody can read, so a write raises SIGPIPE or fails
      // with EPIPE. The parent's own pipe loses its last writer in the child and simply ends
      // empty.
      int unread[2];
      if (pipe(unread) != 0 || dup2(unread[1], 1) < 0) _exit(127);
      close(unread[0]);
      close(unread[1]);
    }
    // As a shell leaves them: the test runner may have ignored some.
    for (int s : {SIGPIPE, SIGXFSZ, SIGINT, SIGTERM, SIGHUP}) std::signal(s, SIG_DFL);
    // Must follow the reset above. An ignored signal stays ignored across the exec, whereas a
    // handler would not survive it.
    if (options.pipe_signal_ignored) std::signal(SIGPIPE, SIG_IGN);
    limit(RLIMIT_FSIZE, options.file_size_limit);
    limit(RLIMIT_NOFILE, options.open_files_limit);
    limit(RLIMIT_AS, options.address_space_limit);
    limit(RLIMIT_STACK, options.stack_limit);
    if (options.bound_by_permissions) bind_by_permissions();
    // Comes after the other settings so that the filter cannot make them fail. It does apply to
    // `close_range` and the exec below: failing either of those calls ends the run with 127 before
    // the program starts.
    if (options.fails.call >= 0 && !install_failure(options.fails)) _exit(127);
    // The program sees standard input, output and error and nothing else of
    // this process or of whatever ran it.
    if (close_range(3, ~0u, 0) != 0) _exit(127);
    execvp(exe.c_str(), argv.data());
    // Reached only when the exec failed, for example because `exe` does not exist.
    _exit(127);
  }
  // While the parent held a writing end, the streams would never end and `drain` would not return.
  close(out[1]);
  close(err[1]);
  outcome o;
  // Reading comes before waiting: a program that fills a pipe blocks until someone reads it, and
  // `waitpid` would then wait forever.
  o.timed_out = drain(out[0], err[0], &o.out, &o.err, pid, options);
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) throw std::runtime_error("waitpid failed");
  if (WIFEXITED(status)) o.status = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) o.signal = WTERMSIG(status);
  return o;
}

bool on_path(const std::string& tool) {
  scratch here;
  // `command` is built into the shell, so a shell has to run it. The tool's name arrives as $0
  // instead of being pasted into the script, and so needs no quoting.
  return run_program("sh", {"-c", "command -v \"$0\"", tool}, here.path).status == 0;
}

std::vector<std::string> screen(const std::string& bytes, int columns) {
  std::vector<std::string> rows(1);
  std::size_t row = 0, column = 0;
  const auto width = static_cast<std::size_t>(columns);
  for (std::size_t k = 0; k < bytes.size(); ++k) {
    const char c = bytes[k];
    if (c == '\r') {
      column = 0;
    } else if (c == '\n') {
      column = 0;
      if (++row == rows.size()) rows.emplace_back();
    } else if (c == '\033' && k + 1 < bytes.size() && bytes[k + 1] == '[') {
      // Looks for the final byte of the sequence, 0x40 to 0x7e, past any parameters. Only a bare K
      // acts: after "ab\rc" the row is "cb" with the cursor in column 1, and erasing leaves "c".
      std::size_t end = k + 2;
      while (end < bytes.size() && !(bytes[end] >= 0x40 && bytes[end] <= 0x7e)) ++end;
      if (end < bytes.size() && bytes[end] == 'K' && end == k + 2)
        rows[row].resize(std::min(rows[row].size(), column));
      // The loop's own increment steps over the final byte. An unfinished sequence leaves `k` at
      // the end of the text and so ends the loop.
      k = end;
    } else {
      // A character past the last column goes to the start of the next row.
      if (column == width) {
        // The wrap waits for the next character: at width 3, "abc\n" fills one row and adds no
        // empty one, while "abcd" gives "abc" and "d".
        column = 0;
        if (++row == rows.size()) rows.emplace_back();
      }
      if (rows[row].size() <= column) rows[row].resize(column + 1, ' ');
      rows[row][column++] = c;
    }
  }
  // For a row of spaces the search yields npos, and npos + 1 wraps to 0, so the whole row is
  // erased.
  for (std::string& r : rows) r.erase(r.find_last_not_of(' ') + 1);
  while (!rows.empty() && rows.back().empty()) rows.pop_back();
  return rows;
}

bool png_pixels(const std::string& png, std::string* rgb) {
#ifdef MAPVIEW_PNG
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, png.data(), png.size())) return false;
  // Chosen between the two read calls, this makes libpng convert whatever the file holds to three
  // bytes per pixel. `PNG_IMAGE_SIZE` depends on it, so the buffer is sized afterwards.
  image.format = PNG_FORMAT_RGB;
  rgb->assign(PNG_IMAGE_SIZE(image), '\0');
  return png_image_finish_read(&image, nullptr, rgb->data(), 0, nullptr) != 0;
#else
  (void)png;
  (void)rgb;
  return false;
#endif
}

std::size_t pixels_near(const std::string& rgb, unsigned colour, int tolerance) {
  std::size_t n = 0;
  // The bound skips an incomplete pixel at the end and holds for an empty string too.
  for (std::size_t k = 0; k + 2 < rgb.size(); k += 3) {
    bool near = true;
    for (std::size_t c = 0; c < 3; ++c) {
      // The shifts are 16, 8 and 0, so 0xFF8000 gives 255, 128 and 0.
      const int want = static_cast<int>((colour >> (16 - 8 * c)) & 0xff);
      // Without the cast a byte of 0xff would count as -1 where `char` is signed, and bright
      // pixels would never match.
      near = near && std::abs(static_cast<unsigned char>(rgb[k + c]) - want) <= tolerance;
    }
    n += near ? 1 : 0;
  }
  return n;
}

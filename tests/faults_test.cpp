// The programs when replacing their result goes wrong: each step made to
// fail for real, the programs stopped or killed while they write, memory
// running out, and result files that are links or not files at all.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "support.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define UNDER_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define UNDER_ASAN 1
#endif

namespace {

namespace fs = std::filesystem;

// A program that replaces a result file.
struct program {
  const char* exe;
  const char* name;    // as its messages begin
  const char* result;  // the file it replaces
  // A second file it replaces once the result is in place, or nullptr.
  const char* then = nullptr;
};
const program maps_program{MAPS_EXE, "maps", "maps.out"};
const program mapview_program{MAPVIEW_EXE, "mapview", "maps.svg", "maps.html"};
#ifdef MAPOPT_EXE
const program mapopt_program{MAPOPT_EXE, "mapopt", "maps.out"};
#endif

// Every entry under `dir` by its relative path: a file's contents, "/" for
// a directory, "-> TARGET" for a symbolic link, "special" for anything else.
// Links are not followed.
std::map<std::string, std::string> snapshot(const scratch& dir) {
  std::map<std::string, std::string> all;
  for (const auto& e : fs::recursive_directory_iterator(dir.path)) {
    const std::string name = e.path().lexically_relative(dir.path).string();
    if (e.is_symlink())
      all[name] = "-> " + fs::read_symlink(e.path()).string();
    else if (e.is_directory())
      all[name] = "/";
    else if (e.is_regular_file())
      all[name] = read_file(e.path().string());
    else
      all[name] = "special";
  }
  return all;
}

// A map whose result is 20 lines.
std::string twenty_cities() {
  std::string dat = "20\n";
  for (int i = 0; i < 20; ++i) dat += std::to_string(100 + 40 * i) + " 500 4 12 Mill\n";
  return dat;
}

const std::string old_result = "an old result\r\nto keep\r\n";
const std::string old_picture = "an old picture\n";
const std::string old_page = "an old page\n";

// What the program writes for the twenty cities, from a run in a directory
// of its own.
std::string fresh_result(const program& p) {
  scratch dir;
  write_file(dir.at("maps.dat"), twenty_cities());
  if (&p == &mapview_program) {
    EXPECT_EQ(0, run_program(MAPS_EXE, {}, dir.path).status);
  }
  EXPECT_EQ(0, run_program(p.exe, {}, dir.path).status);
  return read_file(dir.at(p.result));
}

// What mapview writes as its page for the twenty cities.
std::string fresh_page() {
  scratch dir;
  write_file(dir.at("maps.dat"), twenty_cities());
  EXPECT_EQ(0, run_program(MAPS_EXE, {}, dir.path).status);
  EXPECT_EQ(0, run_program(MAPVIEW_EXE, {}, dir.path).status);
  return read_file(dir.at("maps.html"));
}

// The twenty cities and an old result for `p` to replace: maps.out for
// maps and mapopt; for mapview the maps.out it reads, an old maps.svg and
// an old maps.html.
void put_twenty(const scratch& dir, const program& p) {
  write_file(dir.at("maps.dat"), twenty_cities());
  if (&p != &mapview_program) {
    write_file(dir.at("maps.out"), old_result);
  } else {
    write_file(dir.at("maps.out"), fresh_result(maps_program));
    write_file(dir.at("maps.svg"), old_picture);
    write_file(dir.at("maps.html"), old_page);
  }
}

// Makes the file `name` in `d` a symbolic link to `to`.
void link_as(const scratch& d, const char* name, const std::string& to) {
  fs::remove(d.at(name));
  fs::create_symlink(to, d.at(name));
}

// The file descriptor of the directory a replacement flushes: opened before
// the temporary file, after standard input, output and error, the only
// files a program run by run_program() starts with.
constexpr unsigned directory_fd = 3;

// Makes maps.out a directory with a file in it.
void maps_out_a_directory(const scratch& d) {
  fs::remove(d.at("maps.out"));
  fs::create_directory(d.at("maps.out"));
  write_file(d.at("maps.out/keep"), "kept\n");
}

// One step of a replacement made to fail.
struct failure {
  const char* id;  // the case's name in the test's
  const program* p;
  const char* fault;
  std::function<void(const scratch&)> prepare;
  run_options options;
  std::string err;
  bool replaced;  // whether the result file holds the new result after all
  bool needs_root;
  std::vector<std::string> args = {};  // the program's command line
  int ends_by = 0;                     // the signal that ends the program, 0 for exit status 1
};

// Prints the case's fault in the test's messages.
void PrintTo(const failure& f, std::ostream* out) { *out << f.p->name << ": " << f.fault; }

const failing_call directory_open{
    .call = SYS_openat, .arg = 2, .mask = O_DIRECTORY, .value = O_DIRECTORY, .error = EIO};
const failing_call directory_sync{
    .call = SYS_fsync, .arg = 0, .mask = ~0u, .value = directory_fd, .error = EIO};

// A BASE whose BASE.svg has 255 bytes, the most a name may have, and whose
// BASE.html would have one byte more; and the twenty cities and an old
// picture under it.
const std::string longest_base(251, 'b');
void put_twenty_as_longest_base(const scratch& d) {
  write_file(d.at(longest_base + ".dat"), twenty_cities());
  write_file(d.at(longest_base + ".out"), fresh_result(maps_program));
  write_file(d.at(longest_base + ".svg"), old_picture);
}
std::string page_name_too_long() {
  std::string message = "mapview: ";
  message += longest_base;
  return message + ".html: File name too long\n";
}

const failure failures[] = {
    {"maps_temporary_file_not_created",
     &maps_program,
     "the temporary file cannot be created",
     [](const scratch& d) { chmod(d.path.c_str(), 0555); },
     {.bound_by_permissions = true},
     "maps: maps.out: Permission denied\n",
     false,
     false},
    // SIGXFSZ at its default, as every shell leaves it.
    {"maps_first_write_past_size_limit",
     &maps_program,
     "the first write passes the file-size limit",
     nullptr,
     {.file_size_limit = 0},
     "maps: maps.out: File too large\n",
     false,
     false},
    {"maps_later_write_past_size_limit",
     &maps_program,
     "a write fails part way",
     nullptr,
     {.file_size_limit = 64},
     "maps: maps.out: File too large\n",
     false,
     false},
    {"maps_result_a_directory",
     &maps_program,
     "the rename fails: maps.out is a directory with a file in it",
     maps_out_a_directory,
     {},
     "maps: maps.out: Is a directory\n",
     false,
     false},
    // In a directory with the sticky bit only the owner of a file or of the
    // directory may replace the file.
    {"maps_rename_not_permitted",
     &maps_program,
     "the rename fails: maps.out belongs to another user in a sticky directory",
     [](const scratch& d) {
       chmod(d.path.c_str(), 01777);
       if (chown(d.path.c_str(), 12345, 12345) != 0 ||
           chown(d.at("maps.out").c_str(), 12345, 12345) != 0)
         FAIL() << "chown failed";
     },
     {.bound_by_permissions = true},
     "maps: maps.out: Operation not permitted\n",
     false,
     true},
    {"maps_directory_not_opened",
     &maps_program,
     "the directory cannot be opened to be flushed",
     nullptr,
     {.fails = directory_open},
     "maps: maps.out: Input/output error\n",
     false,
     false},
    {"maps_directory_not_flushed",
     &maps_program,
     "flushing the directory after the rename fails",
     nullptr,
     {.fails = directory_sync},
     "maps: maps.out: Input/output error\n",
     true,
     false},
    // A reader of standard output that stops early ends the program by
    // SIGPIPE, as it ends the standard tools, once the result is written;
    // where SIGPIPE was ignored from the start, it is a failure like any.
    {"maps_output_closed",
     &maps_program,
     "standard output is a pipe closed early",
     nullptr,
     {.output_closed = true},
     "",
     true,
     false,
     {},
     SIGPIPE},
    {"maps_output_closed_pipe_signal_ignored",
     &maps_program,
     "standard output is a pipe closed early, and SIGPIPE ignored",
     nullptr,
     {.output_closed = true, .pipe_signal_ignored = true},
     "maps: standard output: Broken pipe\n",
     true,
     false},
    {"mapview_first_write_past_size_limit",
     &mapview_program,
     "the first write passes the file-size limit",
     nullptr,
     {.file_size_limit = 0},
     "mapview: maps.svg: File too large\n",
     false,
     false},
    {"mapview_directory_not_flushed",
     &mapview_program,
     "flushing the directory after the rename fails",
     nullptr,
     {.fails = directory_sync},
     "mapview: maps.svg: Input/output error\n",
     true,
     false},
    // What can be seen to refuse the page refuses the picture too.
    {"mapview_page_name_too_long",
     &mapview_program,
     "BASE.html is a byte longer than a name may be",
     put_twenty_as_longest_base,
     {},
     page_name_too_long(),
     false,
     false,
     {longest_base}},
    // The picture of twenty cities takes a few kB, the page, which holds
    // its script, more than 20: only what writing shows stops the page
    // once the picture is in place.
    {"mapview_page_past_size_limit",
     &mapview_program,
     "the page passes the file-size limit, the picture does not",
     nullptr,
     {.file_size_limit = 16384},
     "mapview: maps.html: File too large\n",
     true,
     false},
    {"mapview_output_closed",
     &mapview_program,
     "standard output is a pipe closed early",
     nullptr,
     {.output_closed = true},
     "",
     true,
     false,
     {},
     SIGPIPE},
    {"mapview_help_output_closed",
     &mapview_program,
     "the help's standard output is a pipe closed early",
     nullptr,
     {.output_closed = true},
     "",
     false,
     false,
     {"--help"},
     SIGPIPE},
    // Read without a bound, this would grow without end.
    {"mapview_input_endless",
     &mapview_program,
     "maps.out is endless",
     [](const scratch& d) { link_as(d, "maps.out", "/dev/zero"); },
     {.timeout_ms = 5000},
     "mapview: maps.out:1: expected the label corner of city 1 as two decimal integers, "
     "found '\\x00\\x00\\x00\\x00\\x00\\x00\\x00\\x00\\x00\\x00\\x00\\x00\\x00\\x00\\x00\\x00"
     "\\x00\\x00\\x00\\x00\\x00\\x00\\x00\\x00\\x00\\x00\\x00\\x00\\x00\\x00\\x00\\x00\\x00\\x00"
     "\\x00\\x00\\x00\\x00\\x00\\x00...'\n",
     false,
     false},
#ifdef MAPOPT_EXE
    // What can be seen before solving is found out before: on a terminal
    // no progress line comes before the message.
    {"mapopt_result_a_directory",
     &mapopt_program,
     "maps.out is a directory with a file in it",
     maps_out_a_directory,
     {.terminal_columns = 80},
     "mapopt: maps.out: Is a directory\r\n",
     false,
     false},
    {"mapopt_result_a_link_to_a_directory",
     &mapopt_program,
     "maps.out is a link to a directory",
     [](const scratch& d) {
       fs::create_directory(d.at("sub"));
       link_as(d, "maps.out", "sub");
     },
     {.terminal_columns = 80},
     "mapopt: maps.out: Is a directory\r\n",
     false,
     false},
    {"mapopt_directory_read_only",
     &mapopt_program,
     "the directory is read-only",
     [](const scratch& d) { chmod(d.path.c_str(), 0555); },
     {.bound_by_permissions = true, .terminal_columns = 80},
     "mapopt: maps.out: Permission denied\r\n",
     false,
     false},
    {"mapopt_directory_not_opened",
     &mapopt_program,
     "the directory cannot be opened",
     nullptr,
     {.fails = directory_open, .terminal_columns = 80},
     "mapopt: maps.out: Input/output error\r\n",
     false,
     false},
    {"mapopt_first_write_past_size_limit",
     &mapopt_program,
     "the first write passes the file-size limit",
     nullptr,
     {.file_size_limit = 0},
     "mapopt: maps.out: File too large\n",
     false,
     false},
    {"mapopt_directory_not_flushed",
     &mapopt_program,
     "flushing the directory after the rename fails",
     nullptr,
     {.fails = directory_sync},
     "mapopt: maps.out: Input/output error\n",
     true,
     false},
    {"mapopt_output_closed",
     &mapopt_program,
     "standard output is a pipe closed early",
     nullptr,
     {.output_closed = true},
     "",
     true,
     false,
     {},
     SIGPIPE},
#endif
};

using Failure = testing::TestWithParam<failure>;

TEST_P(Failure, IsReportedAndLeavesOldOrNewResult) {
  const failure& c = GetParam();
  if (c.needs_root && geteuid() != 0) GTEST_SKIP() << "needs root";
  if (c.options.fails.call >= 0 && !can_fail_calls())
    GTEST_SKIP() << "seccomp filters are not available here";
  scratch dir;
  put_twenty(dir, *c.p);
  chmod(dir.path.c_str(), 0755);
  if (c.prepare) c.prepare(dir);
  auto want = snapshot(dir);
  if (c.replaced) want[c.p->result] = fresh_result(*c.p);
  // The second file is written when the first was, and the fault was
  // neither the first's nor its own.
  if (c.p->then != nullptr && c.replaced && c.err.find(c.p->result) == std::string::npos &&
      c.err.find(c.p->then) == std::string::npos)
    want[c.p->then] = fresh_page();

  const outcome o = run_program(c.p->exe, c.args, dir.path, c.options);
  EXPECT_FALSE(o.timed_out);
  if (c.ends_by != 0) {
    EXPECT_EQ(c.ends_by, o.signal) << "status " << o.status;
  } else {
    EXPECT_EQ(1, o.status) << "signal " << o.signal;
  }
  EXPECT_EQ(c.err, o.err);
  // The old result byte for byte or the whole new one, and no temporary
  // file beside it.
  EXPECT_EQ(want, snapshot(dir));
  chmod(dir.path.c_str(), 0700);
}

INSTANTIATE_TEST_SUITE_P(Faults, Failure, testing::ValuesIn(failures),
                         [](const auto& info) { return std::string(info.param.id); });

mode_t mode_of(const std::string& path) {
  struct stat st;
  EXPECT_EQ(0, stat(path.c_str(), &st)) << path;
  return st.st_mode & 07777;
}

// A result file that is a link or has special bits, replaced as it should.
struct followed {
  const char* id;  // the case's name in the test's
  const program* p;
  const char* what;
  std::function<void(const scratch&)> prepare;
  const char* target;  // the file that receives the result
  // Its permission bits after the run, from the umask when 0: the mode of a
  // new file.
  mode_t mode;
  bool needs_root;
};

void PrintTo(const followed& f, std::ostream* out) { *out << f.p->name << ": " << f.what; }

// sub/ holds the files that links lead to.
const followed links[] = {
    {"relative_link", &maps_program, "a relative link to a file in another directory",
     [](const scratch& d) {
       write_file(d.at("sub/result"), "elsewhere\n");
       chmod(d.at("sub/result").c_str(), 0640);
       link_as(d, "maps.out", "sub/result");
     },
     "sub/result", 0640, false},
    {"chain_of_links", &maps_program, "a chain of links, the last one absolute",
     [](const scratch& d) {
       write_file(d.at("sub/result"), "elsewhere\n");
       fs::create_symlink(d.at("sub/result"), d.at("sub/link"));
       link_as(d, "maps.out", "sub/link");
     },
     "sub/result", 0, false},
    {"dangling_link", &maps_program, "a dangling link creates its target",
     [](const scratch& d) { link_as(d, "maps.out", "sub/new"); }, "sub/new", 0, false},
    {"link_to_set_user_id_file", &maps_program, "a link to a set-user-ID file",
     [](const scratch& d) {
       write_file(d.at("sub/program"), "#!/bin/sh\n");
       chmod(d.at("sub/program").c_str(), 04755);
       link_as(d, "maps.out", "sub/program");
     },
     "sub/program", 0755, false},
    {"every_special_bit", &maps_program, "a file with every special bit",
     [](const scratch& d) { chmod(d.at("maps.out").c_str(), 07775); }, "maps.out", 0775, false},
    {"mapview_link", &mapview_program, "a link to a picture in another directory",
     [](const scratch& d) {
       write_file(d.at("sub/picture.svg"), "elsewhere\n");
       link_as(d, "maps.svg", "sub/picture.svg");
     },
     "sub/picture.svg", 0, false},
    // Root replacing another user's file must leave it that user's.
    {"another_users_file", &maps_program, "another user's file readable only by them",
     [](const scratch& d) {
       chmod(d.at("maps.out").c_str(), 0600);
       if (chown(d.at("maps.out").c_str(), 12345, 12346) != 0) FAIL() << "chown failed";
     },
     "maps.out", 0600, true},
};

using Link = testing::TestWithParam<followed>;

TEST_P(Link, IsFollowedAndOnlyPermissionBitsKept) {
  const followed& c = GetParam();
  if (c.needs_root && geteuid() != 0) GTEST_SKIP() << "needs root";
  const mode_t mask = umask(022);
  umask(mask);
  scratch dir;
  put_twenty(dir, *c.p);
  fs::create_directory(dir.at("sub"));
  c.prepare(dir);
  struct stat before;
  const bool existed = stat(dir.at(c.target).c_str(), &before) == 0;
  auto want = snapshot(dir);
  want[c.target] = fresh_result(*c.p);
  if (c.p->then != nullptr) want[c.p->then] = fresh_page();

  const outcome o = run_program(c.p->exe, {}, dir.path);
  EXPECT_EQ(0, o.status) << o.err;
  // Links stay links, and no temporary file is left in either directory.
  EXPECT_EQ(want, snapshot(dir));
  EXPECT_EQ(c.mode != 0 ? c.mode : 0666 & ~mask, mode_of(dir.at(c.target)));
  struct stat after {};
  EXPECT_EQ(0, stat(dir.at(c.target).c_str(), &after));
  if (existed) {
    EXPECT_EQ(before.st_uid, after.st_uid);
    EXPECT_EQ(before.st_gid, after.st_gid);
  }
}

INSTANTIATE_TEST_SUITE_P(Faults, Link, testing::ValuesIn(links),
                         [](const auto& info) { return std::string(info.param.id); });

TEST(Faults, WritesIntoDevicesAndFifosWithoutReplacingThem) {
  const std::string fresh = fresh_result(maps_program);

  scratch dir;
  put_twenty(dir, maps_program);
  link_as(dir, "maps.out", "/dev/null");
  outcome o = run_program(MAPS_EXE, {}, dir.path);
  EXPECT_EQ(0, o.status) << o.err;
  EXPECT_TRUE(fs::is_symlink(dir.at("maps.out")));
  EXPECT_TRUE(fs::is_character_file("/dev/null"));
  EXPECT_EQ((std::vector<std::string>{"maps.dat", "maps.out"}), dir.entries());

  fs::remove(dir.at("maps.out"));
  ASSERT_EQ(0, mkfifo(dir.at("maps.out").c_str(), 0644));
  // A reader is there before the program opens the FIFO, which then takes
  // the whole result without blocking.
  const int fifo = open(dir.at("maps.out").c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(fifo, 0);
  o = run_program(MAPS_EXE, {}, dir.path, {.timeout_ms = 10000});
  EXPECT_EQ(0, o.status) << o.err;
  std::string got(fresh.size() + 1, '\0');
  const ssize_t n = read(fifo, got.data(), got.size());
  close(fifo);
  EXPECT_EQ(fresh, got.substr(0, n < 0 ? 0 : static_cast<std::size_t>(n)));
  EXPECT_TRUE(fs::is_fifo(dir.at("maps.out")));
  EXPECT_EQ((std::vector<std::string>{"maps.dat", "maps.out"}), dir.entries());

  // A directory, even behind a link, stays an error.
  fs::remove(dir.at("maps.out"));
  fs::create_directory(dir.at("sub"));
  link_as(dir, "maps.out", "sub");
  const auto before = snapshot(dir);
  o = run_program(MAPS_EXE, {}, dir.path);
  EXPECT_EQ(1, o.status);
  EXPECT_EQ("maps: maps.out: Is a directory\n", o.err);
  EXPECT_EQ(before, snapshot(dir));
}

TEST(Faults, ResultsWithNamesOfTheLongestLengthAreReplaced) {
  // BASE.html of 255 bytes, the most a name may have.
  const std::string base(250, 'b');
  scratch dir;
  put_twenty(dir, maps_program);
  write_file(dir.at(base + ".dat"), twenty_cities());
  link_as(dir, "maps.out", base + ".out");
  outcome o = run_program(MAPS_EXE, {}, dir.path);
  EXPECT_EQ(0, o.status) << o.err;
  EXPECT_EQ(fresh_result(maps_program), read_file(dir.at(base + ".out")));
  o = run_program(MAPVIEW_EXE, {base}, dir.path);
  EXPECT_EQ(0, o.status) << o.err;
  EXPECT_EQ(0u, read_file(dir.at(base + ".svg")).find("<?xml"));
#ifdef MAPOPT_EXE
  write_file(dir.at(base + ".out"), old_result);
  o = run_program(MAPOPT_EXE, {base}, dir.path);
  EXPECT_EQ(0, o.status) << o.err;
  EXPECT_EQ(fresh_result(maps_program), read_file(dir.at(base + ".out")));
#endif
  EXPECT_EQ((std::vector<std::string>{base + ".dat", base + ".html", base + ".out", base + ".svg",
                                      "maps.dat", "maps.out"}),
            dir.entries());
}

// Starts `exe` in `dir` with its output thrown away.
pid_t start(const char* exe, const std::string& dir) {
  const pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    const int null = open("/dev/null", O_RDWR);
    if (null < 0 || dup2(null, 0) < 0 || dup2(null, 1) < 0 || dup2(null, 2) < 0 ||
        chdir(dir.c_str()) != 0)
      _exit(127);
    for (int s : {SIGPIPE, SIGXFSZ, SIGINT, SIGTERM, SIGHUP}) signal(s, SIG_DFL);
    if (close_range(3, ~0u, 0) != 0) _exit(127);
    execl(exe, exe, static_cast<char*>(nullptr));
    _exit(127);
  }
  return pid;
}

// Every program's temporary files are named "maps.tmp.XXXXXX".
bool is_temp(const std::string& name) { return name.starts_with("maps.tmp."); }

// The temporary files that a stopped program left.
std::vector<fs::path> temps(const scratch& dir) {
  std::vector<fs::path> found;
  for (const auto& e : fs::directory_iterator(dir.path)) {
    if (is_temp(e.path().filename().string())) found.push_back(e.path());
  }
  return found;
}

// Waits up to `timeout` for the creation of a temporary file in the
// directory watched by `watch`.
bool temp_created(int watch, std::chrono::milliseconds timeout) {
  const auto end = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        end - std::chrono::steady_clock::now());
    pollfd pfd{watch, POLLIN, 0};
    if (left.count() <= 0 || poll(&pfd, 1, static_cast<int>(left.count())) <= 0) return false;
    alignas(inotify_event) char buf[4096];
    const ssize_t n = read(watch, buf, sizeof buf);
    for (ssize_t at = 0; at < n;) {
      const auto* e = reinterpret_cast<const inotify_event*>(buf + at);
      if (e->len > 0 && is_temp(e->name)) return true;
      at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
    }
  }
}

// `n` cities, all but a few with labels too wide for any position, which
// keeps the placement short and a run spent mostly on reading and writing.
std::string wide_cities(int n) {
  std::string dat = std::to_string(n) + "\n";
  for (int i = 0; i < n; ++i) {
    if (i < 64)
      dat += std::to_string(50 + 100 * (i % 8)) + " " + std::to_string(50 + 100 * (i / 8)) +
             " 3 9 Mill\n";
    else
      dat += "999 999 2000 1 Wide\n";
  }
  return dat;
}

// A directory in which `p` replaces a large result again and again, with
// the times to aim at: a whole run's, and that from the creation of the
// temporary file to the end. For maps 32767 cities, the most a map holds,
// give a result of about 230 kB; for mapview 5000 give a picture of 2 MB.
struct replacing {
  explicit replacing(const program& prog) : p(prog) {
    write_file(dir.at("maps.dat"), wide_cities(&p == &maps_program ? 32767 : 5000));
    if (&p == &maps_program) {
      for (int i = 0; i < 40000; ++i) old += "7 7\r\n";
    } else {
      if (run_program(MAPS_EXE, {}, dir.path).status != 0) throw std::runtime_error("maps failed");
      old = old_picture;
    }
    write_file(dir.at(p.result), old);
    watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (watch < 0 || inotify_add_watch(watch, dir.path.c_str(), IN_CREATE) < 0)
      throw std::runtime_error("inotify failed");

    const auto t0 = std::chrono::steady_clock::now();
    const pid_t pid = start(p.exe, dir.path);
    const bool created = temp_created(watch, std::chrono::seconds(30));
    const auto t1 = std::chrono::steady_clock::now();
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) throw std::runtime_error("waitpid failed");
    const auto t2 = std::chrono::steady_clock::now();
    if (!created || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
      throw std::runtime_error(std::string(p.name) + " did not replace its result");
    fresh = read_file(dir.at(p.result));
    run_us = std::chrono::duration_cast<std::chrono::microseconds>(t2 - t0).count();
    write_us = std::chrono::duration_cast<std::chrono::microseconds>(t2 - t1).count();
  }
  ~replacing() { close(watch); }
  replacing(const replacing&) = delete;
  replacing& operator=(const replacing&) = delete;

  // Puts the old result back, removes temporary files and forgets their
  // creation.
  void reset() {
    write_file(dir.at(p.result), old);
    for (const auto& t : temps(dir)) fs::remove(t);
    char drain[4096];
    while (read(watch, drain, sizeof drain) > 0) {
    }
  }

  // A delay after the creation of the temporary file, spread evenly in its
  // logarithm so that short windows are hit as often as long ones.
  long long delay_in_write(std::mt19937& random) const {
    return std::llround(std::exp(std::uniform_real_distribution<double>(
        0, std::log(2.0 * static_cast<double>(write_us) + 1))(random)));
  }

  const program& p;
  scratch dir;
  std::string old, fresh;
  int watch = -1;
  long long run_us = 0, write_us = 0;
};

unsigned seed_from(const char* variable) {
  unsigned seed = std::random_device{}();
  if (const char* s = std::getenv(variable)) seed = static_cast<unsigned>(std::stoul(s));
  std::printf("seed %u (%s=%u repeats it)\n", seed, variable, seed);
  return seed;
}

TEST(Faults, KilledAnyTimeLeavesOldOrNewResult) {
  replacing r(maps_program);
  ASSERT_NE(r.old, r.fresh);
  std::mt19937 random(seed_from("MAPS_KILL_SEED"));
  std::printf("run %lld us, of it writing %lld us\n", r.run_us, r.write_us);

  // About two seconds in all.
  const int rounds = static_cast<int>(std::clamp<long long>(2000000 / r.run_us, 10, 40));
  int kept_old = 0, got_new = 0, killed_writing = 0;
  for (int round = 0; round < rounds; ++round) {
    r.reset();
    const pid_t pid = start(r.p.exe, r.dir.path);
    // Two rounds in three aim at the replacement itself, the others at any
    // moment of the run.
    long long delay_us;
    bool aimed = true;
    if (round % 3 != 0) {
      aimed = temp_created(r.watch, std::chrono::seconds(30));
      delay_us = r.delay_in_write(random);
    } else {
      delay_us = std::uniform_int_distribution<long long>(0, r.run_us)(random);
    }
    std::this_thread::sleep_for(std::chrono::microseconds(delay_us));
    kill(pid, SIGKILL);
    int status = 0;
    ASSERT_EQ(pid, waitpid(pid, &status, 0));
    ASSERT_TRUE(aimed) << "round " << round << ": no temporary file appeared";
    const std::string now = read_file(r.dir.at("maps.out"));
    ASSERT_TRUE(now == r.old || now == r.fresh)
        << "round " << round << ": maps.out has " << now.size() << " bytes, neither result";
    (now == r.old ? kept_old : got_new)++;
    if (!temps(r.dir).empty()) ++killed_writing;
  }
  std::printf("%d rounds: old result %d, new result %d, killed while writing %d\n", rounds,
              kept_old, got_new, killed_writing);
  EXPECT_GT(killed_writing, 0);
}

TEST(Faults, StoppedAnyTimeLeavesNoTemporaryFile) {
  std::mt19937 random(seed_from("MAPS_STOP_SEED"));
  for (const program* p : {&maps_program, &mapview_program}) {
    SCOPED_TRACE(p->name);
    replacing r(*p);
    std::printf("%s: run %lld us, of it writing %lld us\n", p->name, r.run_us, r.write_us);
    // About a second for each program.
    const int rounds = static_cast<int>(std::clamp<long long>(1000000 / r.run_us, 12, 30));
    int stopped = 0, stopped_writing = 0;
    constexpr int stops[] = {SIGINT, SIGTERM, SIGHUP};
    for (int round = 0; round < rounds; ++round) {
      r.reset();
      const int sig = stops[round % 3];
      const pid_t pid = start(p->exe, r.dir.path);
      // One round in four stops the program as the temporary file appears,
      // two aim within the replacement, one at any moment of the run.
      long long delay_us = 0;
      bool aimed = true;
      if (round % 4 == 3) {
        delay_us = std::uniform_int_distribution<long long>(0, r.run_us)(random);
      } else {
        aimed = temp_created(r.watch, std::chrono::seconds(30));
        if (round % 4 != 0) delay_us = r.delay_in_write(random);
      }
      std::this_thread::sleep_for(std::chrono::microseconds(delay_us));
      kill(pid, sig);
      int status = 0;
      ASSERT_EQ(pid, waitpid(pid, &status, 0));
      ASSERT_TRUE(aimed) << "round " << round << ": no temporary file appeared";
      const std::string at = "round " + std::to_string(round) + ", signal " + std::to_string(sig) +
                             " after " + std::to_string(delay_us) + " us";
      const std::string now = read_file(r.dir.at(p->result));
      // Either the program finished before the signal came, or the signal
      // ended it and the caller sees which.
      if (WIFEXITED(status)) {
        EXPECT_EQ(0, WEXITSTATUS(status)) << at;
        EXPECT_TRUE(now == r.fresh) << at;
      } else {
        ASSERT_TRUE(WIFSIGNALED(status)) << at;
        EXPECT_EQ(sig, WTERMSIG(status)) << at;
        EXPECT_TRUE(now == r.old || now == r.fresh) << at;
        ++stopped;
        if (aimed && now == r.old) ++stopped_writing;
      }
      ASSERT_EQ(0u, temps(r.dir).size()) << at << ": a temporary file is left";
    }
    std::printf("%s: %d rounds, stopped %d, of them while writing %d\n", p->name, rounds, stopped,
                stopped_writing);
    EXPECT_GT(stopped_writing, 0);
  }
}

// Runs `p` in `dir` with the address space limited, from the smallest in
// which it handles a map of no cities (to 64 kB: below it the program
// cannot even start) up in steps of 64 kB until it succeeds, so that the
// map runs out of memory wherever its memory grows. Every run short of
// that must say "PROG: out of memory", and nothing else that stays on the
// screen when standard error is a terminal, with status 1 and every file as
// it was. Returns what those runs wrote to standard error.
std::vector<std::string> out_of_memory_runs(const program& p, const scratch& dir,
                                            run_options options) {
  constexpr long step = 64 << 10;
  scratch none;
  write_file(none.at("maps.dat"), "0\n");
  write_file(none.at("maps.out"), "");
  long low = 1 << 20, high = 1L << 32;
  while (high - low > step) {
    const long mid = low + (high - low) / 2;
    (run_program(p.exe, {}, none.path, {.address_space_limit = mid}).status == 0 ? high : low) =
        mid;
  }
  const std::string said = std::string(p.name) + ": out of memory";
  const auto before = snapshot(dir);
  std::vector<std::string> errors;
  long limit = high;
  for (;; limit += step) {
    if (limit >= high + (256L << 20)) {
      ADD_FAILURE() << "never had enough";
      break;
    }
    options.address_space_limit = limit;
    const outcome o = run_program(p.exe, {}, dir.path, options);
    if (o.status == 0) break;
    const std::string at = "limit " + std::to_string(limit);
    EXPECT_EQ(1, o.status) << at << ", signal " << o.signal << ": " << o.err;
    if (options.terminal_columns > 0)
      EXPECT_EQ(std::vector<std::string>{said}, screen(o.err, options.terminal_columns)) << at;
    else
      EXPECT_EQ(said + "\n", o.err) << at;
    EXPECT_EQ(before, snapshot(dir)) << at;
    if (testing::Test::HasFailure()) break;
    errors.push_back(o.err);
  }
  std::printf("%s: starts in %ld kB, out of memory %zu times up to %ld kB\n", p.name, high >> 10,
              errors.size(), limit >> 10);
  return errors;
}

TEST(Faults, RunningOutOfMemoryKeepsEverything) {
#ifdef UNDER_ASAN
  GTEST_SKIP() << "AddressSanitizer reserves more address space than any limit would leave";
#endif
  for (const program* p : {&maps_program, &mapview_program}) {
    SCOPED_TRACE(p->name);
    replacing r(*p);
    EXPECT_GT(out_of_memory_runs(*p, r.dir, {}).size(), 0u);
    EXPECT_EQ(r.fresh, read_file(r.dir.at(p->result)));
  }
}

#ifdef MAPOPT_EXE
// The message of running out of memory is never written onto the progress
// line: the line is cleared first.
TEST(Faults, RunningOutOfMemoryClearsTheProgressLine) {
#ifdef UNDER_ASAN
  GTEST_SKIP() << "AddressSanitizer reserves more address space than any limit would leave";
#endif
  // 400 cities crowded into the middle of the map, whose solving takes
  // memory after the progress line is first shown.
  std::mt19937 random(7);
  std::string dat = "400\n";
  for (int i = 0; i < 400; ++i)
    dat += std::to_string(350 + random() % 300) + " " + std::to_string(350 + random() % 300) +
           " 5 7 Mills\n";
  scratch dir;
  write_file(dir.at("maps.dat"), dat);
  write_file(dir.at("maps.out"), old_result);
  const std::vector<std::string> errors =
      out_of_memory_runs(mapopt_program, dir, {.terminal_columns = 80});
  const auto after_line = std::count_if(errors.begin(), errors.end(), [](const std::string& e) {
    return e.find(" placed") != std::string::npos;
  });
  std::printf("out of memory %zu times after the progress line was shown\n",
              static_cast<std::size_t>(after_line));
  EXPECT_GT(after_line, 0);
}
#endif

}  // namespace

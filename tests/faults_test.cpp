// The labelling program when replacing maps.out goes wrong: each step made
// to fail for real, and the program killed while it writes.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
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

namespace {

namespace fs = std::filesystem;

// Every entry under `dir` by its relative path: a file's contents, or "/"
// for a directory.
std::map<std::string, std::string> snapshot(const scratch& dir) {
  std::map<std::string, std::string> all;
  for (const auto& e : fs::recursive_directory_iterator(dir.path)) {
    const std::string name = fs::relative(e.path(), dir.path).string();
    all[name] = e.is_directory() ? "/" : read_file(e.path().string());
  }
  return all;
}

// A map whose result is 20 lines.
std::string twenty_cities() {
  std::string dat = "20\n";
  for (int i = 0; i < 20; ++i) dat += std::to_string(100 + 40 * i) + " 500 4 12 Mill\n";
  return dat;
}

TEST(Faults, FailedReplaceKeepsEverything) {
  const bool root = geteuid() == 0;
  const struct {
    const char* fault;
    std::function<void(const scratch&)> prepare;
    run_options options;
    const char* err;
    bool needs_root;
  } cases[] = {
      {"the temporary file cannot be created",
       [](const scratch& d) { chmod(d.path.c_str(), 0555); },
       {.bound_by_permissions = true},
       "maps: maps.out: Permission denied\n",
       false},
      {"the first write fails",
       nullptr,
       {.file_size_limit = 0},
       "maps: maps.out: File too large\n",
       false},
      {"a write fails part way",
       nullptr,
       {.file_size_limit = 64},
       "maps: maps.out: File too large\n",
       false},
      {"the rename fails: maps.out is a directory with a file in it",
       [](const scratch& d) {
         fs::remove(d.at("maps.out"));
         fs::create_directory(d.at("maps.out"));
         write_file(d.at("maps.out/keep"), "kept\n");
       },
       {},
       "maps: maps.out: Is a directory\n",
       false},
      // In a directory with the sticky bit only the owner of a file or of the
      // directory may replace the file.
      {"the rename fails: maps.out belongs to another user in a sticky directory",
       [](const scratch& d) {
         chmod(d.path.c_str(), 01777);
         if (chown(d.path.c_str(), 12345, 12345) != 0 ||
             chown(d.at("maps.out").c_str(), 12345, 12345) != 0)
           FAIL() << "chown failed";
       },
       {.bound_by_permissions = true},
       "maps: maps.out: Operation not permitted\n",
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fault);
    if (c.needs_root && !root) {
      std::printf("skipped, needs root: %s\n", c.fault);
      continue;
    }
    scratch dir;
    write_file(dir.at("maps.dat"), twenty_cities());
    write_file(dir.at("maps.out"), "an old result\r\nto keep\r\n");
    chmod(dir.path.c_str(), 0755);
    if (c.prepare) c.prepare(dir);
    const auto before = snapshot(dir);

    const outcome o = run_program(MAPS_EXE, {}, dir.path, c.options);
    EXPECT_EQ(1, o.status);
    EXPECT_EQ(c.err, o.err);
    // The old maps.out byte for byte, and no temporary file beside it.
    EXPECT_EQ(before, snapshot(dir));
    chmod(dir.path.c_str(), 0700);
  }
}

// Starts the program in `dir` with its output thrown away.
pid_t start(const std::string& dir) {
  const pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    const int null = open("/dev/null", O_RDWR);
    if (null < 0 || dup2(null, 0) < 0 || dup2(null, 1) < 0 || dup2(null, 2) < 0 ||
        chdir(dir.c_str()) != 0)
      _exit(127);
    execl(MAPS_EXE, MAPS_EXE, static_cast<char*>(nullptr));
    _exit(127);
  }
  return pid;
}

bool is_temp(const fs::path& p) { return p.filename().string().rfind("maps.out.", 0) == 0; }

// The temporary files that a killed program left.
std::vector<fs::path> temps(const scratch& dir) {
  std::vector<fs::path> found;
  for (const auto& e : fs::directory_iterator(dir.path)) {
    if (is_temp(e.path())) found.push_back(e.path());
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
    pollfd p{watch, POLLIN, 0};
    if (left.count() <= 0 || poll(&p, 1, static_cast<int>(left.count())) <= 0) return false;
    alignas(inotify_event) char buf[4096];
    const ssize_t n = read(watch, buf, sizeof buf);
    for (ssize_t at = 0; at < n;) {
      const auto* e = reinterpret_cast<const inotify_event*>(buf + at);
      if (e->len > 0 && is_temp(e->name)) return true;
      at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
    }
  }
}

TEST(Faults, KilledAnyTimeLeavesOldOrNewResult) {
  // 32767 cities, the most a map holds, give a result of about 230 kB. All
  // but a few labels are too wide for any position, which keeps the
  // placement short and the run spent mostly on reading and writing.
  std::string dat = "32767\n";
  for (int i = 0; i < 32767; ++i) {
    if (i < 64)
      dat += std::to_string(50 + 100 * (i % 8)) + " " + std::to_string(50 + 100 * (i / 8)) +
             " 3 9 Mill\n";
    else
      dat += "999 999 2000 1 Wide\n";
  }
  std::string old;
  for (int i = 0; i < 40000; ++i) old += "7 7\r\n";

  scratch dir;
  write_file(dir.at("maps.dat"), dat);
  write_file(dir.at("maps.out"), old);
  const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  ASSERT_GE(watch, 0);
  ASSERT_GE(inotify_add_watch(watch, dir.path.c_str(), IN_CREATE), 0);

  // One whole run gives the new result and the times to aim at: the run's
  // length, and how long after the temporary file appears the run ends.
  const auto t0 = std::chrono::steady_clock::now();
  pid_t pid = start(dir.path);
  const bool created = temp_created(watch, std::chrono::seconds(30));
  const auto t1 = std::chrono::steady_clock::now();
  int status = 0;
  ASSERT_EQ(pid, waitpid(pid, &status, 0));
  const auto t2 = std::chrono::steady_clock::now();
  ASSERT_TRUE(created);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  const std::string fresh = read_file(dir.at("maps.out"));
  ASSERT_NE(old, fresh);
  const auto run_us = std::chrono::duration_cast<std::chrono::microseconds>(t2 - t0).count();
  const auto write_us = std::chrono::duration_cast<std::chrono::microseconds>(t2 - t1).count();

  unsigned seed = std::random_device{}();
  if (const char* s = std::getenv("MAPS_KILL_SEED")) seed = static_cast<unsigned>(std::stoul(s));
  std::printf("seed %u (MAPS_KILL_SEED=%u repeats it); run %lld us, of it writing %lld us\n", seed,
              seed, static_cast<long long>(run_us), static_cast<long long>(write_us));
  std::mt19937 random(seed);

  // About two seconds in all.
  const int rounds = static_cast<int>(std::clamp<long long>(2000000 / run_us, 10, 40));
  int kept_old = 0, got_new = 0, killed_writing = 0;
  for (int round = 0; round < rounds; ++round) {
    write_file(dir.at("maps.out"), old);
    for (const auto& t : temps(dir)) fs::remove(t);
    char drain[4096];
    while (read(watch, drain, sizeof drain) > 0) {
    }
    pid = start(dir.path);
    // Two rounds in three aim at the replacement itself, with delays spread
    // evenly in their logarithm so that short windows are hit as often as
    // long ones; the others at any moment of the run.
    long long delay_us;
    bool aimed = true;
    if (round % 3 != 0) {
      aimed = temp_created(watch, std::chrono::seconds(30));
      delay_us = std::llround(std::exp(std::uniform_real_distribution<double>(
          0, std::log(2.0 * static_cast<double>(write_us) + 1))(random)));
    } else {
      delay_us = std::uniform_int_distribution<long long>(0, run_us)(random);
    }
    std::this_thread::sleep_for(std::chrono::microseconds(delay_us));
    kill(pid, SIGKILL);
    ASSERT_EQ(pid, waitpid(pid, &status, 0));
    ASSERT_TRUE(aimed) << "round " << round << ": no temporary file appeared";
    const std::string now = read_file(dir.at("maps.out"));
    ASSERT_TRUE(now == old || now == fresh)
        << "round " << round << ": maps.out has " << now.size() << " bytes, neither result";
    (now == old ? kept_old : got_new)++;
    if (!temps(dir).empty()) ++killed_writing;
  }
  close(watch);
  std::printf("%d rounds: old result %d, new result %d, killed while writing %d\n", rounds,
              kept_old, got_new, killed_writing);
  EXPECT_GT(killed_writing, 0);
}

}  // namespace

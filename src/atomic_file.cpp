#include "atomic_file.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

// The temporary file of the replacement under way. The path is prepared
// before the file is created, so that a signal handler only unlinks it; the
// flag is set and cleared only while stop_signals are held back, so that a
// handler never removes a name that a concurrent run created.
char pending_path[PATH_MAX];
volatile sig_atomic_t pending = 0;

// Holds back stop_signals for its lifetime; a signal that arrives meanwhile
// is handled once they are let through again.
struct held_signals {
  held_signals() {
    sigset_t set;
    sigemptyset(&set);
    for (int s : stop_signals) sigaddset(&set, s);
    // Fails only for an invalid `how`.
    sigprocmask(SIG_BLOCK, &set, &old);
  }
  ~held_signals() { sigprocmask(SIG_SETMASK, &old, nullptr); }
  held_signals(const held_signals&) = delete;
  held_signals& operator=(const held_signals&) = delete;

  sigset_t old;
};

// The name of a temporary file in the target's directory, made unique by
// mkstemp().
constexpr char temp_name[] = "maps.tmp.XXXXXX";

// How many links are followed before giving up, as the kernel does.
constexpr int most_links = 40;

// The contents of the symbolic link `path`, or 0 and errno's value.
int read_link(const std::string& path, std::string* text) {
  std::string buf(256, '\0');
  for (;;) {
    const ssize_t n = readlink(path.c_str(), buf.data(), buf.size());
    if (n < 0) return errno;
    if (static_cast<std::size_t>(n) < buf.size()) {
      buf.resize(static_cast<std::size_t>(n));
      *text = std::move(buf);
      return 0;
    }
    buf.resize(2 * buf.size());
  }
}

// The file that opening `path` for writing reaches: the last name with its
// links followed, a relative link read from the directory that holds it.
// The kernel resolves the directories on the way itself.
int final_target(std::string path, std::string* target) {
  for (int hops = 0;; ++hops) {
    struct stat st;
    if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) {
      *target = std::move(path);
      return 0;
    }
    if (hops == most_links) return ELOOP;
    std::string link;
    if (const int e = read_link(path, &link)) return e;
    const std::size_t slash = path.rfind('/');
    path = link[0] == '/' || slash == std::string::npos ? link : path.substr(0, slash + 1) + link;
  }
}

std::string directory_of(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

bool write_all(int fd, std::string_view data) {
  while (!data.empty()) {
    const ssize_t n = write(fd, data.data(), data.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

// A terminal, FIFO or device takes the data as it comes; it cannot be
// renamed over without losing what it is, nor flushed like a file.
int write_in_place(const std::string& target, std::string_view data) {
  const int fd = open(target.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return errno;
  int e = write_all(fd, data) ? 0 : errno;
  if (close(fd) != 0 && e == 0) e = errno;
  return e;
}

mode_t new_file_mode() {
  const mode_t mask = umask(0);
  umask(mask);
  return 0666 & ~mask;
}

// Replaces the regular file `target` (or creates it when `old` is null) in
// the directory open as `dir`. Allocates nothing once the temporary file
// exists, so that the handler of running out of memory never finds it
// unknown. Past the rename, failures leave the new file in place.
int replace_regular(const std::string& target, const struct stat* old, int dir,
                    std::string_view data) {
  // The temporary file's name is the same whatever the target's, so that
  // a target whose name is as long as a name may be can still be replaced.
  const std::size_t dir_length = target.rfind('/') + 1;  // 0 without a slash
  if (dir_length + sizeof temp_name > sizeof pending_path) return ENAMETOOLONG;
  std::memcpy(pending_path, target.data(), dir_length);
  std::memcpy(pending_path + dir_length, temp_name, sizeof temp_name);
  int fd;
  {
    held_signals hold;
    fd = mkstemp(pending_path);
    if (fd < 0) return errno;
    pending = 1;
  }
  int e = 0;
  const mode_t mode = old != nullptr ? old->st_mode & 0777 : new_file_mode();
  if (fchmod(fd, mode) != 0 || !write_all(fd, data) || fsync(fd) != 0) e = errno;
  {
    held_signals hold;
    if (e == 0 && rename(pending_path, target.c_str()) != 0) e = errno;
    if (e != 0) unlink(pending_path);
    pending = 0;
  }
  // The owner and group are kept where this process may set them (root
  // always, others the group when they belong to it); failing that the file
  // is the replacing user's, as a newly written one would be. Only after the
  // rename: a file given away in a sticky directory might not be ours to
  // remove any more.
  if (e == 0 && old != nullptr) {
    if (fchown(fd, old->st_uid, old->st_gid) == 0 ||
        fchown(fd, static_cast<uid_t>(-1), old->st_gid) == 0) {
      if (fsync(fd) != 0) e = errno;
    }
  }
  if (close(fd) != 0 && e == 0) e = errno;
  // Only the directory on disk makes the new name survive a power loss.
  if (e == 0 && fsync(dir) != 0) e = errno;
  return e;
}

// Where replace_file() puts the data for a path: the final target and
// what is there now.
struct destination {
  std::string target;
  struct stat st;
  bool exists = false;
  // A file that is written to directly, not replaced.
  bool in_place() const { return exists && !S_ISREG(st.st_mode); }
};

// Finds the destination of `path`: 0, or the errno value that stops the
// replacement there, EISDIR for a directory.
int find_destination(const std::string& path, destination* d) {
  if (const int e = final_target(path, &d->target)) return e;
  d->exists = stat(d->target.c_str(), &d->st) == 0;
  if (!d->exists && errno != ENOENT) return errno;
  if (d->exists && S_ISDIR(d->st.st_mode)) return EISDIR;
  return 0;
}

// The directory that holds the target, open to be flushed; -1 and errno.
int open_directory(const destination& d) {
  return open(directory_of(d.target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

}  // namespace

bool replace_file(const std::string& path, std::string_view data, std::string* err) {
  destination d;
  int e = find_destination(path, &d);
  if (e == 0 && d.in_place()) {
    e = write_in_place(d.target, data);
  } else if (e == 0) {
    // Opened before the temporary file is made, so that a directory that
    // cannot be flushed fails the replacement before it starts.
    const int dir = open_directory(d);
    if (dir < 0) {
      e = errno;
    } else {
      e = replace_regular(d.target, d.exists ? &d.st : nullptr, dir, data);
      if (close(dir) != 0 && e == 0) e = errno;
    }
  }
  if (e != 0) *err = path + ": " + std::strerror(e);
  return e == 0;
}

bool can_replace(const std::string& path, std::string* err) {
  destination d;
  int e = find_destination(path, &d);
  if (e == 0 && d.in_place()) {
    if (faccessat(AT_FDCWD, d.target.c_str(), W_OK, AT_EACCESS) != 0) e = errno;
  } else if (e == 0) {
    const int dir = open_directory(d);
    if (dir < 0) {
      e = errno;
    } else {
      // What creating the temporary file needs.
      if (faccessat(dir, ".", W_OK | X_OK, AT_EACCESS) != 0) e = errno;
      if (close(dir) != 0 && e == 0) e = errno;
    }
  }
  if (e != 0) *err = path + ": " + std::strerror(e);
  return e == 0;
}

void remove_pending_temp() {
  if (pending) unlink(pending_path);
}

// Helpers for tests that use the disk or run a built program.
#pragma once

#include <functional>
#include <string>
#include <vector>

// A fresh directory under the system's temporary directory, removed with
// everything in it when the object goes.
struct scratch {
  scratch();
  ~scratch();
  scratch(const scratch&) = delete;
  scratch& operator=(const scratch&) = delete;

  // The path of `name` inside the directory.
  std::string at(const std::string& name) const { return path + "/" + name; }
  // The names of the entries in the directory, sorted.
  std::vector<std::string> entries() const;

  std::string path;
};

std::string read_file(const std::string& path);
void write_file(const std::string& path, const std::string& data);

// How a program run ended, with all it wrote to its standard output and
// standard error.
struct outcome {
  int status = -1;         // exit status, or -1 when it did not exit normally
  int signal = 0;          // the signal that ended it, or 0
  bool timed_out = false;  // killed for running past its time
  std::string out;
  std::string err;
};

// A system call made to fail, as a seccomp filter can tell it: the call
// with number `call` whose argument `arg` has (argument & mask) == value in
// its low 32 bits; any such call when `arg` is -1.
struct failing_call {
  long call = -1;  // -1: none
  int arg = -1;
  unsigned mask = 0;
  unsigned value = 0;
  int error = 0;  // the errno it fails with
};

// What a run's process gets besides its arguments.
struct run_options {
  long file_size_limit = -1;      // RLIMIT_FSIZE in bytes, or -1 to leave it
  long open_files_limit = -1;     // RLIMIT_NOFILE, or -1 to leave it
  long address_space_limit = -1;  // RLIMIT_AS in bytes, or -1 to leave it
  long stack_limit = -1;          // RLIMIT_STACK in bytes, or -1 to leave it
  // Even as root, obey permission bits and file ownership (drops the
  // capabilities that override them).
  bool bound_by_permissions = false;
  // Standard output is a pipe whose reading end is already closed.
  bool output_closed = false;
  // SIGPIPE is ignored, as some shells and supervisors start programs.
  bool pipe_signal_ignored = false;
  failing_call fails{};
  // Killed with SIGKILL after this many milliseconds; 0 for no limit.
  int timeout_ms = 0;
  // Standard error is a terminal (a pseudo-terminal) of this many columns,
  // 0 for one that does not tell its width; -1 for a pipe. outcome::err
  // then holds the bytes that reached the terminal.
  int terminal_columns = -1;
  // When given, `stop_signal` is sent once, as soon as what the program
  // wrote to standard error so far makes `stop_when` true.
  std::function<bool(const std::string& err)> stop_when{};
  int stop_signal = 0;
};

// Whether this machine can make system calls fail for run_program (seccomp
// filters, on the architectures the helper knows).
bool can_fail_calls();

// Runs `exe` (a path, or a name to look up on the PATH) with `args` in
// directory `dir`, standard input empty, and waits for it to end. Every
// signal the program might meet is at its default disposition.
outcome run_program(const std::string& exe, const std::vector<std::string>& args,
                    const std::string& dir, const run_options& options = {});

// The rows that `bytes` leave on a terminal `columns` wide, once written to
// it from the first column of an empty screen, with their trailing spaces
// and the empty rows at the end dropped: a terminal with automatic margins,
// whose output turns "\n" into a line end, that takes "\r", "\033[K" (erase
// to the end of the row) and ignores other escape sequences.
std::vector<std::string> screen(const std::string& bytes, int columns);

// Whether the program `tool` is on the PATH.
bool on_path(const std::string& tool);

// The pixels of the PNG image `png` as RGB bytes, row after row, into
// *rgb. False when it cannot be read, or when libpng was not found at build
// time (MAPVIEW_PNG undefined).
bool png_pixels(const std::string& png, std::string* rgb);

// How many pixels of `rgb` (as png_pixels() gives them) have a red, green
// and blue each within `tolerance` of `colour`, 0xRRGGBB.
std::size_t pixels_near(const std::string& rgb, unsigned colour, int tolerance);

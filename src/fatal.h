// What a program that replaces result files does about the events that
// would otherwise end it without a word, or leave a temporary file behind:
// a closed pipe, the file-size limit, running out of memory, being stopped.
#pragma once

#include <string>
#include <string_view>

// Sets the process up for the program `name` (a static string); to be
// called first in main:
//  - SIGPIPE and SIGXFSZ are ignored, so that writing to a closed pipe or
//    past the file-size limit fails with EPIPE or EFBIG like any write,
//    and the program can finish writing its files first (see
//    end_if_reader_gone());
//  - a failed allocation clears the status line, prints "NAME: out of
//    memory" on standard error, removes the temporary file of a replacement
//    under way and exits with status 1;
//  - SIGINT, SIGTERM and SIGHUP remove that temporary file, clear the
//    status line and then end the program by the same signal at its
//    default disposition, so that the caller still sees what happened. One
//    the program was started with ignored stays ignored.
// On failure fills *err and returns false.
bool guard_process(const char* name, std::string* err);

// What a program does once its result files are written and writing its
// standard output failed with `error` (an errno value): when the reader of
// the pipe has gone (EPIPE) and SIGPIPE was not ignored when the program
// started, it clears the status line and ends by SIGPIPE, as the standard
// tools do when their reader stops early, and does not return. Otherwise it
// returns, for the failure to be reported.
void end_if_reader_gone(int error);

// A status line (a progress line) that the program keeps on standard error,
// a terminal, redrawn in place with "\r" and cleared with "\r\033[K": it
// must be narrower than the terminal, since those reach back one row only.
// Shows `text` as the status line, in place of the one shown.
void show_status_line(std::string_view text);
// Clears the status line, if one is shown; to be called before anything
// else is written to standard error or the terminal.
void clear_status_line();

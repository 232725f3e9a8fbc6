// What a program that replaces result files does about the events that
// would otherwise end it without a word, or leave a temporary file behind:
// a closed pipe, the file-size limit, running out of memory, being stopped.
#pragma once

#include <string>

// Sets the process up for the program `name` (a static string); to be
// called first in main:
//  - SIGPIPE and SIGXFSZ are ignored, so that writing to a closed pipe or
//    past the file-size limit fails with EPIPE or EFBIG like any write;
//  - a failed allocation prints "NAME: out of memory" on standard error,
//    removes the temporary file of a replacement under way and exits with
//    status 1;
//  - SIGINT, SIGTERM and SIGHUP remove that temporary file and then end the
//    program by the same signal at its default disposition, so that the
//    caller still sees what happened. One the program was started with
//    ignored stays ignored.
// On failure fills *err and returns false.
bool guard_process(const char* name, std::string* err);

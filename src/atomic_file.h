// Replacing a result file so that it is always either the complete old file
// or the complete new one, whatever fails or however the program is stopped.
#pragma once

#include <csignal>
#include <string>
#include <string_view>

// Puts `data` into the file that opening `path` for writing would reach:
// `path` with its symbolic links followed (a dangling link creates its
// target), so that a link stays a link.
//
// A regular file or a new one is replaced atomically: `data` goes into a
// temporary file maps.tmp.XXXXXX in the target's directory, which is
// flushed to disk and renamed over it, and the directory is then flushed
// too. The
// replacement keeps an old file's permission bits 0777 (never set-user-ID,
// set-group-ID or sticky) and its owner and group as far as this process may
// set them; a new file gets 0666 less the umask. Any other kind of file (a
// terminal, /dev/null, a FIFO) is written to directly and never renamed
// over; a directory is an error.
//
// On failure fills *err with "PATH: reason" and returns false. Whatever
// failed, no temporary file is left, and `path` is as it was, except when
// flushing the directory fails after the rename: the target then holds the
// new data, which a power loss may still undo. One replacement at a time.
bool replace_file(const std::string& path, std::string_view data, std::string* err);

// Whether replace_file(path, ...) would start: what can be seen before
// writing, judged by the same resolution of `path` and the same rules. It
// fails as replace_file() would for a target that is a directory, a
// directory that is missing, cannot be opened, or in which this process may
// not create a file, and a file written to directly that this process may
// not write. What only writing shows (a full disk, the file-size limit, a
// rename refused in a sticky directory) and what changes meanwhile are left
// to replace_file(). On failure fills *err with "PATH: reason".
bool can_replace(const std::string& path, std::string* err);

// The signals that stop a program, whose handlers are to call
// remove_pending_temp(). replace_file() holds them back while it creates or
// renames its temporary file, so that a handler knows the file exactly when
// it exists.
inline constexpr int stop_signals[] = {SIGINT, SIGTERM, SIGHUP};

// Removes the temporary file of the replacement under way, if there is one.
// Async-signal-safe, allocates nothing: for the handlers of stop_signals and
// of running out of memory, which end the program right after.
void remove_pending_temp();

// Replacing a result file so that it is always either the complete old file
// or the complete new one, whatever fails or however the program is stopped.
#pragma once

#include <string>
#include <string_view>

// Writes `data` to a new file beside `path`, flushes it to disk and renames it
// over `path`. An existing file keeps its permission bits; a new one gets
// 0666 less the umask. On failure removes the new file, leaves `path` as it
// was, fills *err with "PATH: reason" and returns false.
bool replace_file(const std::string& path, std::string_view data, std::string* err);

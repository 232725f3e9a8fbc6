/*
 * Parses an argument list in a single pass, handing option values to the callers' callbacks as
 * they are met and gathering operands in the output record. Errors don't stop the pass: the first
 * one is remembered and turned into a message only at the end. Callbacks may therefore already
 * have run when parsing reports failure.
 */
#include "command_line.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "terminal_text.h"

namespace {

// Built by appending: g++ 12 at -O3 takes "'" + std::string for a memcpy
// that may overlap (-Wrestrict), a false alarm that -Werror makes fatal.
std::string quoted(std::string_view arg) {
  std::string text = "'";
  text += terminal_name(arg);
  text += '\'';
  return text;
}

// The option `arg` names: "--name" or "--name=VALUE"; nullptr for none.
const valued_option* named(const std::vector<valued_option>& options, std::string_view arg,
                           const char** value) {
  for (const valued_option& o : options) {
    const std::string_view name = o.name;
    if (arg == name) {
      *value = nullptr;
      return &o;
    }
    // Requiring '=' right after the name keeps "--secondsx=5" from matching "--seconds".
    // "--seconds=" gives an empty value, not nullptr, so it still reaches the option's callback.
    if (arg.size() > name.size() && arg.starts_with(name) && arg[name.size()] == '=') {
      *value = arg.data() + name.size() + 1;
      return &o;
    }
  }
  return nullptr;
}

}  // namespace

bool read_command_line(int argc, const char* const* argv, const char* program,
                       const std::vector<valued_option>& options, command_line* out,
                       std::string* err, const operand_kind& operands) {
  std::string first_error;
  const auto wrong = [&](const std::string& what) {
    // Later errors are often consequences of the first, and a later --help must still be seen.
    if (first_error.empty()) first_error = what;
  };
  bool options_end = false;
  for (int k = 1; k < argc; ++k) {
    const std::string_view arg = argv[k];
    // A lone "-" lands here too and is reported as an unknown option.
    if (!options_end && arg.starts_with('-')) {
      const char* value = nullptr;
      if (arg == "--") {
        options_end = true;
      } else if (arg == "--help" || arg == "-h") {
        out->help = true;
      } else if (const valued_option* o = named(options, arg, &value); o && !o->needs) {
        if (value != nullptr)
          wrong(std::string(o->name) + " takes no value, found " + quoted(value));
        else
          o->take(nullptr);
      } else if (o) {
        for (int v = 0; v < o->values; ++v) {
          // With two values, "--size=3 4" takes "3" from this argument and "4" from the next.
          // Advancing k here keeps the outer loop from reading a value again as an option or
          // operand.
          if (v > 0 || value == nullptr) value = k + 1 < argc ? argv[++k] : nullptr;
          if (value == nullptr) {
            wrong(std::string(o->name) + " needs " + o->needs + ", found nothing");
            break;
          }
          if (!o->take(value)) {
            wrong(std::string(o->name) + " needs " + o->needs + ", found " + quoted(value));
            break;
          }
        }
      } else {
        wrong("unknown option " + quoted(arg));
      }
    } else if (arg.empty()) {
      wrong(std::string("expected a ") + operands.noun + ", found an empty argument");
    } else if (out->operands.size() >= operands.most) {
      static constexpr const char* counts[] = {"no", "one", "two", "three"};
      const std::string most =
          operands.most < 4 ? counts[operands.most] : std::to_string(operands.most);
      wrong("expected at most " + most + " " + operands.noun + (operands.most == 1 ? "" : "s") +
            ", found " + quoted(arg) + " after " + quoted(out->operands.back()));
    } else {
      // Only the pointer is kept, so argv must outlive *out.
      out->operands.push_back(argv[k]);
      out->base = out->operands.front();
    }
  }
  // With help asked for, *err stays untouched even after an error, so callers must check help
  // before using the operands.
  if (out->help || first_error.empty()) return true;
  *err = first_error + "; see " + program + " --help";
  return false;
}

bool write_help(const char* help, std::string* err) {
  // fputs() may only fill the buffer; flushing brings a write error out here, while errno still
  // tells the reason.
  if (std::fputs(help, stdout) >= 0 && std::fflush(stdout) == 0) return true;
  *err = std::string("standard output: ") + std::strerror(errno);
  return false;
}

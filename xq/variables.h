// The file variables ("@n", "@r", ...) and their values for one file.
#ifndef XQ_VARIABLES_H
#define XQ_VARIABLES_H

#include <array>
#include <optional>
#include <string>
#include <string_view>

// The twelve file variables, in their table order: "@n" "@N" "@r" "@R" "@e"
// "@E" "@p" "@P" "@f" "@F" "@d" "@D".
enum VarIndex {
  VAR_NAME,
  VAR_NAME_UP,
  VAR_ROOT,
  VAR_ROOT_UP,
  VAR_EXT,
  VAR_EXT_UP,
  VAR_PATH,
  VAR_PATH_UP,
  VAR_FULL,
  VAR_FULL_UP,
  VAR_DRIVE,
  VAR_DRIVE_UP,
  VAR_COUNT
};

// The value of each variable for one file or input line. A variable without
// a value stays in the command as typed (standard-input mode gives a value to
// one kind only).
using VarValues = std::array<std::optional<std::string>, VAR_COUNT>;

// The file variables of one path as the file source hands it over: "@e"
// without its dot, "@p" without its final "/", "@d" and "@D" empty (there are
// no drives); the upper-case forms in ASCII upper case.
// uVarsWanted (bit i for VarIndex i) limits the variables made to those a
// template uses (each costs an allocation for every file); a variable left
// out has no value.
VarValues FileVariables(std::string_view strFullSpec, unsigned uVarsWanted = ~0u);

#endif

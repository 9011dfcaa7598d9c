// The line of a group of files (many files per command), built up item by
// item: each item's values are quoted into their variables' lists as the
// item comes, so that a group of thousands of files keeps no copy of each
// file's variables and is put together once, when it is worked.
#ifndef XQ_TEMPLATE_GROUP_H
#define XQ_TEMPLATE_GROUP_H

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "xq/template.h"

class GroupLine {
 public:
  // tmpl must outlive the GroupLine.
  explicit GroupLine(const CommandTemplate& tmpl);

  // Adds one item's values to every list.
  void Append(const VarValues& values);
  // The items appended since the last Take.
  size_t Count() const { return cItems_; }
  // The line of those items, as CommandTemplate::RenderGroup renders it;
  // the next item begins a new group. Count() must not be 0.
  RenderedLine Take();

 private:
  // One variable outside prompt texts, in template order.
  struct List {
    int iVar = -1;
    ShellContext ctx;
    bool fAny = false;  // an item gave the variable a value, empty or not
    std::string strShell;
    std::string strRaw;
    std::vector<size_t> vEnds;
    std::vector<std::string> vEnv;  // its references' entries
  };
  class Writer;

  const CommandTemplate& tmpl_;
  std::vector<List> vLists_;
  // Each variable's values joined by blanks, for prompt texts; only when
  // the template holds a prompt.
  bool fPrompt_ = false;
  std::array<std::optional<std::string>, VAR_COUNT> aJoined_;
  bool fRefused_ = false;
  size_t cItems_ = 0;
  size_t cReferences_ = 0;  // in the group so far
};

#endif

// Many files per command ("+m"): the sources hand their items to a group
// instead of working each; the group is worked as one command line, where
// every variable stands for the list of its items' values
// (GroupLine), and is cut so that each command fits the
// system's limits.
//
// Life: the driver makes the group before the walk (NewRunGroup); a source
// adds each accepted item (Add) and flushes when the items of one place end
// (the walker's end of a directory under a change of directory); the driver
// flushes the rest after the source.
#ifndef XQ_SOURCES_GROUP_H
#define XQ_SOURCES_GROUP_H

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/os2.h"
#include "xq/runner.h"
#include "xq/settings.h"
#include "xq/template.h"
#include "xq/template_group.h"

class Dialogue;  // dialogue.h

class FileGroup {
 public:
  // Works one group: its rendered line and the sizes of its items, in order.
  using Worker = std::function<void(RenderedLine line, const std::vector<uint64_t>& vSizes)>;

  FileGroup(const CommandTemplate& tmpl, const CommandLimits& limits, Worker work);

  // Adds one item. When it would make a subcommand of the group exceed a
  // limit, the group so far is worked first and the item begins the next.
  // An item too large for any command alone still makes a group of its
  // own (its start then fails and is reported).
  void Add(const VarValues& values, uint64_t cbFile);
  // Works the items collected, if any, and begins an empty group.
  void Flush();
  size_t Count() const { return line_.Count(); }

 private:
  // What one item adds to each subcommand: its quoted line and its words.
  void CostOf(const VarValues& values, std::vector<size_t>& vLine,
              std::vector<size_t>& vArgs) const;

  CommandLimits limits_;
  Worker work_;
  size_t cchRefName_;  // the longest name a reference may have
  std::vector<CommandTemplate::VariableSlot> vSlots_;
  std::vector<size_t> vcchReference_;  // per slot: its reference, at most
  std::vector<size_t> vLineBase_, vArgsBase_;  // per subcommand, no item
  std::vector<size_t> vLine_, vArgs_;          // per subcommand, so far
  GroupLine line_;
  std::vector<uint64_t> vSizes_;
  // Scratch for CostOf, kept to spare an allocation per item.
  std::vector<size_t> vLineItem_, vArgsItem_;
};

// The group of a run, cut at the runner's limits: each group is worked
// through ExecALine (its questions through dialogue) and its items counted
// in the runner's totals when it was worked to its end (always, in
// standard-input mode, where every line counts).
std::unique_ptr<FileGroup> NewRunGroup(CommandRunner& runner, Dialogue& dialogue,
                                       const CommandTemplate& tmpl);

#endif

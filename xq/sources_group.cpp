#include "xq/sources_group.h"

#include <utility>

#include "platform/process_limits.h"
#include "xq/execline.h"
#include "xq/progress.h"

FileGroup::FileGroup(const CommandTemplate& tmpl, const CommandLimits& limits, Worker work)
    : limits_(limits),
      work_(std::move(work)),
      cchRefName_(tmpl.ReferencePrefix().size() + 20),
      vSlots_(tmpl.VariableSlots()),
      line_(tmpl) {
  // A reference's text depends on its place alone: measured once per run,
  // not per item.
  const std::string strLongestName(cchRefName_, 'V');
  for (const CommandTemplate::VariableSlot& slot : vSlots_) {
    vcchReference_.push_back(ValueReference(strLongestName, slot.ctx).size());
  }
  vLineBase_ = tmpl.LiteralBytes();
  // The template's own words: at most one per two bytes of its text, and the
  // program's name.
  for (size_t cb : vLineBase_) vArgsBase_.push_back(cb + (cb / 2 + 2) * ProcArgumentCost(0));
  vLine_ = vLineBase_;
  vArgs_ = vArgsBase_;
}

void FileGroup::CostOf(const VarValues& values, std::vector<size_t>& vLine,
                       std::vector<size_t>& vArgs) const {
  vLine.assign(vLineBase_.size(), 0);
  vArgs.assign(vArgsBase_.size(), 0);
  for (size_t iSlot = 0; iSlot < vSlots_.size(); ++iSlot) {
    const CommandTemplate::VariableSlot& slot = vSlots_[iSlot];
    const std::optional<std::string>& value = values[slot.iVar];
    if (!value || value->empty()) continue;
    vArgs[slot.iSub] += ProcArgumentCost(value->size());
    ++vLine[slot.iSub];  // the blank before it
    if (!limits_.fReferences || ShellValueForm(*value, slot.ctx) != ValueForm::Reference) {
      // As typed: ListPlace keeps the template's "$" and "\" from joining it.
      vLine[slot.iSub] += value->size();
      continue;
    }
    // The reference, and its variable in the environment (the program
    // started gets that environment too).
    vLine[slot.iSub] += vcchReference_[iSlot];
    vArgs[slot.iSub] += ProcArgumentCost(cchRefName_ + 1 + ReferencedValue(*value, slot.ctx).size());
  }
}

void FileGroup::Add(const VarValues& values, uint64_t cbFile) {
  CostOf(values, vLineItem_, vArgsItem_);
  bool fFits = true;
  for (size_t i = 0; i < vLine_.size(); ++i) {
    fFits = fFits && vLine_[i] + vLineItem_[i] <= limits_.cbLine &&
            vArgs_[i] + vArgsItem_[i] <= limits_.cbArgs;
  }
  if (!fFits) Flush();
  for (size_t i = 0; i < vLine_.size(); ++i) {
    vLine_[i] += vLineItem_[i];
    vArgs_[i] += vArgsItem_[i];
  }
  line_.Append(values);
  vSizes_.push_back(cbFile);
}

void FileGroup::Flush() {
  if (line_.Count() == 0) return;
  RenderedLine line = line_.Take();
  std::vector<uint64_t> vSizes;
  vSizes.swap(vSizes_);
  vLine_ = vLineBase_;
  vArgs_ = vArgsBase_;
  work_(std::move(line), vSizes);
}

std::unique_ptr<FileGroup> NewRunGroup(CommandRunner& runner, Dialogue& dialogue,
                                       const CommandTemplate& tmpl) {
  auto work = [&runner, &dialogue](RenderedLine line, const std::vector<uint64_t>& vSizes) {
    runner.progress.LineWeighs(vSizes.size());
    const BOOL fDone = ExecALine(std::move(line), dialogue, runner);
    if (dialogue.Ended() != Dialogue::End::None) return;
    if (!fDone && !runner.settings.StdinMode()) return;
    for (uint64_t cb : vSizes) runner.totals.Worked(cb);
  };
  return std::make_unique<FileGroup>(tmpl, runner.Limits(), work);
}

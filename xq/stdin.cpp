#include "xq/stdin.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <utility>
#include <sys/stat.h>
#include <unistd.h>

#include "lib/cstring.h"
#include "platform/process_limits.h"
#include "xq/execline.h"
#include "xq/launch.h"
#include "xq/progress.h"

namespace {

// Standard input is a regular file: it ends, and it can be read ahead.
bool StdinIsFile() {
  struct stat st {};
  return fstat(STDIN_FILENO, &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

StdinItemReader::StdinItemReader(FILE* pfile, bool fNulItems, size_t cbLongest)
    : pfile_(pfile), chEnd_(fNulItems ? '\0' : '\n'), cbLongest_(cbLongest) {}

StdinRead StdinItemReader::Next(std::string& strItem) {
  strItem.clear();
  cbLength_ = 0;
  // One byte more than the longest line is held, for a CR that may yet
  // turn out to stand before the line end.
  const size_t cbHeld = chEnd_ == '\n' && cbLongest_ != SIZE_MAX ? cbLongest_ + 1 : cbLongest_;
  bool fEnded = false;
  int ch;
  while ((ch = getc_unlocked(pfile_)) != EOF) {
    if (ch == chEnd_) {
      fEnded = true;
      break;
    }
    if (cbLength_++ < cbHeld) strItem += static_cast<char>(ch);
  }
  if (!fEnded && cbLength_ == 0) return StdinRead::End;
  ++ulNumber_;
  const bool fHeldWhole = cbLength_ <= cbHeld;
  if (fEnded && chEnd_ == '\n' && fHeldWhole && !strItem.empty() && strItem.back() == '\r') {
    strItem.pop_back();
    --cbLength_;
  }
  if (cbLength_ > cbLongest_) {
    strItem.clear();
    return StdinRead::TooLong;
  }
  return strItem.empty() ? StdinRead::Empty : StdinRead::Item;
}

size_t StdinLongestItem(const CommandLimits& limits) {
  size_t cb = std::min(kProcMaxArgument - 1, limits.cbLine);
  if (limits.cbArgs > ProcArgumentCost(0)) cb = std::min(cb, limits.cbArgs - ProcArgumentCost(0));
  return cb;
}

VarValues StdinVariables(const CommandTemplate& tmpl, std::string_view svLine) {
  VarValues values;
  for (int iVar : {VAR_NAME, VAR_NAME_UP, VAR_FULL, VAR_FULL_UP}) {
    if (!tmpl.Uses(iVar)) continue;
    std::string str(svLine);
    if (iVar == VAR_NAME_UP || iVar == VAR_FULL_UP) StrUpperInSitu(str);
    values[iVar] = std::move(str);
    break;
  }
  return values;
}

void WorkByStdin(const RunContext& run) {
  const CommandTemplate& tmpl = run.tmpl;
  std::string strLine;
  const size_t cbLongest = StdinLongestItem(run.runner.Limits());
  StdinItemReader reader(stdin, run.settings.NulItems, cbLongest);
  const char* pszItem = run.settings.NulItems ? "item" : "line";
  uint64_t cEmpty = 0;
  // Once the user has ended the run at a question (maybe a group's), nothing
  // more is read, counted or said.
  auto ended = [&run] { return run.dialogue.Ended() != Dialogue::End::None; };
  const bool fCountRest = StdinIsFile();
  uint64_t cWorked = 0;  // items handed to a command line or a group
  bool fAtEnd = false;
  for (StdinRead eRead; !ended();) {
    // "h=": what is left of a file is counted as not started; a pipe or a
    // terminal may never end ("yes | xq ..."), so it is left unread.
    if (!fCountRest && LaunchHalted(run.settings, run.totals)) {
      run.totals.fRestUnread = true;
      break;
    }
    if ((eRead = reader.Next(strLine)) == StdinRead::End) {
      fAtEnd = true;
      break;
    }
    if (eRead == StdinRead::Empty) {
      ++cEmpty;
      continue;
    }
    if (eRead == StdinRead::TooLong) {
      if (run.settings.Verbosity >= 1) {
        std::cerr << "xq: input " << pszItem << ' ' << reader.Number() << " is "
                  << reader.Length() << " bytes, longer than a command can take ("
                  << cbLongest << "), skipped\n"
                  << std::flush;
      }
      run.totals.Problem();
      continue;
    }
    // No argument can carry a NUL: the command would get a different name
    // than the line holds.
    if (strLine.find('\0') != std::string::npos) {
      std::cerr << "xq: input line holds a NUL byte, skipped: " << StrShowable(strLine) << "\n"
                << std::flush;
      run.totals.Problem();
      continue;
    }
    if (run.pGroup) {
      ++cWorked;
      run.pGroup->Add(StdinVariables(tmpl, strLine), 0);
      continue;  // counted when its group is worked
    }
    RenderedLine line = tmpl.Render(StdinVariables(tmpl, strLine), LineNeeds(run.settings));
    if (ReportRefusedValue(line, strLine)) {
      run.totals.Problem();
      continue;
    }
    ++cWorked;
    ExecALine(std::move(line), run.dialogue, run.runner, strLine);
    if (!ended()) run.totals.Worked(0);
  }
  if (ended()) return;
  // Read whole: how many there are is known now, before the last group of
  // "+m" and the last jobs have run.
  if (fAtEnd) run.runner.progress.TotalKnown(cWorked);
  if (cEmpty != 0 && run.settings.Verbosity >= 1) {
    std::cerr << "xq: " << cEmpty << " empty input " << pszItem << (cEmpty == 1 ? "" : "s")
              << " skipped\n"
              << std::flush;
  }
}

uint64_t StdinItemCount(const RunSettings& settings) {
  if (!StdinIsFile()) return 0;
  off_t off = lseek(STDIN_FILENO, 0, SEEK_CUR);
  if (off < 0) return 0;
  const char chEnd = settings.NulItems ? '\0' : '\n';
  uint64_t cItems = 0;
  size_t cbItem = 0;  // the item so far, a CR before a line end not counted
  bool fCr = false;
  char ab[65536];
  for (;;) {
    const ssize_t n = pread(STDIN_FILENO, ab, sizeof ab, off);
    if (n <= 0) break;
    off += n;
    for (ssize_t i = 0; i < n; ++i) {
      if (ab[i] == chEnd) {
        if (cbItem > (fCr && chEnd == '\n' ? 1u : 0u)) ++cItems;
        cbItem = 0;
        fCr = false;
      } else {
        ++cbItem;
        fCr = ab[i] == '\r';
      }
    }
  }
  if (cbItem != 0) ++cItems;
  return cItems;
}

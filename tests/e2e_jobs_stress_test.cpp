// End-to-end runs of many short commands at once (j=N), thousands of them,
// where each ends its own way: well, with a status, by a signal, or past
// the time limit. Whatever order they end in, each line's output must come
// once and whole, and each command's result must be counted once, in the
// summary, the failed list, the exit status and the journal. A result lost,
// counted twice or given to the wrong line shows here.
#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/run.h"

using namespace xqtest;

namespace {

// The sanitizers make every start of xq's dearer; fewer lines there still
// keep many jobs ending while others start.
#if defined(__SANITIZE_ADDRESS__)
constexpr size_t kScaleDown = 5;
#else
constexpr size_t kScaleDown = 1;
#endif

// How a command ends, chosen by its file's extension.
enum class Ending { Ok, Big, Fail, Term, Kill, Nap };

const char* ExtensionOf(Ending e) {
  switch (e) {
    case Ending::Ok: return "ok";
    case Ending::Big: return "big";
    case Ending::Fail: return "fail";
    case Ending::Term: return "term";
    case Ending::Kill: return "kill";
    case Ending::Nap: return "nap";
  }
  return "";
}

// Says on each stream, in two writes, which item it works and in which
// directory, then ends as the item's extension says. A big one's second
// line is longer than a pipe holds, so that an output written while
// another is written would break it. A nap outlasts any time limit of the
// tests.
const char kCommand[] =
    "#!/bin/sh\n"
    "k=\"$1 in ${PWD##*/}\"\n"
    "echo \"$k out 1\"; echo \"$k err 1\" >&2\n"
    "case $1 in\n"
    "*.big) printf '%s out 2 %70000s\\n' \"$k\" '' ;;\n"
    "*) echo \"$k out 2\" ;;\n"
    "esac\n"
    "echo \"$k err 2\" >&2\n"
    "case $1 in\n"
    "*.fail) exit 3 ;;\n"
    "*.term) kill -TERM $$ ;;\n"
    "*.kill) kill -KILL $$ ;;\n"
    "*.nap) sleep 30 ;;\n"
    "esac\n";

constexpr size_t kDirs = 10;

struct Item {
  std::string strDir;   // d0 ... d9
  std::string strName;  // 00042.fail
  Ending e = Ending::Ok;
  std::string Rel() const { return strDir + "/" + strName; }
};

// One in ten fails, one in twenty dies of SIGTERM and one in twenty of
// SIGKILL; a few write a long line; cNaps sleep, spread over the run. In
// the order the lines start: by directory, then by name (the walk's byte
// order, which standard input is given in too).
std::vector<Item> Items(size_t cItems, size_t cNaps) {
  std::vector<Item> v;
  for (size_t i = 0; i < cItems; ++i) {
    Ending e = Ending::Ok;
    switch (i % 20) {
      case 0:
      case 1: e = Ending::Fail; break;
      case 2: e = Ending::Term; break;
      case 3: e = Ending::Kill; break;
      default: e = i % 500 == 7 ? Ending::Big : Ending::Ok;
    }
    if (cNaps != 0 && i % (cItems / cNaps) == cItems / cNaps / 2) e = Ending::Nap;
    std::string strNumber = std::to_string(i);
    strNumber.insert(0, strNumber.size() < 5 ? 5 - strNumber.size() : 0, '0');
    v.push_back({"d" + std::to_string(i % kDirs), strNumber + "." + ExtensionOf(e), e});
  }
  std::sort(v.begin(), v.end(), [](const Item& a, const Item& b) { return a.Rel() < b.Rel(); });
  return v;
}

// 10000 as xq's summary writes it: 10,000.
std::string WithCommas(size_t c) {
  std::string str = std::to_string(c);
  for (size_t i = str.size(); i > 3; i -= 3) str.insert(i - 3, ",");
  return str;
}

// How many items, how they are given and how their commands start.
struct RunKind {
  const char* pszName;
  size_t cItems;
  bool fStdin;  // the items are standard input's (NUL-ended) lines, else files
  std::vector<std::string> vOptions;
  std::string strTail;  // the template's rest after "ACT @n"
  bool fDirect;         // +x: no shell, and none of its lines for a death
  bool fKeepOrder;      // +k: outputs in the order the lines started
};

// What the run must show of one item.
struct Expected {
  std::string strKey;  // what its lines begin with: its argument and its directory
  std::vector<std::string> vOut;  // its standard output, line by line
  std::vector<std::string> vErr;  // its standard error
  // A line its standard error may end in: after a stop by the time limit,
  // the shell's line for the death, which xq's own start of the program
  // writes, and a shell stopped with its program does not.
  std::string strErrMayEnd;
  std::string strFile;  // as the failed list and the journal name it
  std::string strCommand;
  // What the failed list may say of it; empty when it must not fail.
  std::vector<std::string> vFailure;
  // The journal's status and signal fields it may have.
  std::vector<std::string> vStatus;
};

// A death by a signal: the failed list and the journal tell it as a death
// where xq started the program itself, as the status 128+N where a shell
// between saw it. Without +x the shell's line for it ends the error output,
// whether the shell or xq in its stead writes it.
void DiedOf(Expected& x, const RunKind& kind, int iSignal, const char* pszAbbrev,
            const char* pszShellLine) {
  const std::string strStatus = std::to_string(128 + iSignal);
  x.vFailure = {std::string("killed by SIG") + pszAbbrev};
  x.vStatus = {strStatus + "\t" + std::to_string(iSignal)};
  if (!kind.fDirect) {
    x.vErr.push_back(pszShellLine);
    x.vFailure.push_back("exit " + strStatus);
    x.vStatus.push_back(strStatus + "\t0");
  }
}

// strRoot: the directory of the run (the current one of a run of standard
// input).
Expected ExpectedOf(const Item& item, const RunKind& kind, const std::string& strAct,
                    const std::string& strRoot) {
  Expected x;
  const std::string strArg = kind.fStdin ? item.Rel() : item.strName;
  const std::string strDir = kind.fStdin ? strRoot.substr(strRoot.rfind('/') + 1) : item.strDir;
  x.strKey = strArg + " in " + strDir;
  x.vOut = {x.strKey + " out 1", x.strKey + " out 2"};
  if (item.e == Ending::Big) x.vOut.back() += " " + std::string(70000, ' ');
  x.vErr = {x.strKey + " err 1", x.strKey + " err 2"};
  x.strFile = kind.fStdin ? item.Rel() : strRoot + "/" + item.Rel();
  x.strCommand = strAct + " " + strArg + kind.strTail;
  x.vStatus = {"0\t0"};
  switch (item.e) {
    case Ending::Ok:
    case Ending::Big: break;
    case Ending::Fail:
      x.vFailure = {"exit 3"};
      x.vStatus = {"3\t0"};
      break;
    case Ending::Term: DiedOf(x, kind, 15, "TERM", "Terminated"); break;
    case Ending::Kill: DiedOf(x, kind, 9, "KILL", "Killed"); break;
    case Ending::Nap:
      x.vFailure = {"timed out"};
      x.vStatus = {"timeout\t15", "timeout\t9"};
      if (!kind.fDirect) x.strErrMayEnd = "Terminated";
      break;
  }
  return x;
}

// Problems found in a run, the first few told in full: thousands of lines
// out of place would bury the first.
class Problems {
 public:
  void Add(const std::string& str) {
    if (c_++ < kShown) str_ += "  " + str + "\n";
  }
  size_t Count() const { return c_; }
  std::string Text() const {
    return str_ + (c_ > kShown ? "  and " + std::to_string(c_ - kShown) + " more\n" : "");
  }

 private:
  static constexpr size_t kShown = 12;
  size_t c_ = 0;
  std::string str_;
};

std::string Shown(const std::string& str) {
  if (str.size() <= 80) return "\"" + str + "\"";
  return "\"" + str.substr(0, 80) + "...\" (" + std::to_string(str.size()) + " bytes)";
}

std::vector<std::string> LinesOf(const std::string& strText, Problems& problems) {
  std::vector<std::string> v;
  std::istringstream s(strText);
  std::string str;
  while (std::getline(s, str)) v.push_back(str);
  if (!strText.empty() && strText.back() != '\n') problems.Add("the text does not end a line");
  return v;
}

// Reads one stream of the run: each job's lines one right after the
// other, exactly as it wrote them, each job's once, until a line that
// begins with svTail (xq's own text after the jobs'). Returns the items'
// keys in the order their outputs came; *piTail is where the tail begins.
std::vector<std::string> ReadJobOutputs(const std::vector<std::string>& vLines,
                                        const std::map<std::string, const Expected*>& mByKey,
                                        bool fErr, std::string_view svTail, size_t* piTail,
                                        Problems& problems) {
  const std::string strFirst = fErr ? " err 1" : " out 1";
  std::vector<std::string> vOrder;
  std::set<std::string> setSeen;
  size_t i = 0;
  while (i < vLines.size() && vLines[i].rfind(svTail, 0) != 0) {
    const std::string& str = vLines[i];
    const std::string strAt = (fErr ? "stderr line " : "stdout line ") + std::to_string(i + 1);
    if (str.size() < strFirst.size() ||
        str.compare(str.size() - strFirst.size(), strFirst.size(), strFirst) != 0) {
      problems.Add(strAt + " begins no job's output: " + Shown(str));
      ++i;
      continue;
    }
    const std::string strKey = str.substr(0, str.size() - strFirst.size());
    auto it = mByKey.find(strKey);
    if (it == mByKey.end()) {
      problems.Add(strAt + " is no item's: " + Shown(str));
      ++i;
      continue;
    }
    const std::vector<std::string>& vWant = fErr ? it->second->vErr : it->second->vOut;
    const size_t cHave = std::min(vWant.size(), vLines.size() - i);
    const auto itDiffer = std::mismatch(vWant.begin(), vWant.begin() + cHave, vLines.begin() + i);
    if (cHave < vWant.size() || itDiffer.first != vWant.begin() + cHave) {
      const size_t iAt = i + (itDiffer.first - vWant.begin());
      problems.Add(strAt + ": the output of " + strKey + " is broken at line " +
                   std::to_string(iAt + 1) + ": " +
                   (iAt < vLines.size() ? Shown(vLines[iAt]) : "the end") + " instead of " +
                   Shown(iAt - i < vWant.size() ? vWant[iAt - i] : ""));
      ++i;
      continue;
    }
    if (!setSeen.insert(strKey).second)
      problems.Add(strAt + ": the output of " + strKey + " again");
    i += vWant.size();
    const std::string& strMayEnd = it->second->strErrMayEnd;
    if (fErr && !strMayEnd.empty() && i < vLines.size() && vLines[i] == strMayEnd) ++i;
    vOrder.push_back(strKey);
  }
  for (const auto& [strKey, px] : mByKey) {
    if (setSeen.count(strKey) == 0)
      problems.Add(std::string(fErr ? "stderr" : "stdout") + " lacks the output of " + strKey);
  }
  *piTail = i;
  return vOrder;
}

// Where the outputs came in another order than their lines started, or "".
std::string FirstOutOfOrder(const std::vector<std::string>& vCame,
                            const std::vector<std::string>& vStarted) {
  const size_t c = std::min(vCame.size(), vStarted.size());
  const auto itDiffer = std::mismatch(vCame.begin(), vCame.begin() + c, vStarted.begin());
  const size_t i = itDiffer.first - vCame.begin();
  if (i == c && vCame.size() == vStarted.size()) return "";
  return "output " + std::to_string(i + 1) + " is " + (i < vCame.size() ? vCame[i] : "missing") +
         "'s, started " + (i < vStarted.size() ? vStarted[i] : "none");
}

// The journal: its header, then one record for each command, each with the
// status its item's ending gives, its own command, and a number of its own.
void CheckJournal(const std::string& strJournal,
                  const std::map<std::string, const Expected*>& mByFile, Problems& problems) {
  std::vector<std::string> vLines = LinesOf(strJournal, problems);
  if (vLines.empty() || vLines.front() != "seq\tstart\tseconds\tstatus\tsignal\tfile\tcommand") {
    problems.Add("the journal has no header: " + Shown(vLines.empty() ? "" : vLines.front()));
    return;
  }
  std::set<std::string> setFiles;
  std::set<unsigned long> setSeq;
  for (size_t i = 1; i < vLines.size(); ++i) {
    std::vector<std::string> vFields;
    std::istringstream s(vLines[i]);
    std::string str;
    while (std::getline(s, str, '\t')) vFields.push_back(str);
    const std::string strAt = "journal line " + std::to_string(i + 1) + " " + Shown(vLines[i]);
    if (vFields.size() != 7) {
      problems.Add(strAt + " is not a record");
      continue;
    }
    auto it = mByFile.find(vFields[5]);
    if (it == mByFile.end()) {
      problems.Add(strAt + " names no item");
      continue;
    }
    const Expected& x = *it->second;
    if (!setFiles.insert(vFields[5]).second) problems.Add(strAt + ": its file again");
    const unsigned long ulSeq = std::strtoul(vFields[0].c_str(), nullptr, 10);
    if (ulSeq == 0 || ulSeq > mByFile.size() || !setSeq.insert(ulSeq).second)
      problems.Add(strAt + ": not a number of its own from 1 to " + std::to_string(mByFile.size()));
    const std::string strStatus = vFields[3] + "\t" + vFields[4];
    if (std::find(x.vStatus.begin(), x.vStatus.end(), strStatus) == x.vStatus.end())
      problems.Add(strAt + ": status " + x.vStatus.front() + " expected");
    if (vFields[6] != x.strCommand)
      problems.Add(strAt + ": command " + Shown(x.strCommand) + " expected");
  }
  if (setFiles.size() != mByFile.size())
    problems.Add("the journal records " + std::to_string(setFiles.size()) + " of " +
                 std::to_string(mByFile.size()) + " commands");
}

// xq's own text after the jobs' on standard error: how many of all failed,
// the first ten, each once with what its ending gives, then how many more.
void CheckFailedList(const std::vector<std::string>& vTail,
                     const std::map<std::string, const Expected*>& mByFile, size_t cFailed,
                     Problems& problems) {
  std::vector<std::string> vWant = {"xq: " + std::to_string(cFailed) + " of " +
                                    std::to_string(mByFile.size()) + " commands failed"};
  const size_t cListed = std::min<size_t>(cFailed, 10);
  if (vTail.empty() || vTail.front() != vWant.front()) {
    problems.Add("stderr ends in " + Shown(vTail.empty() ? "" : vTail.front()) + " instead of " +
                 Shown(vWant.front()));
    return;
  }
  if (cFailed > cListed) vWant.push_back("  and " + std::to_string(cFailed - cListed) + " more");
  if (vTail.size() != 1 + cListed + (cFailed > cListed ? 1 : 0) || vTail.back() != vWant.back()) {
    problems.Add("the failed list is " + std::to_string(vTail.size()) + " lines ending in " +
                 Shown(vTail.back()) + ", not " + std::to_string(vWant.size() + cListed) +
                 " ending in " + Shown(vWant.back()));
    return;
  }
  std::set<std::string> setListed;
  for (size_t i = 1; i <= cListed; ++i) {
    const std::string& str = vTail[i];
    const size_t iColon = str.find(": ");
    auto it = iColon == std::string::npos || str.rfind("  ", 0) != 0
                  ? mByFile.end()
                  : mByFile.find(str.substr(2, iColon - 2));
    if (it == mByFile.end()) {
      problems.Add("the failed list names no item: " + Shown(str));
      continue;
    }
    const std::vector<std::string>& vFailure = it->second->vFailure;
    if (std::find(vFailure.begin(), vFailure.end(), str.substr(iColon + 2)) == vFailure.end())
      problems.Add("the failed list says " + Shown(str) +
                   (vFailure.empty() ? ", of a command that worked" : ", not " + vFailure.front()));
    if (!setListed.insert(it->first).second)
      problems.Add("the failed list names twice: " + Shown(str));
  }
}

class E2eJobsStress : public testing::Test {
 protected:
  void SetUp() override {
    t_.Add({"tmp/"});
    t_.WriteExecutable("act", kCommand);
  }

  // Runs the items as the kind says, with a journal, in a tree of its own
  // (its directories d0 ... d9; standard input's lines name them too), and
  // checks every output and result. vExtra: more options (a time limit).
  void RunAndCheck(const RunKind& kind, size_t cNaps = 0,
                   const std::vector<std::string>& vExtra = {}) {
    const std::vector<Item> vItems = Items(kind.cItems, cNaps);
    // A tree and a journal of its own: a journal goes on from its last run.
    const std::string strRun = "run" + std::to_string(++cRuns_);
    const std::string strJournal = t_.Path(strRun + ".tsv");
    t_.Add({strRun + "/"});
    std::string strInput;
    for (const Item& item : vItems) {
      if (kind.fStdin) {
        strInput += item.Rel() + '\0';
      } else {
        t_.Write(strRun + "/" + item.Rel(), "");
      }
    }
    std::vector<Expected> vExpected;
    vExpected.reserve(vItems.size());
    std::map<std::string, const Expected*> mByKey, mByFile;
    size_t cFailed = 0;
    std::vector<std::string> vStartOrder;
    for (const Item& item : vItems) {
      vExpected.push_back(ExpectedOf(item, kind, t_.Path("act"), t_.Path(strRun)));
      const Expected& x = vExpected.back();
      mByKey[x.strKey] = &x;
      mByFile[x.strFile] = &x;
      vStartOrder.push_back(x.strKey);
      if (!x.vFailure.empty()) ++cFailed;
    }

    std::vector<std::string> vArgs = {t_.Path("act") + " @n" + kind.strTail};
    if (!kind.fStdin) vArgs.insert(vArgs.end(), {"*", "+s"});
    vArgs.insert(vArgs.end(), kind.vOptions.begin(), kind.vOptions.end());
    vArgs.insert(vArgs.end(), vExtra.begin(), vExtra.end());
    vArgs.push_back("J=" + strJournal);
    RunOptions o = InTreeWithOwnTmp(t_, strRun);
    if (kind.fStdin) {
      o.closeStdin = false;
      o.input = strInput;
    }
    const RunResult r = RunXq(vArgs, o);

    // Some failed: status 1, whatever order they failed in.
    EXPECT_EQ(1, r.status) << r.signal;
    Problems problems;
    size_t iTail = 0;
    const std::vector<std::string> vOutLines = LinesOf(r.out, problems);
    const std::vector<std::string> vOutOrder =
        ReadJobOutputs(vOutLines, mByKey, false, "Total ", &iTail, problems);
    const std::vector<std::string> vSummary(vOutLines.begin() + iTail, vOutLines.end());
    EXPECT_EQ(
        std::vector<std::string>{"Total Files " + WithCommas(vItems.size()) + " Total Bytes 0"},
        vSummary);
    const std::vector<std::string> vErrLines = LinesOf(r.err, problems);
    const std::vector<std::string> vErrOrder =
        ReadJobOutputs(vErrLines, mByKey, true, "xq: ", &iTail, problems);
    CheckFailedList(std::vector<std::string>(vErrLines.begin() + iTail, vErrLines.end()), mByFile,
                    cFailed, problems);
    CheckJournal(t_.Read(strRun + ".tsv"), mByFile, problems);
    EXPECT_EQ(0u, problems.Count()) << problems.Text();
    if (kind.fKeepOrder) {
      EXPECT_EQ("", FirstOutOfOrder(vOutOrder, vStartOrder)) << "stdout";
      EXPECT_EQ("", FirstOutOfOrder(vErrOrder, vStartOrder)) << "stderr";
    }
    EXPECT_EQ(std::vector<std::string>{}, Entries(t_.Path("tmp")));
  }

  TempTree t_;
  int cRuns_ = 0;
};

TEST_F(E2eJobsStress, ThousandsOfCommandsEachOutputWholeAndEachResultCountedOnce) {
  const RunKind aKinds[] = {
      {"files, j=4, started as the shell would", 10000 / kScaleDown, false, {"j=4"}, "", false,
       false},
      {"files, j=2, +x, +k", 2000 / kScaleDown, false, {"j=2", "+x", "+k"}, "", true, true},
      // A redirection: each command goes to the shell itself.
      {"standard input, +0, j=2, +k, through the shell", 1000 / kScaleDown, true,
       {"+0", "j=2", "+k"}, " </dev/null", false, true},
  };
  for (const RunKind& kind : aKinds) {
    SCOPED_TRACE(kind.pszName);
    RunAndCheck(kind);
  }
}

TEST_F(E2eJobsStress, CommandsPastTheTimeLimitAmongManyAreStoppedAndCountedOnce) {
  // Without +k: a nap's line would hold the outputs of the lines after it
  // back, and soon their starts.
  const RunKind aKinds[] = {
      {"j=4", 400, false, {"j=4"}, "", false, false},
      {"j=2, +x", 400, false, {"j=2", "+x"}, "", true, false},
  };
  for (const RunKind& kind : aKinds) {
    SCOPED_TRACE(kind.pszName);
    RunAndCheck(kind, 3, {"t=2"});
  }
}

}  // namespace

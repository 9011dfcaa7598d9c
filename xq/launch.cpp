#include "xq/launch.h"

#include <errno.h>
#include <sys/wait.h>
#include <time.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string>

#include "xq/standin.h"
#include "xq/message.h"

namespace {

ProcPlace PlaceOf(const RunSettings& settings, const DirHandle* pDir) {
  ProcPlace place(settings.ChildStdin());
  if (pDir != nullptr) place.fdDir = pDir->Descriptor();
  return place;
}

// The shell's place also hands over the command's referenced values.
ProcPlace ShellPlaceOf(const Subcommand& cmd, ProcPlace place) {
  place.pvEnv = &cmd.vEnv;
  return place;
}

// Fills in a start that failed: reported, its errno kept, the status -1.
long StartFailed(APIRET rc, const std::string& strProgram, const RunSettings& settings,
                 APIRET* prcStart) {
  LaunchReportFailure(rc, strProgram, settings);
  *prcStart = rc;
  return -1;
}

// The default mode: each subcommand through /bin/sh, or by the shell's
// stand-in where the shell would only start a program: one process instead
// of two.
class ShellStart final : public CommandStart {
 public:
  explicit ShellStart(const RunSettings& settings) : settings_(settings) {}

  long Run(const Subcommand& cmd, const DirHandle* pDir, APIRET* prcStart) override {
    const ProcPlace place = ShellPlaceOf(cmd, PlaceOf(settings_, pDir));
    // The stand-in looks programs up from the current directory: only there.
    if (pDir == nullptr) {
      if (std::optional<long> olStatus = standIn_.StartWithoutShell(cmd.strLine, place)) {
        return *olStatus;
      }
    }
    long lStatus = 0;
    const APIRET rc = ProcShell(cmd.strLine, place, &lStatus);
    return rc == NO_ERROR ? lStatus : StartFailed(rc, Program(cmd), settings_, prcStart);
  }

  APIRET Start(const Subcommand& cmd, const ProcPlace& place, bool fHere, pid_t* ppid,
               bool* pfLikeShell) override {
    *ppid = 0;
    *pfLikeShell = false;
    const ProcPlace shellPlace = ShellPlaceOf(cmd, place);
    if (fHere && standIn_.StartedWithoutShell(cmd.strLine, shellPlace, ppid)) {
      *pfLikeShell = true;
      return NO_ERROR;
    }
    return ProcStartShell(cmd.strLine, shellPlace, ppid);
  }

  std::string Program(const Subcommand&) const override { return "/bin/sh"; }

 private:
  const RunSettings& settings_;
  StandIn standIn_;
};

// "+x": the words started directly, without a shell. A subcommand that
// expanded to no word at all has nothing to start.
class DirectStart final : public CommandStart {
 public:
  explicit DirectStart(const RunSettings& settings) : settings_(settings) {}

  long Run(const Subcommand& cmd, const DirHandle* pDir, APIRET* prcStart) override {
    if (cmd.vWords.empty()) return 0;
    long lStatus = 0;
    const APIRET rc = ProcSpawn(cmd.vWords, PlaceOf(settings_, pDir), &lStatus);
    return rc == NO_ERROR ? lStatus : StartFailed(rc, Program(cmd), settings_, prcStart);
  }

  APIRET Start(const Subcommand& cmd, const ProcPlace& place, bool, pid_t* ppid,
               bool* pfLikeShell) override {
    *ppid = 0;
    *pfLikeShell = false;
    if (cmd.vWords.empty()) return NO_ERROR;
    return ProcStartSpawn(cmd.vWords, place, ppid);
  }

  std::string Program(const Subcommand& cmd) const override {
    return cmd.vWords.empty() ? std::string("/bin/sh") : cmd.vWords.front();
  }

 private:
  const RunSettings& settings_;
};

struct timespec Now(clockid_t clock) {
  struct timespec ts {};
  clock_gettime(clock, &ts);
  return ts;
}

double SecondsBetween(const struct timespec& tsFrom, const struct timespec& tsTo) {
  return static_cast<double>(tsTo.tv_sec - tsFrom.tv_sec) +
         static_cast<double>(tsTo.tv_nsec - tsFrom.tv_nsec) / 1e9;
}

}  // namespace

bool LaunchHalted(const RunSettings& settings, const RunTotals& totals) {
  return settings.ulHaltAfter != 0 && totals.ulFailedCommands >= settings.ulHaltAfter;
}

bool LaunchMayStart(const Subcommand& cmd, std::string_view svItem, const RunSettings& settings,
                    RunTotals& totals, const Journal& journal) {
  if (LaunchHalted(settings, totals)) {
    ++totals.ulNotStarted;
    return false;
  }
  // The line is made only when a resumed journal could hold it.
  if (journal.SkipsDone() && journal.RecordsDone(svItem, ShownWithValues(cmd.vEnv, cmd.strLine))) {
    ++totals.ulSkippedDone;
    return false;
  }
  return true;
}

CommandResult LaunchBegin(const Subcommand& cmd, std::string_view svItem, Journal& journal) {
  CommandResult result;
  result.strItem = svItem;
  // Making the line costs as much as writing a script line: only for a
  // journal.
  if (journal.Records()) result.strLine = ShownWithValues(cmd.vEnv, cmd.strLine);
  result.ulSeq = journal.NextSeq();
  result.tsStart = Now(CLOCK_REALTIME);
  result.tsMonotonic = Now(CLOCK_MONOTONIC);
  return result;
}

void LaunchEnded(CommandResult& result, long lStatus, APIRET rcStart, RunTotals& totals,
                 Journal& journal) {
  result.dSeconds = SecondsBetween(result.tsMonotonic, Now(CLOCK_MONOTONIC));
  const ProcEnd end = ProcTakeLastEnd();
  result.lStatus = lStatus;
  result.rcStart = rcStart;
  result.fTimedOut = end.fTimedOut;
  result.iSignal = WIFSIGNALED(end.iWaitStatus) ? WTERMSIG(end.iWaitStatus) : 0;
  journal.Write(result);
  totals.CommandEnded(result);
}

void LaunchCommand(const Subcommand& cmd, std::string_view svItem, CommandStart& start,
                   const RunSettings& settings, RunTotals& totals, Journal& journal) {
  if (!LaunchMayStart(cmd, svItem, settings, totals, journal)) return;
  CommandResult result = LaunchBegin(cmd, svItem, journal);
  APIRET rcStart = NO_ERROR;
  const long lStatus = start.Run(cmd, nullptr, &rcStart);
  LaunchEnded(result, lStatus, rcStart, totals, journal);
}

std::unique_ptr<CommandStart> NewShellStart(const RunSettings& settings) {
  return std::make_unique<ShellStart>(settings);
}

std::unique_ptr<CommandStart> NewDirectStart(const RunSettings& settings) {
  return std::make_unique<DirectStart>(settings);
}

// xq's own voice, so that it does not read as the program's message; the
// name shown escaped, so that it cannot forge a line of its own.
void LaunchReportFailure(APIRET rc, const std::string& strProgram, const RunSettings& settings) {
  if (settings.Verbosity < 1) return;
  std::fprintf(stderr, "%s\n", XqCannotStart(strProgram, rc).c_str());
}

#include "platform/process_as_shell.h"

#include <errno.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <iterator>
#include <cstdio>
#include <string_view>

#include "platform/process.h"

extern char** environ;

namespace {

bool IsShellName(std::string_view sv) {
  if (sv.empty() || (sv[0] >= '0' && sv[0] <= '9')) return false;
  for (char c : sv) {
    const bool fWordChar = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                           (c >= '0' && c <= '9') || c == '_';
    if (!fWordChar) return false;
  }
  return true;
}

// dash hands its children its own variable table, not the environment it was
// given: entries it cannot hold are dropped, a name given twice keeps its last
// value, and IFS, OPTIND and PPID are reset. Only an environment that passes
// through unchanged (PWD aside) can be handed to the program as it is.
// *piPwd: the index of the PWD entry, -1 when there is none.
bool EnvironmentPassesUnchanged(long* piPwd) {
  static std::vector<std::string_view> vNames;
  vNames.clear();
  *piPwd = -1;
  for (char** ppsz = environ; *ppsz; ++ppsz) {
    const std::string_view svEntry = *ppsz;
    const size_t iEq = svEntry.find('=');
    if (iEq == std::string_view::npos) return false;
    const std::string_view svName = svEntry.substr(0, iEq);
    if (!IsShellName(svName) || svName == "IFS" || svName == "OPTIND" || svName == "PPID")
      return false;
    if (svName == "PWD") *piPwd = ppsz - environ;
    vNames.push_back(svName);
  }
  std::sort(vNames.begin(), vNames.end());
  return std::adjacent_find(vNames.begin(), vNames.end()) == vNames.end();
}

bool SameDirectory(const char* pszA, const char* pszB) {
  struct stat stA, stB;
  return stat(pszA, &stA) == 0 && stat(pszB, &stB) == 0 && stA.st_dev == stB.st_dev &&
         stA.st_ino == stB.st_ino;
}

// dash keeps its variables in a table of 39 lists, the list chosen by a
// hash of the name, and hands its children the exported ones list by list.
// Its own variables enter the table first, each at the head of its list;
// one the environment also sets keeps that place. The environment's other
// variables follow in their list in the environment's order, and a PWD
// that dash adds itself comes last in its list.
constexpr unsigned kDashLists = 39;

unsigned DashList(std::string_view svName) {
  unsigned uHash = static_cast<unsigned>(static_cast<unsigned char>(svName.front())) << 4;
  for (char c : svName) uHash += static_cast<unsigned char>(c);
  return uHash % kDashLists;
}

// dash's own variables in the order it enters them.
constexpr std::string_view kDashOwnVariables[] = {
    "IFS", "MAIL", "MAILPATH", "PATH", "PS1", "PS2", "PS4", "OPTIND", "LINENO", "TERM", "HISTSIZE",
};

// Where dash lists an entry within its list: its own variables first (the
// one entered last at the head), then the environment's; PWD added last.
constexpr int kRankImported = 100;
constexpr int kRankAddedPwd = 200;

int DashRank(std::string_view svName) {
  for (size_t i = 0; i < std::size(kDashOwnVariables); ++i) {
    if (kDashOwnVariables[i] == svName) return -static_cast<int>(i);
  }
  return kRankImported;
}

// The environment in the order dash hands it on, with strPwdEntry in
// place of the PWD entry at iPwd (-1: added) when it is not null.
char* const* InDashOrder(long iPwd, char* pszPwdEntry) {
  struct Entry {
    unsigned iList;
    int iRank;
    char* psz;
  };
  // Kept between calls: an order is made for every start.
  static std::vector<Entry> vEntries;
  static std::vector<char*> vpszEnv;
  vEntries.clear();
  for (char** ppsz = environ; *ppsz; ++ppsz) {
    const std::string_view svEntry = *ppsz;
    const std::string_view svName = svEntry.substr(0, svEntry.find('='));
    char* psz = (ppsz - environ == iPwd && pszPwdEntry) ? pszPwdEntry : *ppsz;
    vEntries.push_back({DashList(svName), DashRank(svName), psz});
  }
  if (iPwd < 0 && pszPwdEntry) vEntries.push_back({DashList("PWD"), kRankAddedPwd, pszPwdEntry});
  std::stable_sort(vEntries.begin(), vEntries.end(), [](const Entry& a, const Entry& b) {
    return a.iList != b.iList ? a.iList < b.iList : a.iRank < b.iRank;
  });
  vpszEnv.clear();
  for (const Entry& entry : vEntries) vpszEnv.push_back(entry.psz);
  vpszEnv.push_back(nullptr);
  return vpszEnv.data();
}

// The environment dash would give its children, in its order, with PWD
// kept when it is an absolute path of the current directory, else set to
// the current directory's path. Null when dash's would differ in another
// way, or the current directory has no path.
char* const* ShellEnvironment() {
  long iPwd = -1;
  if (!EnvironmentPassesUnchanged(&iPwd)) return nullptr;
  char* pszCwd = getcwd(nullptr, 0);
  const char* pszPwd = iPwd >= 0 ? environ[iPwd] + 4 : nullptr;
  if (pszPwd && pszPwd[0] == '/' &&
      ((pszCwd && strcmp(pszCwd, pszPwd) == 0) || SameDirectory(pszPwd, "."))) {
    free(pszCwd);
    return InDashOrder(iPwd, nullptr);
  }
  if (!pszCwd) return nullptr;
  // Kept between calls: the walk changes directory, so a new PWD is made
  // for nearly every start, and should cost no allocation once made.
  static std::string strPwdEntry;
  strPwdEntry.assign("PWD=").append(pszCwd);
  free(pszCwd);
  return InDashOrder(iPwd, strPwdEntry.data());
}

// dash clears the signal mask of its children and gives them SIGCHLD at its
// default handling; the spawn keeps both as xq has them.
bool SignalsPassUnchanged() {
  sigset_t set;
  struct sigaction sa {};
  return sigprocmask(SIG_SETMASK, nullptr, &set) == 0 && sigisemptyset(&set) &&
         sigaction(SIGCHLD, nullptr, &sa) == 0 && sa.sa_handler != SIG_IGN;
}

// The program dash would start for strName: the name itself when it holds
// "/", else the first entry of that name in the directories of PATH. 0, or
// the errno that leaves the search to the shell.
APIRET FindProgram(const std::string& strName, std::string* pstrProgram) {
  if (strName.find('/') != std::string::npos) {
    *pstrProgram = strName;
    return NO_ERROR;
  }
  const char* pszPath = getenv("PATH");
  // Unset, dash searches a built-in list of its own; "%" marks dash's
  // builtin and function entries.
  if (pszPath == nullptr || strchr(pszPath, '%')) return ENOTSUP;
  std::string_view svPath = pszPath;
  for (;;) {
    const size_t iColon = svPath.find(':');
    const std::string_view svDir = svPath.substr(0, iColon);
    pstrProgram->assign(svDir);
    if (!svDir.empty()) *pstrProgram += '/';
    *pstrProgram += strName;
    struct stat st;
    if (stat(pstrProgram->c_str(), &st) == 0) return S_ISREG(st.st_mode) ? NO_ERROR : EACCES;
    if (errno != ENOENT && errno != ENOTDIR) return static_cast<APIRET>(errno);
    if (iColon == std::string_view::npos) return ENOENT;
    svPath.remove_prefix(iColon + 1);
  }
}

// What dash writes when a command it waited for has died of a signal; empty
// for any other end.
std::string DeathBySignalLine(int iWaitStatus) {
  if (!WIFSIGNALED(iWaitStatus)) return "";
  const int iSig = WTERMSIG(iWaitStatus);
  if (iSig == SIGINT || iSig == SIGPIPE) return "";
  std::string strLine = strsignal(iSig);
  if (WCOREDUMP(iWaitStatus)) strLine += " (core dumped)";
  strLine += '\n';
  return strLine;
}

void ReportDeathBySignal(int iWaitStatus) {
  const std::string strLine = DeathBySignalLine(iWaitStatus);
  if (strLine.empty()) return;
  std::fputs(strLine.c_str(), stderr);
  ProcFlushOutput();
}

// What dash would start for a command: the program found, the arguments
// and the environment, valid until the next preparation.
struct ShellStart {
  const char* pszProgram = nullptr;
  char* const* apszArgs = nullptr;
  char* const* apszEnv = nullptr;
};

// The start dash would make of vArgs; any error leaves the command to the
// shell (ProcSpawnLikeShell).
APIRET PrepareLikeShell(const std::vector<std::string>& vArgs, const ProcPlace& place,
                        ShellStart* pStart) {
  if (vArgs.empty() || vArgs[0].empty()) return EINVAL;
  if (!ProcShellIsDash() || !SignalsPassUnchanged()) return ENOTSUP;
  static std::string strProgram;
  APIRET rc = FindProgram(vArgs[0], &strProgram);
  if (rc != NO_ERROR) return rc;
  pStart->apszEnv = ShellEnvironment();
  if (pStart->apszEnv == nullptr) return ENOTSUP;
  // The shell's variables of the command's values, exported as it got them.
  pStart->apszEnv = ProcEnvironmentWith(pStart->apszEnv, place.pvEnv);
  static std::vector<char*> vpszArgs;
  vpszArgs.clear();
  for (const std::string& str : vArgs) vpszArgs.push_back(const_cast<char*>(str.c_str()));
  vpszArgs.push_back(nullptr);
  pStart->pszProgram = strProgram.c_str();
  pStart->apszArgs = vpszArgs.data();
  return NO_ERROR;
}

}  // namespace

bool ProcShellIsDash() {
  static const bool fDash = [] {
    char* psz = realpath("/bin/sh", nullptr);
    if (psz == nullptr) return false;
    const std::string_view sv = psz;
    const bool f = sv.substr(sv.rfind('/') + 1) == "dash";
    free(psz);
    return f;
  }();
  return fDash;
}

APIRET ProcSpawnLikeShell(const std::vector<std::string>& vArgs, const ProcPlace& place,
                          long* plStatus) {
  ShellStart start;
  APIRET rc = PrepareLikeShell(vArgs, place, &start);
  if (rc != NO_ERROR) return rc;
  int iWaitStatus = 0;
  rc = ProcSpawnFile(start.pszProgram, start.apszArgs, start.apszEnv, place, plStatus,
                     &iWaitStatus);
  if (rc == NO_ERROR) ReportDeathBySignal(iWaitStatus);
  return rc;
}

APIRET ProcStartLikeShell(const std::vector<std::string>& vArgs, const ProcPlace& place,
                          pid_t* ppid) {
  ShellStart start;
  const APIRET rc = PrepareLikeShell(vArgs, place, &start);
  if (rc != NO_ERROR) return rc;
  return ProcStartFile(start.pszProgram, start.apszArgs, start.apszEnv, place, ppid);
}

void ProcReportDeathLikeShell(int iWaitStatus, HFILE hfErr) {
  const std::string strLine = DeathBySignalLine(iWaitStatus);
  if (!strLine.empty()) DosWrite(hfErr, strLine.data(), static_cast<ULONG>(strLine.size()), nullptr);
}

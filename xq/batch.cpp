#include "xq/batch.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <optional>

#include "lib/cerror.h"
#include "lib/cstring.h"
#include "platform/process.h"
#include "xq/launch.h"
#include "xq/message.h"

namespace {

// What the clean-up removes: the path of the script being written, published
// for the signal handlers. The path is only changed while the clean-up is
// disarmed, so a signal handler never sees it half-written.
std::string strCleanupPath;
volatile sig_atomic_t fCleanupArmed = 0;

void RemoveBatchFile() {
  if (fCleanupArmed) DosDelete(strCleanupPath.c_str());
}

void ArmCleanup(const std::string& strPath) {
  fCleanupArmed = 0;
  strCleanupPath = strPath;
  fCleanupArmed = 1;
  ErrRegisterCleanup(RemoveBatchFile);
  // The save's copy beside its target, while it is being written.
  ErrRegisterCleanup(DosRemovePartialCopy);
}

void Disarm() { fCleanupArmed = 0; }

// Texts shown in error messages keep control characters escaped.
std::string Shown(const std::string& str) { return StrShowable(str); }

// A failure ends the run; success (0) goes on.
void ExitOnFailure(APIRET rc, const std::string& strAction, const std::string& strMisc = "") {
  ExitIfError(rc, Shown(strAction).c_str(), Shown(strMisc).c_str());
}

std::string CdLine(const std::string& strDir) {
  return "cd " + StrShellQuote(strDir) + " || exit 1\n";
}

// The script keeps count of its commands that failed, as the other modes
// do, and ends with status 1 when any did: its own status is all the run
// learns of them. A line of its own after each command, so that no command
// text (a here-document, a trailing "&" or comment) can swallow it.
constexpr const char* kCountStart = "xq_failed=0\n";
// A command that died of Ctrl-C or Ctrl-\ ends the script by the same
// signal, as it ends the run in the other modes: each runs in a shell of its
// own, so the signal need not have reached the script's.
constexpr const char* kCountFailure =
    "xq_status=$?; case $xq_status in 130) kill -INT $$;; 131) kill -QUIT $$;; esac; "
    "[ $xq_status = 0 ] || xq_failed=$((xq_failed + 1))\n";

// The script's last line: at verbosity 1 and above it says how many
// commands failed, as xq does at the end of the other modes.
std::string CountEnd(ULONG ulVerbosity, uint64_t ulCommands) {
  if (ulVerbosity < 1) return "[ $xq_failed = 0 ] || exit 1\n";
  return "[ $xq_failed = 0 ] || { echo \"xq: $xq_failed of " + std::to_string(ulCommands) +
         " commands failed\" >&2; exit 1; }\n";
}

// Lines are collected and written in blocks: one write per file would cost
// a system call for every command of a large walk. Every block is written
// whole or the run ends, and the rest goes out before the script is closed.
constexpr size_t kBatchBlock = 64 * 1024;

// A temporary directory given by a relative name is taken from the start
// directory: the clean-up may run while the walk is anywhere in the tree.
std::string Absolute(const std::string& strPath) {
  if (!strPath.empty() && strPath.front() == '/') return strPath;
  return DosQueryCurrentDir() + "/" + strPath;
}

// The directories through which this process's own open descriptors are
// named (/proc/self/fd and its thread's), as their real paths.
bool IsOwnDescriptorDirectory(const std::string& strDir) {
  char* pszReal = realpath(strDir.empty() ? "." : strDir.c_str(), nullptr);
  if (pszReal == nullptr) return false;
  const std::string strReal = pszReal;
  free(pszReal);
  const std::string strPid = std::to_string(getpid());
  return strReal == "/proc/" + strPid + "/fd" ||
         strReal == "/proc/" + strPid + "/task/" + strPid + "/fd";
}

// The descriptor number a path names in this process's descriptor directory
// (/dev/fd/1, /proc/self/fd/1), or -1 for any other path.
int OwnDescriptorNamed(const std::string& strPath) {
  const size_t iSlash = strPath.rfind('/');
  const std::string strBase = iSlash == std::string::npos ? strPath : strPath.substr(iSlash + 1);
  if (strBase.empty() || strBase.size() > 9 ||
      strBase.find_first_not_of("0123456789") != std::string::npos)
    return -1;
  if (!IsOwnDescriptorDirectory(iSlash == std::string::npos ? "" : strPath.substr(0, iSlash)))
    return -1;
  return std::stoi(strBase);
}

// Where a save name leads: one of this process's open descriptors
// (/dev/stdout, /dev/fd/N, /proc/self/fd/N, or a link that ends there),
// which is written into as it stands, offset and append mode and all; else
// the file at the end of its chain of links, which may not exist yet.
// Replacing the link itself would cut it from what it points to (a link
// into another tree); replacing the file behind an open descriptor would
// drop what was written there before (a shell's "{ echo HEAD; xq ...; } >
// out"), and a pipe has no file to replace.
struct SaveTarget {
  int fd = -1;
  std::string strPath;
};

SaveTarget ResolveSaveTarget(const std::string& strName) {
  SaveTarget target;
  std::string strPath = strName;
  // As many links as the kernel follows before it gives up (ELOOP).
  for (int iHop = 0; iHop < 40; ++iHop) {
    target.fd = OwnDescriptorNamed(strPath);
    if (target.fd >= 0) return target;
    struct stat st;
    if (lstat(strPath.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) break;
    std::string strLink(static_cast<size_t>(st.st_size) + 1, '\0');
    ssize_t cb = readlink(strPath.c_str(), strLink.data(), strLink.size());
    if (cb < 0) break;
    strLink.resize(static_cast<size_t>(cb));
    if (strLink.empty() || strLink.front() == '/') {
      strPath = strLink;
    } else {
      size_t iSlash = strPath.rfind('/');
      strPath = (iSlash == std::string::npos ? "" : strPath.substr(0, iSlash + 1)) + strLink;
    }
  }
  target.strPath = strPath;
  return target;
}

// Copies the finished script at strScript into an open descriptor, in order.
APIRET CopyScriptInto(const std::string& strScript, int fdTarget) {
  int fdScript = open(strScript.c_str(), O_RDONLY | O_CLOEXEC);
  if (fdScript < 0) return static_cast<APIRET>(errno);
  std::string strBlock(kBatchBlock, '\0');
  APIRET rc = NO_ERROR;
  for (;;) {
    ssize_t cb = read(fdScript, strBlock.data(), strBlock.size());
    if (cb < 0 && errno == EINTR) continue;
    if (cb < 0) rc = static_cast<APIRET>(errno);
    if (cb <= 0) break;
    rc = DosWrite(fdTarget, strBlock.data(), static_cast<ULONG>(cb), nullptr);
    if (rc != NO_ERROR) break;
  }
  close(fdScript);
  return rc;
}

// A FIFO, a device or a terminal takes the script as it is written: there
// is no file to replace, and a rename would put a regular file in its place.
APIRET WriteIntoSpecialFile(const std::string& strScript, const std::string& strTarget) {
  int fd = open(strTarget.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return static_cast<APIRET>(errno);
  APIRET rc = CopyScriptInto(strScript, fd);
  APIRET rcClose = DosClose(fd);
  return rc != NO_ERROR ? rc : rcClose;
}

// Writes the script into a descriptor xq was given, where it stands: our
// own buffered output goes first, so that what was written before stays
// before.
APIRET WriteIntoOwnDescriptor(const std::string& strScript, int fd) {
  ProcFlushOutput();
  const int flFd = fcntl(fd, F_GETFD);
  if (flFd < 0) return static_cast<APIRET>(errno);
  // Close-on-exec marks a descriptor xq opened itself (no inherited one
  // keeps it across the exec): not one the caller gave.
  if (flFd & FD_CLOEXEC) return EBADF;
  return CopyScriptInto(strScript, fd);
}

APIRET StoreScript(const std::string& strScript, PCSZ pszSaveName) {
  if (strcmp(pszSaveName, "-") == 0) return WriteIntoOwnDescriptor(strScript, STDOUT_FILENO);
  const SaveTarget target = ResolveSaveTarget(pszSaveName);
  if (target.fd >= 0) return WriteIntoOwnDescriptor(strScript, target.fd);
  struct stat st;
  if (stat(target.strPath.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return EISDIR;
    if (!S_ISREG(st.st_mode)) return WriteIntoSpecialFile(strScript, target.strPath);
  }
  // A regular file (or none) is replaced through a file beside it that is
  // renamed over it: a failed save leaves an earlier file as it was.
  return DosCopy(strScript.c_str(), target.strPath.c_str(), DCPY_EXISTING);
}

}  // namespace

std::string BatchSaveRefusal(const RunSettings& settings) {
  PCSZ pszName = settings.pszBatchSaveName;
  if (settings.eExecType != ExecType::SavedBatch || pszName == nullptr || *pszName == '\0')
    return "";
  if (settings.ScriptToStdout()) return "";
  const SaveTarget target = ResolveSaveTarget(pszName);
  struct stat st;
  const int iStat = target.fd >= 0 ? fstat(target.fd, &st) : stat(target.strPath.c_str(), &st);
  if (iStat != 0 || !S_ISDIR(st.st_mode)) return "";
  return "xq: w=" + Shown(pszName) + ": is a directory; the script needs a file name";
}

std::string ProgressRefusal(const RunSettings& settings) {
  if (!settings.fProgress) return "";
  return "xq: +g cannot go with /b or w=: the script runs as one command, at the end";
}

std::string LongRunRefusal(const RunSettings& settings) {
  const char* pszOption = settings.pszJournal == nullptr ? nullptr
                          : settings.fResume            ? "R="
                                                        : "J=";
  if (settings.llTimeLimitMs > 0) pszOption = "t=";
  if (settings.ulHaltAfter != 0) pszOption = "h=";
  if (pszOption == nullptr) return "";
  return std::string("xq: ") + pszOption + " cannot go with " +
         (settings.eExecType == ExecType::Batch ? "+b" : "w=") +
         ": the script runs as one command, after the walk";
}

ScriptWriter::ScriptWriter(const RunSettings& settings) : settings_(settings) {
  const APIRET rc = DosCreateTempFile(&strPath_, &hf_);
  if (rc != NO_ERROR) XqExitIfError(rc, XqTempDirError("cannot create the script", rc));
  strPath_ = Absolute(strPath_);
  ArmCleanup(strPath_);
  ExitOnFailure(ProcQueryFileId(hf_, &devOwn_, &inoOwn_), strPath_);
  std::string strHead = "#!/bin/sh\n# Generated By XQ\n";
  strHead += kCountStart;
  // The shell echoes nothing by default; at 3 it shows each command as the
  // echo of the other modes does.
  if (settings.Verbosity >= 3) strHead += "set -v\n";
  WriteOrDie(strHead);
}

ScriptWriter::~ScriptWriter() {
  if (hf_ >= 0) DosClose(hf_);
}

bool ScriptWriter::IsOwnFile(dev_t dev, ino_t ino) const {
  return hf_ >= 0 && dev == devOwn_ && ino == inoOwn_;
}

void ScriptWriter::WriteOrDie(const std::string& strText) {
  ExitOnFailure(DosWrite(hf_, strText.data(), static_cast<ULONG>(strText.size()), nullptr),
                strPath_);
}

void ScriptWriter::FlushPending() {
  if (strPending_.empty()) return;
  WriteOrDie(strPending_);
  strPending_.clear();
}

long ScriptWriter::Append(const std::string& strLine, const std::vector<std::string>& vEnv) {
  errno = 0;
  const std::string& strDir = DosQueryCurrentDir();
  // Without the directory the command would run elsewhere than it should.
  if (strDir.empty()) ExitOnFailure(static_cast<APIRET>(errno != 0 ? errno : ENOENT), strLine);
  if (strDir != strLastDir_) {
    strPending_ += CdLine(strDir);
    strLastDir_ = strDir;
  }
  AppendAssignments(&strPending_, vEnv);
  strPending_ += "/bin/sh -c -- ";
  StrAppendShellQuoted(&strPending_, strLine);
  strPending_ += '\n';
  strPending_ += kCountFailure;
  ++ulCommands_;
  if (strPending_.size() >= kBatchBlock) FlushPending();
  return 0;
}

long ScriptWriter::Finish(const std::string& strStartDir) {
  if (hf_ < 0) return 0;
  strPending_ += CdLine(strStartDir);
  strPending_ += CountEnd(settings_.Verbosity, ulCommands_);
  FlushPending();
  APIRET rc = DosClose(hf_);
  hf_ = -1;
  ExitOnFailure(rc, "Closing Batch File");
  const RunSettings& settings = settings_;
  bool fSave = settings.eExecType == ExecType::SavedBatch && settings.pszBatchSaveName != nullptr;
  if (settings.Verbosity >= 10) {
    (settings.ScriptToStdout() ? std::cerr : std::cout) << Shown(strPath_) << ' ' << (fSave ? Shown(settings.pszBatchSaveName) : "")
              << std::endl;
  }
  if (!fSave) return RunScript();
  SaveScript();
  return 0;
}

long ScriptWriter::RunScript() {
  const RunSettings& settings = settings_;
  long lStatus = 0;
  APIRET rc = ProcSpawn({"/bin/sh", strPath_}, settings.ChildStdin(), &lStatus);
  if (rc != NO_ERROR) {
    lStatus = -1;
    if (settings.Verbosity >= 1) std::fprintf(stderr, "%s\n", XqCannotStart("/bin/sh", rc).c_str());
  }
  rc = DosDelete(strPath_.c_str());
  Disarm();
  // Gone already (the script removed itself, say) is as good as deleted.
  if (rc != ENOENT) ExitOnFailure(rc, strPath_);
  return lStatus;
}

void ScriptWriter::SaveScript() {
  const RunSettings& settings = settings_;
  PCSZ pszBatchSaveName = settings.pszBatchSaveName;
  // Named as typed: the temporary script it was copied from is xq's affair.
  const APIRET rc = StoreScript(strPath_, pszBatchSaveName);
  if (rc != NO_ERROR) XqExitIfError(rc, XqSystemError(pszBatchSaveName, "cannot write", rc));
  DosDelete(strPath_.c_str());
  Disarm();
  if (settings.Verbosity >= 1 && !settings.ScriptToStdout())
    std::cout << Shown(pszBatchSaveName) << " Saved" << std::endl;
}

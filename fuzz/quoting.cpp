// The quoting oracle: a fuzzed value is rendered into every place of the
// template where the shell scanner tells a different place (plain, double
// and single quotes, inside "$(...)" and backquotes, after the template's
// "\" and "$", in a comment, in "case", in a quoted "${V:-'...'}"), the line
// runs through /bin/sh (dash) and bash with the line's referenced values in
// its environment, and each command must receive exactly the value. Slow:
// two shells a run.
//
// A broken quoting runs part of the value as shell text, and the value is
// the fuzzer's, so every shell runs shut in (fuzz/shutin.h), on a private
// /tmp as its working directory, with an empty PATH.
#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz/fuzz.h"
#include "fuzz/shutin.h"
#include "xq/template.h"

namespace {

enum class Expect {
  Exact,         // the piece prints exactly sBefore value sAfter
  Comment,       // the value is in a comment: only sBefore is printed
  AfterDollar,   // "$" right before the value: written escaped, it stays a "$"
  DqBackslash,   // "\" right before the value inside "...": it stays unless
                 // the first character is one the shell escapes there; a
                 // first line end vanishes with it (a line join)
  CaseX,         // a pattern: "x." when the value is "x", else "."
  Fixed,         // only sBefore, whatever the value
};

struct Piece {
  const char* pszTemplate;  // one command; "@n" where the value goes
  const char* pszBefore;
  const char* pszAfter;
  Expect eExpect;
  bool fPlain = false;  // AfterDollar: the value stands unquoted
};

// Command substitutions end with a "." of their own, so that trailing line
// ends of the value survive the substitution.
const Piece kPieces[] = {
    {"printf %s @n", "", "", Expect::Exact},
    {"printf %s \"<@n>\"", "<", ">", Expect::Exact},
    {"printf %s '<@n>'", "<", ">", Expect::Exact},
    {"printf %s a@n.b", "a", ".b", Expect::Exact},
    {"printf %s \"$(printf %s @n; printf .)\"", "", ".", Expect::Exact},
    {"printf %s \"$(printf %s \"@n\"; printf .)\"", "", ".", Expect::Exact},
    {"printf %s \"$(printf %s '@n'; printf .)\"", "", ".", Expect::Exact},
    {"printf %s \"`printf %s @n; printf .`\"", "", ".", Expect::Exact},
    {"printf %s \"`printf %s \"@n\"; printf .`\"", "", ".", Expect::Exact},
    {"printf %s \"`printf %s '@n'; printf .`\"", "", ".", Expect::Exact},
    {"printf %s \"`printf %s x\\@n; printf .`\"", "x", ".", Expect::Exact},
    {"printf %s \"$(printf %s \"`printf %s @n; printf .`\")\"", "", ".", Expect::Exact},
    {"printf %s x\\@n", "x", "", Expect::Exact},
    {"printf %s \"x\\@n\"", "x", "", Expect::DqBackslash},
    {"printf %s x$@n", "x", "", Expect::AfterDollar, true},
    {"printf %s \"x$@n\"", "x", "", Expect::AfterDollar},
    {"printf %s x # @n", "x", "", Expect::Comment},
    {"case @n in @n) printf %s ok;; esac", "ok", "", Expect::Fixed},
    {"case x in y) ;; @n) printf %s x;; esac; printf %s .", "", "", Expect::CaseX},
    {"printf %s \"${V:-'@n'}\"", "'", "'", Expect::Exact},
};

struct Shell {
  const char* pszPath;
  const char* pszLocale;
  bool fBash;
};
const Shell kShells[] = {
    {"/bin/dash", "LC_ALL=C", false},
    {"/bin/bash", "LC_ALL=C.UTF-8", true},
};

// The template: every piece, each followed by a NUL on the output. A
// comment's piece ends at a line end.
std::string TemplateText() {
  std::string str;
  for (const Piece& piece : kPieces) {
    str += piece.pszTemplate;
    str += piece.eExpect == Expect::Comment ? "\n" : "; ";
    str += "printf '\\0'\n";
  }
  return str;
}

// What a piece prints for the value (true: every piece can be told).
bool Expected(const Piece& piece, const Shell& /*shell*/, const std::string& strValue,
              std::string& strOut) {
  strOut = piece.pszBefore;
  switch (piece.eExpect) {
    case Expect::Exact:
      strOut += strValue;
      break;
    case Expect::Comment:
    case Expect::Fixed:
      break;
    case Expect::AfterDollar:
      strOut += '$';
      strOut += strValue;
      break;
    case Expect::CaseX:
      strOut += strValue == "x" ? "x." : ".";
      break;
    case Expect::DqBackslash:
      // A first line end goes with the "\": the shell reads a line join.
      if (!strValue.empty() && strValue[0] == '\n') {
        strOut += strValue.substr(1);
        break;
      }
      if (!strValue.empty() && !std::strchr("$`\"\\", strValue[0])) strOut += '\\';
      strOut += strValue;
      break;
  }
  strOut += piece.pszAfter;
  return true;
}

// Runs cmd's line with `shell -c` shut in (fuzz/shutin.h), with an empty
// PATH and the line's referenced values in the environment.
fuzz::Result RunShut(const Shell& shell, const Subcommand& cmd) {
  const std::string& strLine = cmd.strLine;
  int aiOut[2], aiErr[2];
  if (pipe2(aiOut, O_CLOEXEC) != 0 || pipe2(aiErr, O_CLOEXEC) != 0) fuzz::Fail("pipe");
  // Everything the child needs is made before it starts.
  const char* apszArgs[] = {shell.pszPath, "-c", strLine.c_str(), nullptr};
  std::vector<const char*> vpszEnv = {"PATH=/nonexistent", "HOME=/tmp", shell.pszLocale};
  for (const std::string& strEntry : cmd.vEnv) vpszEnv.push_back(strEntry.c_str());
  vpszEnv.push_back(nullptr);
  const char* const* apszEnv = vpszEnv.data();
  const bool fRoot = geteuid() == 0;
  // The child is PID 1 of a new PID namespace: when it ends, the kernel
  // ends everything it started.
  pid_t pid = fuzz::CloneShut(CLONE_NEWPID | CLONE_NEWNS);
  if (pid < 0) fuzz::Fail(std::string("clone: ") + std::strerror(errno));
  if (pid == 0) {
    if (!fuzz::PrivateTmpfs("/tmp", "size=1m,mode=1777")) _exit(122);
    if (!fuzz::BecomeNobody(fRoot, 32)) _exit(124);
    if (chdir("/tmp") != 0) _exit(125);
    dup2(aiOut[1], STDOUT_FILENO);
    dup2(aiErr[1], STDERR_FILENO);
    int fdNull = open("/dev/null", O_RDONLY);
    if (fdNull >= 0) dup2(fdNull, STDIN_FILENO);
    execve(shell.pszPath, const_cast<char**>(apszArgs), const_cast<char**>(apszEnv));
    _exit(126);
  }
  close(aiOut[1]);
  close(aiErr[1]);
  return fuzz::Collect(pid, aiOut[0], aiErr[0], 20);
}

const CommandTemplate& Template() {
  static const CommandTemplate tmpl(TemplateText(), "");
  return tmpl;
}

}  // namespace

// Refuses to fuzz unless a shell really runs shut in: as PID 1 of its own
// namespace and unable to write /etc.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  for (const Shell& shell : kShells) {
    const fuzz::Result result =
        RunShut(shell, Subcommand{"printf %s $$; [ -w /etc ] && printf ' /etc writable'", {}});
    if (result.strOut != "1") {
      fuzz::Fail(std::string(shell.pszPath) + " is not shut in: [" + result.strOut + "] " +
                 result.strErr + " (status " + std::to_string(result.iStatus) + ")");
    }
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // No name or input line holds a NUL; longer values only make the line
  // longer than one argument may be.
  const std::string strValue(fuzz::Text(data, size));
  if (strValue.find('\0') != std::string::npos || strValue.size() > 1000) return -1;

  VarValues values;
  values[VAR_NAME] = strValue;
  const RenderedLine line = Template().Render(values);
  if (line.vSubs.size() != 1) fuzz::Fail("the template is one command");
  const Subcommand cmd = line.vSubs[0].Finish(nullptr);
  const std::string& strLine = cmd.strLine;

  for (const Shell& shell : kShells) {
    const fuzz::Result result = RunShut(shell, cmd);
    if (result.iStatus >= 121 && result.iStatus <= 126) {
      fuzz::Fail("the shut-in shell could not start (step " + std::to_string(result.iStatus) +
                 "): namespaces or tmpfs refused?");
    }
    std::vector<std::string> vGot = fuzz::Split(result.strOut, '\0');
    std::string strReport;
    if (result.fTimedOut) strReport += "the shell did not end\n";
    if (vGot.size() != std::size(kPieces) + 1 || !vGot.back().empty()) {
      strReport += "output of " + std::to_string(vGot.size() - 1) + " pieces instead of " +
                   std::to_string(std::size(kPieces)) + "\n";
    }
    for (size_t i = 0; i < std::size(kPieces) && i < vGot.size(); ++i) {
      std::string strExpected;
      if (!Expected(kPieces[i], shell, strValue, strExpected)) continue;
      if (vGot[i] != strExpected) {
        strReport += std::string("piece ") + kPieces[i].pszTemplate + ": got [" +
                     fuzz::Shown(vGot[i]) + "] expected [" + fuzz::Shown(strExpected) + "]\n";
      }
    }
    if (!strReport.empty()) {
      fuzz::Fail(std::string(shell.pszPath) + " with value [" + fuzz::Shown(strValue) + "]\n" +
                 strReport + "line:\n" + fuzz::Shown(ShownWithValues(cmd.vEnv, strLine)) +
                 "\nstderr: " +
                 fuzz::Shown(result.strErr));
    }
  }
  return 0;
}

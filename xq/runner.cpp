#include "xq/runner.h"

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "lib/cstring.h"
#include "platform/process_limits.h"
#include "xq/batch.h"
#include "xq/launch_jobs.h"

// Who reads a subcommand's line: a shell (the shell mode, its jobs, and the
// script, which hands each line to a "/bin/sh -c" of its own), or nobody
// ("+x": its words start directly).
class LineReader {
 public:
  virtual ~LineReader() = default;
  virtual std::string SyntaxRefusal(const CommandTemplate& tmpl) const = 0;
  // CommandTemplate::ListPlace for this reader.
  virtual const char* ListPlace(const CommandTemplate& tmpl) const = 0;
  virtual CommandLimits Limits() const = 0;
  virtual std::string Echoed(const RenderedLine& line) const = 0;
};

namespace {

class ShellReader final : public LineReader {
 public:
  std::string SyntaxRefusal(const CommandTemplate& tmpl) const override {
    const std::string strSub = tmpl.UnclosedSub();
    if (strSub.empty()) return "";
    return "xq: a subcommand does not close its quotes, $(, ${, backquotes or parentheses, "
           "so the shell would read on past its end: " +
           StrShowable(strSub);
  }
  const char* ListPlace(const CommandTemplate& tmpl) const override {
    return tmpl.ListPlace(false);
  }
  CommandLimits Limits() const override {
    CommandLimits limits;
    // The shell gets the line as one argument of "sh -c" (a script's line
    // too); its final NUL is not part of its length.
    limits.cbLine = kProcMaxArgument - 1;
    limits.fReferences = true;
    limits.cbArgs = ProcArgumentSpace();
    return limits;
  }
  std::string Echoed(const RenderedLine& line) const override { return line.strShown; }
};

class DirectReader final : public LineReader {
 public:
  std::string SyntaxRefusal(const CommandTemplate&) const override { return ""; }
  const char* ListPlace(const CommandTemplate& tmpl) const override { return tmpl.ListPlace(true); }
  // Only the program's arguments: no shell gets the line.
  CommandLimits Limits() const override {
    CommandLimits limits;
    limits.cbArgs = ProcArgumentSpace();
    return limits;
  }
  std::string Echoed(const RenderedLine& line) const override {
    std::string str;
    for (const RenderedSub& sub : line.vSubs) {
      if (!str.empty()) str += "; ";
      if (sub.cPrefix) str += sub.cPrefix;
      str += sub.ShownWords();
    }
    return str;
  }
};

const ShellReader kShellReader;
const DirectReader kDirectReader;

// One command at a time, each waited for: the shell mode and "+x".
class OneAtATime final : public CommandRunner {
 public:
  OneAtATime(const RunSettings& settings, RunTotals& totals, Journal& journal,
             ProgressLine& progress, const LineReader& reader,
             std::unique_ptr<CommandStart> pStart)
      : CommandRunner(settings, totals, journal, progress, reader), pStart_(std::move(pStart)) {}

  void Run(Subcommand cmd, std::string_view svItem) override {
    LaunchCommand(cmd, svItem, *pStart_, settings, totals, journal);
  }

 private:
  std::unique_ptr<CommandStart> pStart_;
};

// "j=N": each line a job, its subcommands in order, several jobs at once.
class Jobs final : public CommandRunner {
 public:
  Jobs(const RunSettings& settings, RunTotals& totals, Journal& journal, ProgressLine& progress,
       const LineReader& reader, std::unique_ptr<CommandStart> pStart)
      : CommandRunner(settings, totals, journal, progress, reader), pStart_(std::move(pStart)) {}

  // No question can be asked while several commands run at once.
  std::string TemplateRefusal(const CommandTemplate& tmpl, PCSZ pszTemplate) const override {
    std::string str = CommandRunner::TemplateRefusal(tmpl, pszTemplate);
    if (!str.empty()) return str;
    const char* pszWith = nullptr;
    if (settings.Query)
      pszWith = "/q";
    else if (tmpl.HasPrefix())
      pszWith = "a \"?\" or \"&\" subcommand";
    else if (tmpl.HasPrompt())
      pszWith = "@'prompt'";
    else
      return "";
    return "xq: j=" + std::to_string(settings.ulJobs) + " cannot go with " + pszWith +
           ": questions cannot be asked of several commands at once";
  }

  void Begin() override { pPool_ = NewJobPool(settings, totals, *pStart_, journal, progress); }
  bool CatchesOutput() const override { return true; }
  void Run(Subcommand cmd, std::string_view) override { vLine_.push_back(std::move(cmd)); }
  void LineEnded(std::string_view svItem) override {
    std::vector<Subcommand> vCmds;
    vCmds.swap(vLine_);
    if (!vCmds.empty()) pPool_->Start(std::move(vCmds), svItem, nullptr);
  }
  void SourceEnded() override { pPool_->Finish(); }

 private:
  std::unique_ptr<CommandStart> pStart_;
  std::unique_ptr<JobPool> pPool_;
  std::vector<Subcommand> vLine_;  // the subcommands of the line being handed over
};

// "+b" and "w=": each subcommand a line of the script, which runs (or is
// saved) at the end; its status then tells.
class Script final : public CommandRunner {
 public:
  Script(const RunSettings& settings, RunTotals& totals, Journal& journal, ProgressLine& progress)
      : CommandRunner(settings, totals, journal, progress, kShellReader) {}

  std::string TemplateRefusal(const CommandTemplate& tmpl, PCSZ pszTemplate) const override {
    std::string str = CommandRunner::TemplateRefusal(tmpl, pszTemplate);
    if (!str.empty()) return str;
    return ProgressRefusal(settings);
  }
  std::string OptionsRefusal() const override {
    if (std::string str = BatchSaveRefusal(settings); !str.empty()) return str;
    return LongRunRefusal(settings);
  }

  void Begin() override { pScript_ = std::make_unique<ScriptWriter>(settings); }
  // The script may lie in the walked tree (TMPDIR may point there). Names
  // are compared first so that only an entry of the same name costs a stat.
  bool IsOwnFile(PFILEFINDBUF3 pFileData) const override {
    if (!pScript_) return false;
    const std::string& strPath = pScript_->Path();
    const size_t iSlash = strPath.rfind('/');
    const char* pszBase = strPath.c_str() + (iSlash == std::string::npos ? 0 : iSlash + 1);
    if (strcmp(pszBase, pFileData->achName) != 0) return false;
    return DosQueryFindInfo(pFileData) == NO_ERROR &&
           pScript_->IsOwnFile(pFileData->devEntry, pFileData->inoEntry);
  }
  bool RunsAfterWalk() const override { return true; }

  // Appended, it counts as worked: the script's status tells at the end.
  void Run(Subcommand cmd, std::string_view svItem) override {
    if (!LaunchMayStart(cmd, svItem, settings, totals, journal)) return;
    CommandResult result = LaunchBegin(cmd, svItem, journal);
    LaunchEnded(result, pScript_->Append(cmd.strLine, cmd.vEnv), NO_ERROR, totals, journal);
  }
  void Finish(const std::string& strStartDir) override {
    totals.ScriptEnded(pScript_->Finish(strStartDir));
  }

 private:
  std::unique_ptr<ScriptWriter> pScript_;
};

}  // namespace

CommandRunner::CommandRunner(const RunSettings& settings, RunTotals& totals, Journal& journal,
                             ProgressLine& progress, const LineReader& reader)
    : settings(settings), totals(totals), journal(journal), progress(progress), reader_(reader) {}

CommandRunner::~CommandRunner() = default;

std::string CommandRunner::SyntaxRefusal(const CommandTemplate& tmpl) const {
  return reader_.SyntaxRefusal(tmpl);
}

// "+m": every variable must be a word of its own where its reader cuts
// words.
std::string CommandRunner::TemplateRefusal(const CommandTemplate& tmpl, PCSZ pszTemplate) const {
  if (!settings.ManyPerCommand) return "";
  const char* pszPlace = reader_.ListPlace(tmpl);
  if (pszPlace == nullptr) return "";
  return std::string("xq: with +m a command variable stands for a list of words and cannot "
                     "stand in ") +
         pszPlace + ": " + StrShowable(pszTemplate ? pszTemplate : "");
}

CommandLimits CommandRunner::Limits() const { return reader_.Limits(); }

std::string CommandRunner::Echoed(const RenderedLine& line) const { return reader_.Echoed(line); }

std::unique_ptr<CommandRunner> NewCommandRunner(const RunSettings& settings, RunTotals& totals,
                                                Journal& journal, ProgressLine& progress) {
  if (settings.eExecType == ExecType::Batch || settings.eExecType == ExecType::SavedBatch)
    return std::make_unique<Script>(settings, totals, journal, progress);
  const bool fDirect = settings.eExecType == ExecType::Spawn;
  const LineReader& reader = fDirect ? static_cast<const LineReader&>(kDirectReader) : kShellReader;
  std::unique_ptr<CommandStart> pStart =
      fDirect ? NewDirectStart(settings) : NewShellStart(settings);
  if (settings.ulJobs != 1)
    return std::make_unique<Jobs>(settings, totals, journal, progress, reader, std::move(pStart));
  return std::make_unique<OneAtATime>(settings, totals, journal, progress, reader,
                                      std::move(pStart));
}

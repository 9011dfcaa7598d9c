// How the run's commands run, chosen once from the settings
// (NewCommandRunner, the one place that reads it):
// - one at a time through the shell, with its stand-in for the simple
//   commands (the default), or started directly ("+x");
// - as jobs, several at once over either start ("j=N", launch_jobs.h);
// - as the lines of a script that runs, or is saved, at the end ("+b",
//   "w=", batch.h).
// Each way carries the refusals of what it cannot do.
//
// Life: the driver makes the runner before the refusals, which it asks in
// the order below and which change nothing; Begin makes what the way needs
// (the script, the jobs), once the run is sure to go on; Run per subcommand
// of each line and LineEnded after the line; at the end of the source
// SourceEnded, then, with the start directory current again, Finish. The
// runner lives until the process ends: the clean-ups of every way out reach
// its script and its jobs.
#ifndef XQ_RUNNER_H
#define XQ_RUNNER_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/os2.h"
#include "xq/journal.h"
#include "xq/launch.h"
#include "xq/progress.h"
#include "xq/settings.h"
#include "xq/template.h"

// How large one command may grow.
struct CommandLimits {
  // The longest subcommand line: the shell gets it as one argument of
  // "/bin/sh -c", which Linux caps at 128 KiB with its final NUL.
  size_t cbLine = SIZE_MAX;
  // The bytes of one started program's arguments (each string with its NUL
  // and its pointer), as xargs counts them: the system's ARG_MAX less 2048
  // bytes of headroom and less the environment, counted the same way.
  size_t cbArgs = SIZE_MAX;
  // A value that is not plain goes in as a reference (ValueForm), its
  // variable in the environment: the shell modes.
  bool fReferences = false;
};

class LineReader;  // runner.cpp: a shell, or the direct start's words

class CommandRunner {
 public:
  virtual ~CommandRunner();
  CommandRunner(const CommandRunner&) = delete;
  CommandRunner& operator=(const CommandRunner&) = delete;

  // What the runner reads and tells, owned by the driver.
  const RunSettings& settings;
  RunTotals& totals;
  Journal& journal;
  ProgressLine& progress;

  // The refusals, each the message or empty.
  // First: a subcommand that leaves quotes, "$(", "${", backquotes or
  // parentheses open, where a shell would read on past its end.
  std::string SyntaxRefusal(const CommandTemplate& tmpl) const;
  // After the template's own (TemplateRefusal, template.h): with "+m" a
  // variable where a list of words cannot stand; with jobs a question or a
  // prompt; with the script a progress line. pszTemplate is the text tmpl
  // was parsed from.
  virtual std::string TemplateRefusal(const CommandTemplate& tmpl, PCSZ pszTemplate) const;
  // Last, with the start directory known: the script's "w=" target, and the
  // options of long runs, which the script cannot follow.
  virtual std::string OptionsRefusal() const { return ""; }

  // The limits each command must keep ("+m" groups, standard-input items).
  CommandLimits Limits() const;
  // The line as "v=3" echoes it: as the shell gets it, or with "+x" the
  // words the program gets (no shell reads references there).
  std::string Echoed(const RenderedLine& line) const;

  // Makes the script or the jobs, once, after the progress line: clean-ups
  // run last made first, and the jobs' must come before the line's.
  virtual void Begin() {}
  // Whether the walk's entry is a file the runner writes (the script):
  // never to be worked.
  virtual bool IsOwnFile(PFILEFINDBUF3) const { return false; }
  // No command runs before the walk has ended (the script).
  virtual bool RunsAfterWalk() const { return false; }
  // A line's commands run aside, their output caught (the jobs): nothing of
  // theirs reaches the terminal while the line is worked.
  virtual bool CatchesOutput() const { return false; }

  // One subcommand of the line working svItem (as CommandResult::strItem
  // names it): it runs now, unless LaunchMayStart says no, and its result
  // goes to the totals (LaunchEnded); with jobs it joins the line's job.
  virtual void Run(Subcommand cmd, std::string_view svItem) = 0;
  // The line's subcommands have all been handed over: its job starts.
  virtual void LineEnded(std::string_view) {}
  // The source has ended: every job is waited for and its output written.
  virtual void SourceEnded() {}
  // With the start directory current again: the script runs or is saved,
  // its status in the totals.
  virtual void Finish(const std::string&) {}

 protected:
  CommandRunner(const RunSettings& settings, RunTotals& totals, Journal& journal,
                ProgressLine& progress, const LineReader& reader);

 private:
  const LineReader& reader_;
};

// The way the settings ask for, its results counted in totals and journal,
// its lines followed by progress.
std::unique_ptr<CommandRunner> NewCommandRunner(const RunSettings& settings, RunTotals& totals,
                                                Journal& journal, ProgressLine& progress);

#endif

// Several commands at once ("j=N"): a fixed number of jobs, each running
// the subcommands of one line in order in that line's directory, while the
// walk goes on. A job's standard output and standard error are caught in
// files of their own that have no name (so nothing is held in memory and
// nothing is left behind) and written whole, output first, when its last
// subcommand has ended: the output of two lines never interleaves.
//
// Life: the jobs' runner (runner.h) makes the pool when the run begins
// (NewJobPool); Start per line while the run goes on; Finish once at its
// end, before the summary. While the pool lives, every other way out of the run writes what
// the jobs have caught so far, through a clean-up registered when it is
// made: a stop by a signal first stops the running commands (process.h), a
// fatal error lets them finish.
#ifndef XQ_LAUNCH_JOBS_H
#define XQ_LAUNCH_JOBS_H

#include <memory>
#include <string_view>
#include <vector>

#include "platform/os2.h"
#include "xq/launch.h"
#include "xq/progress.h"
#include "xq/settings.h"

// How many jobs run at once under the settings: "j=", one per online
// processor for 0, at most what the limit of open files leaves room for.
ULONG JobCount(const RunSettings& settings);

class JobPool {
 public:
  virtual ~JobPool() = default;

  // Starts the subcommands of one line as a job in the directory pDir (the
  // current directory when null), once a job is free: while every job is
  // busy it waits, writing the output of each job that ends. With "+k" the
  // outputs are written in the order their lines started, each as soon as
  // every earlier one is out; one that waits stays in its files, and a line
  // starts only while its output has room to wait. A subcommand that cannot
  // start is reported (Verbosity >= 1) and the next one runs; one that may
  // not start (LaunchMayStart) is passed over. Each subcommand's result goes
  // to totals (LaunchEnded) when it ends, svItem its file; an output that
  // could not be written (a full disk, a closed pipe with SIGPIPE ignored) is
  // reported once at Verbosity >= 1 and counts as a problem of the run. An output that its files may not have held whole
  // (DosQueryRoomExhausted) is reported per job at Verbosity >= 1 and counts
  // as a failed command of the job, unless one of its commands failed.
  virtual void Start(std::vector<Subcommand> vCmds, std::string_view svItem,
                     const DirHandle* pDir) = 0;

  // Waits for every job and writes its output; the results go to the totals
  // the pool was made with.
  virtual void Finish() = 0;
};

// The pool of JobCount(settings) jobs, their commands started by start
// (CommandStart::Start), their results counted in totals and journal, the
// run's progress line told of each line's end.
std::unique_ptr<JobPool> NewJobPool(const RunSettings& settings, RunTotals& totals,
                                    CommandStart& start, Journal& journal,
                                    ProgressLine& progress);

#endif

#include "xq/launch_jobs.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <iostream>
#include <memory>
#include <utility>

#include "lib/cerror.h"
#include "lib/cstring.h"
#include "platform/process.h"
#include "platform/process_as_shell.h"
#include "xq/launch_files.h"
#include "xq/message.h"
#include "xq/progress.h"

namespace {

// Descriptors a job holds while it runs: its directory and its two output
// files; and with a time limit the descriptor that watches its command.
constexpr ULONG kDescriptorsPerJob = 3;

// "+k": how many lines' outputs may wait for an earlier one, for each job.
// A line starts only while its output has room to wait.
constexpr ULONG kWaitingPerJob = 16;

// Output files made ahead (OutputFiles): a line's two for each job, at
// most this many in all.
constexpr ULONG kMostFilesAhead = 8;

ULONG DescriptorsPerJob(const RunSettings& settings) {
  return kDescriptorsPerJob + (settings.llTimeLimitMs > 0 ? 1 : 0);
}

// How many output files to make ahead: none where the limit of open files
// leaves no room for them beside the jobs' own and those of the outputs
// that wait for their turn ("+k").
ULONG FilesAhead(ULONG cJobs, ULONG cQueue, const RunSettings& settings) {
  const uint64_t cAhead = std::min<uint64_t>(2ULL * cJobs, kMostFilesAhead);
  const uint64_t cNeeded = static_cast<uint64_t>(cJobs) * DescriptorsPerJob(settings) +
                           2ULL * cQueue + cAhead;
  return ProcChildrenRoom(1) >= cNeeded ? static_cast<ULONG>(cAhead) : 0;
}

// The two output files of a line; the clean-up reads these, maybe in a
// signal handler: whoever writes an output first takes its file, so that
// nothing is written twice.
struct CaughtOutput {
  std::atomic<HFILE> hfOut{-1};
  std::atomic<HFILE> hfErr{-1};
  bool fEnded = false;  // "+k": its line has ended; it waits for its turn
};

struct Job {
  enum class State {
    Idle,     // free for the next line
    Ready,    // its next subcommand is to start, or its output to be written
    Running,  // a subcommand runs
  };
  State eState = State::Idle;
  std::vector<Subcommand> vCmds;
  size_t iNext = 0;  // the subcommand to start next
  // While Running: the child, or kProcStartUnderWay while its start thread
  // starts it.
  pid_t pid = 0;
  bool fLikeShell = false;  // it runs started by the shell's stand-in
  bool fFailed = false;     // a subcommand of its line failed
  // The subcommand at iNext has begun (LaunchBegin): it is being started,
  // by its start thread or again after a start that must be made again.
  bool fBegun = false;
  bool fShellOnly = false;       // made again: the stand-in could not start it
  APIRET rcRetry = NO_ERROR;     // made again: EAGAIN, once another job has ended
  // Why its output may have been cut short (DosQueryRoomExhausted), 0 when
  // it was not.
  APIRET rcCut = NO_ERROR;
  DirHandle dir;
  std::string strItem;   // the file the line works, for the results
  uint64_t ulWeight = 1;  // the files its line works, for the progress line
  CommandResult result;  // of the subcommand that runs
  CaughtOutput own;
  // Where its output goes: its own files, or with "+k" those of its line's
  // place in the queue of outputs that wait for their turn.
  CaughtOutput* pOutput = &own;
};

// "+k": room for the outputs of kWaitingPerJob lines a job, each two files,
// within the limit of open files; at least one a job.
ULONG QueueLength(ULONG cJobs) {
  const uint64_t cWanted = static_cast<uint64_t>(cJobs) * kWaitingPerJob;
  const uint64_t cRoom = ProcChildrenRoom(kDescriptorsPerJob);
  return static_cast<ULONG>(std::max<uint64_t>(cJobs, std::min(cWanted, cRoom)));
}

class Jobs final : public JobPool {
 public:
  Jobs(ULONG cJobs, const RunSettings& settings, RunTotals& totals, CommandStart& start,
       Journal& journal, ProgressLine& progress)
      : cJobs_(cJobs), aJobs_(std::make_unique<Job[]>(cJobs)),
        cQueue_(settings.fKeepOrder ? QueueLength(cJobs) : 0),
        aQueue_(std::make_unique<CaughtOutput[]>(cQueue_)), files_(FilesAhead(cJobs, cQueue_, settings)),
        settings_(settings), totals_(totals), start_(start), journal_(journal),
        progress_(progress) {
    // One job gains nothing from a thread that starts for it.
    fStartThreads_ = cJobs_ > 1 && ProcBeginStartThreads(cJobs_) == NO_ERROR;
  }

  ~Jobs() override;

  void Start(std::vector<Subcommand> vCmds, std::string_view svItem,
             const DirHandle* pDir) override;
  void Finish() override;
  // Async-signal-safe: writes what every job has caught and not yet written.
  void WriteCaughtOutput();

 private:
  Job* FreeJob();
  Job* ReadyJob();
  Job* JobOf(const ProcStartedEnd& end);
  void TakeFailedStart(Job& job, APIRET rcStart);
  void Started(Job& job, APIRET rc, pid_t pid);
  void Open(Job& job, const DirHandle* pDir);
  ProcPlace PlaceOf(const Job& job) const;
  bool AwaitOne(bool fBlock);
  void AwaitAllRunning();
  void Pump();
  void Step(Job& job);
  void Complete(Job& job);
  void WriteOutput(CaughtOutput& output);
  void WriteDueOutputs();
  bool QueueFull() const { return cQueue_ != 0 && ulLines_ - ulNextOut_ >= cQueue_; }
  void NoteWriteFailure(APIRET rc);
  void NoteCuts();
  void ReportCut(const Job& job);

  const ULONG cJobs_;
  const std::unique_ptr<Job[]> aJobs_;
  // "+k": the outputs of the lines from ulNextOut_ to ulLines_, each at its
  // line's number modulo cQueue_, written in that order as each is due.
  const ULONG cQueue_;
  const std::unique_ptr<CaughtOutput[]> aQueue_;
  OutputFiles files_;
  uint64_t ulLines_ = 0;  // lines started
  uint64_t ulNextOut_ = 0;
  const RunSettings& settings_;
  RunTotals& totals_;
  CommandStart& start_;
  Journal& journal_;
  ProgressLine& progress_;
  // The job whose directory is the current one: the one just opened, while
  // the line that opened it is started.
  const Job* pHereJob_ = nullptr;
  ULONG cRunning_ = 0;
  bool fWriteFailureSaid_ = false;
  // Each job's commands are started by a thread of its own (its slot), so
  // that the starts of several jobs overlap.
  bool fStartThreads_ = false;
};

// The run's jobs, published for the clean-up, which may need them at any
// moment while they live.
Jobs* pJobsToClean = nullptr;

void WriteCaughtOutputAtExit() {
  if (pJobsToClean != nullptr) pJobsToClean->WriteCaughtOutput();
}

Jobs::~Jobs() {
  if (pJobsToClean == this) pJobsToClean = nullptr;
  if (fStartThreads_) ProcEndStartThreads();
}

Job* Jobs::FreeJob() {
  for (ULONG i = 0; i < cJobs_; ++i) {
    if (aJobs_[i].eState == Job::State::Idle) return &aJobs_[i];
  }
  return nullptr;
}

Job* Jobs::ReadyJob() {
  for (ULONG i = 0; i < cJobs_; ++i) {
    if (aJobs_[i].eState == Job::State::Ready) return &aJobs_[i];
  }
  return nullptr;
}

Job* Jobs::JobOf(const ProcStartedEnd& end) {
  if (end.iSlot >= 0 && static_cast<ULONG>(end.iSlot) < cJobs_) {
    Job& job = aJobs_[end.iSlot];
    return job.eState == Job::State::Running ? &job : nullptr;
  }
  for (ULONG i = 0; i < cJobs_; ++i) {
    if (aJobs_[i].eState == Job::State::Running && aJobs_[i].pid == end.pid) return &aJobs_[i];
  }
  return nullptr;
}

void Jobs::Open(Job& job, const DirHandle* pDir) {
  APIRET rc = pDir != nullptr ? job.dir.OpenCopy(*pDir) : job.dir.Open(".");
  ExitIfError(rc, "Opening The Directory Of A Command", nullptr);
  const uint64_t ulLine = ulLines_++;
  job.pOutput = cQueue_ != 0 ? &aQueue_[ulLine % cQueue_] : &job.own;
  job.pOutput->fEnded = false;
  for (std::atomic<HFILE>* phf : {&job.pOutput->hfOut, &job.pOutput->hfErr}) {
    HFILE hf = -1;
    rc = files_.Take(&hf);
    if (rc != NO_ERROR) XqExitIfError(rc, XqTempDirError("cannot hold the output of a command", rc));
    phf->store(hf);
  }
}

ProcPlace Jobs::PlaceOf(const Job& job) const {
  ProcPlace place(settings_.ChildStdin());
  place.fdDir = job.dir.Descriptor();
  place.hfOut = job.pOutput->hfOut.load();
  place.hfErr = job.pOutput->hfErr.load();
  if (fStartThreads_) place.iStartSlot = static_cast<int>(&job - aJobs_.get());
  return place;
}

// Takes the end of one running command: its job is ready for its next
// subcommand. Nothing starts here. FALSE when none had ended (fBlock
// false) or none runs.
bool Jobs::AwaitOne(bool fBlock) {
  ProcStartedEnd end;
  APIRET rc = ProcWaitStartedEnd(fBlock, &end);
  if (rc == EAGAIN) return false;
  if (rc == ECHILD) {
    // None left to wait for: a job that still counts as running never will.
    bool fAny = cRunning_ != 0;
    for (ULONG i = 0; i < cJobs_; ++i) {
      Job& job = aJobs_[i];
      if (job.eState != Job::State::Running) continue;
      job.eState = Job::State::Ready;
      if (std::exchange(job.fBegun, false)) ++job.iNext;
    }
    cRunning_ = 0;
    return fAny;
  }
  ExitIfError(rc, "Waiting For A Command", nullptr);
  Job* pJob = JobOf(end);
  if (pJob == nullptr) {
    ProcTakeLastEnd();
    return true;
  }
  pJob->eState = Job::State::Ready;
  pJob->pid = 0;
  --cRunning_;
  if (end.pid == 0) {
    TakeFailedStart(*pJob, end.rcStart);
    return true;
  }
  if (std::exchange(pJob->fBegun, false)) {
    ++pJob->iNext;
    pJob->fShellOnly = false;
  }
  if (pJob->fLikeShell) ProcReportDeathLikeShell(end.iWaitStatus, pJob->pOutput->hfErr.load());
  LaunchEnded(pJob->result, end.lStatus, NO_ERROR, totals_, journal_);
  pJob->fFailed = pJob->fFailed || pJob->result.Failed();
  return true;
}

// A start handed to the job's thread failed; nothing ran. The stand-in
// leaves the command to the shell then, which gives its own answer; out of
// processes, it is made again once another job has ended.
void Jobs::TakeFailedStart(Job& job, APIRET rcStart) {
  if (std::exchange(job.fLikeShell, false)) {
    job.fShellOnly = true;
    return;
  }
  if (rcStart == EAGAIN && cRunning_ > 0) {
    job.rcRetry = EAGAIN;
    return;
  }
  Started(job, rcStart, 0);
}

void Jobs::AwaitAllRunning() {
  while (cRunning_ > 0 && AwaitOne(true)) {
  }
}

// Moves every ready job on until each runs a command or is free again.
void Jobs::Pump() {
  while (Job* pJob = ReadyJob()) Step(*pJob);
}

// Starts the job's next subcommand, or writes its output when none is left.
void Jobs::Step(Job& job) {
  if (!job.fBegun) {
    if (job.iNext == job.vCmds.size()) {
      Complete(job);
      return;
    }
    if (!LaunchMayStart(job.vCmds[job.iNext], job.strItem, settings_, totals_, journal_)) {
      ++job.iNext;
      return;
    }
  } else if (std::exchange(job.rcRetry, NO_ERROR) == EAGAIN && cRunning_ > 0) {
    AwaitOne(true);
    return;
  }
  const Subcommand& cmd = job.vCmds[job.iNext];
  // Begun before the start, as one command at a time is: its time in the
  // journal includes the start.
  if (!std::exchange(job.fBegun, true)) job.result = LaunchBegin(cmd, job.strItem, journal_);
  pid_t pid = 0;
  const bool fHere = &job == pHereJob_ && !job.fShellOnly;
  APIRET rc = start_.Start(cmd, PlaceOf(job), fHere, &pid, &job.fLikeShell);
  // An interrupt reached xq: the running commands' fates decide first
  // whether the run goes on (one that died of it ends the run).
  if (rc == EINTR) {
    AwaitAllRunning();
    return;
  }
  // Out of processes for now: one of ours ending frees one.
  if (rc == EAGAIN && cRunning_ > 0) {
    AwaitOne(true);
    return;
  }
  if (rc == NO_ERROR && pid == kProcStartUnderWay) {
    // Its thread starts it; its end, or the start's failure, comes as an
    // end (AwaitOne).
    job.pid = pid;
    job.eState = Job::State::Running;
    ++cRunning_;
    return;
  }
  Started(job, rc, pid);
}

// The begun subcommand's start is done: it runs as pid, or failed with rc.
void Jobs::Started(Job& job, APIRET rc, pid_t pid) {
  const Subcommand& cmd = job.vCmds[job.iNext];
  ++job.iNext;
  job.fBegun = false;
  job.fShellOnly = false;
  if (rc != NO_ERROR) {
    progress_.Erase();  // the report is written through C stdio
    LaunchReportFailure(rc, start_.Program(cmd), settings_);
    job.fFailed = true;
    LaunchEnded(job.result, -1, rc, totals_, journal_);
    return;
  }
  if (pid == 0) {
    // Nothing to start: a direct start without a word.
    LaunchEnded(job.result, 0, NO_ERROR, totals_, journal_);
    return;
  }
  job.pid = pid;
  job.eState = Job::State::Running;
  ++cRunning_;
}

// A command's write into a full file system (or past the size limit)
// fails in the command, where xq cannot see it; what xq can see is the
// room left. Looked at for every job whose files are open before any of
// them is closed and frees room, so that a job that ran out of room while
// another finished is not missed.
void Jobs::NoteCuts() {
  for (ULONG i = 0; i < cJobs_; ++i) {
    Job& job = aJobs_[i];
    if (job.eState == Job::State::Idle || job.rcCut != NO_ERROR) continue;
    for (const std::atomic<HFILE>* phf : {&job.pOutput->hfOut, &job.pOutput->hfErr}) {
      const HFILE hf = phf->load();
      if (hf >= 0 && job.rcCut == NO_ERROR) job.rcCut = DosQueryRoomExhausted(hf);
    }
  }
}

// The job's output may be cut short: said after what it caught, and the
// job counts as failed.
void Jobs::ReportCut(const Job& job) {
  if (!job.fFailed) totals_.CommandFailedAfterAll();
  if (settings_.Verbosity < 1) return;
  std::string strCommand;
  for (const Subcommand& cmd : job.vCmds) {
    if (!strCommand.empty()) strCommand += "; ";
    strCommand += cmd.strLine;
  }
  std::cerr << "xq: output of " << StrShowable(strCommand) << " cut: " << DosGetMessage(job.rcCut)
            << " in " << StrShowable(DosTempDirectory()) << '\n'
            << std::flush;
}

void Jobs::Complete(Job& job) {
  NoteCuts();
  job.pOutput->fEnded = true;
  if (cQueue_ == 0) WriteOutput(*job.pOutput);
  if (job.rcCut != NO_ERROR) ReportCut(job);
  job.dir.Close();
  job.vCmds.clear();
  job.iNext = 0;
  job.fFailed = false;
  job.rcCut = NO_ERROR;
  job.eState = Job::State::Idle;
  if (cQueue_ != 0) WriteDueOutputs();
  progress_.LineEnds(job.ulWeight);
}

void Jobs::WriteDueOutputs() {
  while (ulNextOut_ < ulLines_ && aQueue_[ulNextOut_ % cQueue_].fEnded) {
    CaughtOutput& output = aQueue_[ulNextOut_ % cQueue_];
    WriteOutput(output);
    output.fEnded = false;
    ++ulNextOut_;
  }
}

void Jobs::WriteOutput(CaughtOutput& output) {
  const HFILE hfOut = output.hfOut.exchange(-1);
  const HFILE hfErr = output.hfErr.exchange(-1);
  // What xq has written itself goes before the job's output.
  ProcFlushOutput();
  progress_.Erase();
  if (hfOut >= 0) {
    if (APIRET rc = DosWriteContentTo(hfOut, STDOUT_FILENO)) NoteWriteFailure(rc);
    files_.Drop(hfOut);
  }
  if (hfErr >= 0) {
    if (APIRET rc = DosWriteContentTo(hfErr, STDERR_FILENO)) NoteWriteFailure(rc);
    files_.Drop(hfErr);
  }
}

void Jobs::NoteWriteFailure(APIRET rc) {
  totals_.Problem();
  // Said once: the next job's output would most likely fail alike.
  if (!std::exchange(fWriteFailureSaid_, true) && settings_.Verbosity >= 1) {
    std::cerr << "xq: the output of a command could not be written: " << DosGetMessage(rc)
              << '\n'
              << std::flush;
  }
}

void Jobs::Start(std::vector<Subcommand> vCmds, std::string_view svItem,
                    const DirHandle* pDir) {
  // What has ended is written first, so that output comes as soon as it can.
  while (AwaitOne(false)) {
  }
  Pump();
  Job* pJob = FreeJob();
  while (pJob == nullptr || QueueFull()) {
    AwaitOne(true);
    Pump();
    pJob = FreeJob();
  }
  Open(*pJob, pDir);
  pJob->vCmds = std::move(vCmds);
  pJob->strItem = svItem;
  pJob->ulWeight = progress_.LineWeight();
  pJob->iNext = 0;
  pJob->eState = Job::State::Ready;
  pHereJob_ = pJob;
  Pump();
  pHereJob_ = nullptr;
}

void Jobs::Finish() {
  Pump();
  while (cRunning_ > 0) {
    AwaitOne(true);
    Pump();
  }
}

void Jobs::WriteCaughtOutput() {
  // After a stop the commands have been stopped already; after a fatal
  // error they are let finish, so that their output is whole.
  ProcAwaitChildren();
  ProgressEraseInHandler();
  auto write = [](CaughtOutput& output) {
    const HFILE hfOut = output.hfOut.exchange(-1);
    if (hfOut >= 0) DosWriteContentTo(hfOut, STDOUT_FILENO);
    const HFILE hfErr = output.hfErr.exchange(-1);
    if (hfErr >= 0) DosWriteContentTo(hfErr, STDERR_FILENO);
  };
  // "+k": in the order the lines started, from the first not yet written.
  if (cQueue_ != 0) {
    for (uint64_t ul = ulNextOut_; ul < ulLines_; ++ul) write(aQueue_[ul % cQueue_]);
  }
  for (ULONG i = 0; i < cJobs_; ++i) write(aJobs_[i].own);
}

}  // namespace

ULONG JobCount(const RunSettings& settings) {
  const ULONG cAsked = settings.ulJobs == 0 ? ProcOnlineProcessors() : settings.ulJobs;
  return std::min(cAsked, ProcChildrenRoom(DescriptorsPerJob(settings)));
}

std::unique_ptr<JobPool> NewJobPool(const RunSettings& settings, RunTotals& totals,
                                    CommandStart& start, Journal& journal,
                                    ProgressLine& progress) {
  auto pJobs =
      std::make_unique<Jobs>(JobCount(settings), settings, totals, start, journal, progress);
  pJobsToClean = pJobs.get();
  ErrRegisterCleanup(WriteCaughtOutputAtExit);
  return pJobs;
}

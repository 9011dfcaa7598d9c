// "+g": one line on standard error that follows a run: the files done (with
// "+m" those of each group as its command ends) and, when known, how many
// there are, those failed, those running, the rate, the time gone and the
// time left. Only when standard error is a terminal: never into a pipe or a
// file.
//
// The line is redrawn without a thread or a timer, at most ten times a
// second, when a command line has ended (one run at a time) or a job's
// output has been written (j=N). It is erased before anything else reaches
// the terminal: before each command line starts (its command may write to
// the terminal itself, and its questions are asked there), before a job's
// output is written, at the end of the run and on every way out.
#ifndef XQ_PROGRESS_H
#define XQ_PROGRESS_H

#include <cstdint>
#include <memory>
#include <string>

#include "xq/settings.h"
#include "xq/totals.h"

// The settings ask for the line ("+g") and standard error is a terminal.
bool ProgressWanted(const RunSettings& settings);
// The run's line, made by the driver; until Begin (and without "+g") every
// call does nothing.
class ProgressLine {
 public:
  ProgressLine();
  // Ends the line, if it is still up.
  ~ProgressLine();
  ProgressLine(const ProgressLine&) = delete;
  ProgressLine& operator=(const ProgressLine&) = delete;

  // Starts the line for the run; ulTotal is the number of files (or items)
  // the run will work, 0 when it is not known. Nothing is drawn yet: a run
  // over within a tenth of a second shows none.
  void Begin(const RunTotals& totals, uint64_t ulTotal);
  // The next command line to start works cItems files (a "+m" group); any
  // other line works one.
  void LineWeighs(uint64_t cItems);
  // A command line is about to be worked: the line is erased with fErase
  // (its command, or a question, may write to the terminal; a job's does
  // not).
  void LineStarts(bool fErase);
  // The files the command line last started works (LineWeighs).
  uint64_t LineWeight() const;
  // A command line working cDone files has been worked to its end (run,
  // declined or skipped), or with cDone 0 a line has been handed to a job
  // that runs it: redrawn when due, else put back as last drawn when it
  // was erased.
  void LineEnds(uint64_t cDone);
  // The number of files turned out to be known only once the run had begun
  // (standard input from a pipe, read to its end): the total, unless one is
  // known already.
  void TotalKnown(uint64_t ulTotal);
  // Xq is about to write to the terminal (a job's output): the line is
  // erased.
  void Erase();
  // Erases the line for good: the run has ended.
  void End();

 private:
  struct State;
  std::unique_ptr<State> pState_;
};

// The same for the clean-ups on every way out: async-signal-safe.
void ProgressEraseInHandler();

// The text of the line, cut to cColumns - 1 characters: what ProgressLineEnds
// draws. ulDone lines of ulTotal (0: not known), ulFailed failed commands,
// ulRunning running, dSeconds since the run began.
std::string ProgressText(uint64_t ulDone, uint64_t ulTotal, uint64_t ulFailed, uint64_t ulRunning,
                         double dSeconds, unsigned cColumns);

#endif

// What the run prints of its own accord: the exit summary and the date
// limits in force; and the start directory the run returns to.
#ifndef XQ_SUMMARY_H
#define XQ_SUMMARY_H

#include <ctime>
#include <string>

#include "platform/os2.h"
#include "xq/settings.h"

// The start directory (DosStartDirectory) must be there to return to before
// the first file is worked: a failure to open it ends the run.
void CheckStartDirectory(const StartDirectory& start);
// Makes the start directory current again, by descriptor, so a renamed or
// replaced directory cannot misdirect the return; a failure ends the run,
// since commands must never run in the wrong place.
void ReturnToStartDirectory(const StartDirectory& start);

// The end of every run that has started, also one ended by quit at a
// question: returns to the start directory and, at verbosity 2 or more,
// writes the totals (and how many commands "R=" skipped as done); at 1 or
// more, how many commands failed, if any ("xq: 3 of 120 commands failed"
// on standard error), the first ten of them with what happened to each,
// and whether "h=" halted the run.
void Finis(const RunSettings& settings, const RunTotals& totals, const StartDirectory& start);
// The three date-limit lines (verbosity 5 or more).
void monitor(const RunSettings& settings);
void showDate(PCSZ pszDescription, time_t tLess, time_t tGreater);

#endif

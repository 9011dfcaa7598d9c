// The exit summary: what the run prints of its own accord at its end.
#ifndef XQ_SUMMARY_H
#define XQ_SUMMARY_H

#include "platform/os2.h"
#include "xq/settings.h"
#include "xq/totals.h"

// The end of every run that has started, also one ended by quit at a
// question: returns to the start directory and, at verbosity 2 or more,
// writes the totals (and how many commands "R=" skipped as done); at 1 or
// more, how many commands failed, if any ("xq: 3 of 120 commands failed"
// on standard error), the first ten of them with what happened to each,
// and whether "h=" halted the run.
void Finis(const RunSettings& settings, const RunTotals& totals, const StartDirectory& start);

#endif

// The date limits in force, printed before anything runs (verbosity 5 or
// more).
#ifndef XQ_MONITOR_H
#define XQ_MONITOR_H

#include <ctime>

#include "platform/os2.h"
#include "xq/settings.h"

// The three date-limit lines: creation, last access, last modification.
void monitor(const RunSettings& settings);
// One of them: "DESCRIPTION Range: " and the limits, "->" after the lower
// and "<-" before the upper.
void showDate(PCSZ pszDescription, time_t tLess, time_t tGreater);

#endif

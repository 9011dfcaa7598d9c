// What the run prints of its own accord: the exit summary and the date
// limits in force.
#ifndef XQ_SUMMARY_H
#define XQ_SUMMARY_H

#include <ctime>

#include "platform/os2.h"

// Records the directory current at the start of the run (szCurDir, and a
// descriptor to return by) before any walk changes it.
void RecordStartDirectory();
// Makes the start directory current again; a failure ends the run, since
// commands must never run in the wrong place.
void ReturnToStartDirectory();

// Registered with atexit once the run has started: returns to the start
// directory and, at verbosity 2 or more, writes the totals.
void Finis();
// The three date-limit lines (verbosity 5 or more).
void monitor();
void showDate(PCSZ pszDescription, time_t tLess, time_t tGreater);

#endif

// The start directory the run returns to (DosStartDirectory).
#ifndef XQ_START_DIR_H
#define XQ_START_DIR_H

#include "platform/os2.h"

// The start directory must be there to return to before the first file is
// worked: a failure to open it ends the run.
void CheckStartDirectory(const StartDirectory& start);
// Makes the start directory current again, by descriptor, so a renamed or
// replaced directory cannot misdirect the return; a failure ends the run,
// since commands must never run in the wrong place.
void ReturnToStartDirectory(const StartDirectory& start);

#endif

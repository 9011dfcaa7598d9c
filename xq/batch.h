// The batch file of the batch modes ("/b", "w="): a shell script that
// collects the commands of the run, with a cd line before the first of them
// and wherever the directory changes between them, and is run once (or
// saved) at the end.
//
// Life: BatchCreate (launch.h) before the walk; Batch (launch.h) per launched
// subcommand; ExecBatch (launch.h) at the end, after the driver has made the
// start directory current again. From BatchCreate on, every way out of the
// process (quit, a fatal error, an exception, a signal) removes the
// temporary script through the registered clean-up.
#ifndef XQ_BATCH_H
#define XQ_BATCH_H

#include <sys/types.h>

#include <string>
#include <string_view>

#include "platform/os2.h"

// TRUE when (dev, ino) is the temporary script being written: the walk must
// never hand it over, wherever it lies. FALSE when there is none.
BOOL BatchIsOwnFile(dev_t dev, ino_t ino);

// Text quoted for the shell as one word: '...' with each ' written '\''.
std::string BatchQuote(std::string_view sv);

#endif

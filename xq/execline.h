// Working one expanded command line: the questions, the subcommands, the
// prompts, and the launches.
#ifndef XQ_EXECLINE_H
#define XQ_EXECLINE_H

#include <string>
#include <string_view>

#include "platform/os2.h"
#include "xq/dialogue.h"
#include "xq/runner.h"
#include "xq/settings.h"
#include "xq/template.h"

// Works one expanded line in the current directory under the runner's
// settings:
// - with Query, asks "(DIR) LINE" (one-letter choices when the question is
//   longer than 72 characters); no runs nothing and returns FALSE;
// - else at Verbosity 3 or more echoes "(DIR: LINE)";
// - then works the subcommands in order: a "?" subcommand is asked about and
//   skipped on no; a "&" subcommand is asked about and no returns FALSE at
//   once (the subcommands before it have run); each subcommand's prompt is
//   asked (QueryReplace) and it is handed to the runner
//   (CommandRunner::Run, then LineEnded); its result goes to the runner's
//   totals (LaunchEnded, RunTotals::CommandEnded).
// The line shown is the line as it will run, control characters escaped.
// svItem is the file the line works as the source names it (relative to the
// current directory unless it begins with "/"; standard-input mode: the
// input line; empty for a group of "+m"): each command's result names it
// with its whole path (the directory for a group).
// TRUE when the line was worked to its end (also with no subcommand at all).
// Once "h=" has halted the run nothing is asked or run: its subcommands
// count as not started, FALSE.
// The questions and prompts go through dialogue. A quit at any question (or
// an input that ends before an answer) returns FALSE at once and ends the
// run (Dialogue::Ended): from then on nothing is asked or run, FALSE.
// The line is spent on its run: its subcommands are handed over, not copied.
BOOL ExecALine(RenderedLine line, Dialogue& dialogue, CommandRunner& runner,
               std::string_view svItem = {});
// What a line handed to ExecALine under settings must hold: the whole line
// as shown for the question of Query and the echo of Verbosity 3 and up,
// the words for the direct start ("+x"), which alone reads them.
RenderNeeds LineNeeds(const RunSettings& settings);

// Asks the prompt of one subcommand, if it has one: a line end, "(", the
// subcommand with its prefix and its prompt unasked, ")", a line end, then
// the prompt text and the last answer as the default (Dialogue::AskLine).
// Returns the answer (the run's last answer), or null when the subcommand
// has no prompt.
const std::string* QueryReplace(const RenderedSub& sub, Dialogue& dialogue);

#endif

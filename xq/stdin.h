// Standard-input mode: every line of standard input is one item.
#ifndef XQ_STDIN_H
#define XQ_STDIN_H

#include <cstdio>
#include <string>
#include <string_view>

#include "xq/sources.h"
#include "xq/template.h"

// Works the template once per line of standard input (StrReadLine; once per
// NUL-terminated item with "+0", StdinReadNulItem), untested, in the
// current directory, until the end of input (a read error counts as the
// end). Every line counts in FileCount, also one declined at a question;
// SizeCount stays. Standard input holds only items: the one-key questions
// and the answers to prompts ("@'prompt'") are read from the terminal, so no
// item can become an answer, which goes into the command as typed
// (TemplateRefusal refuses a template with a prompt in this mode when there
// is no terminal). A line holding a NUL byte cannot reach a command as its
// text, nor can a line whose value cannot stand in its place
// (ReportRefusedValue): either is reported on standard error, skipped, not
// counted, and counted as a problem of the run (the run did not work its
// whole input, which the exit status tells).
void WorkByStdin(const RunContext& run);

// Reads one NUL-terminated item of any length ("+0"): false at the end of
// input. The NUL is dropped; a last item without one comes whole; empty
// items are passed over. Every other byte (line ends included) is kept.
bool StdinReadNulItem(FILE* pfile, std::string& strItem);

// The values of one input line: the line goes into the first kind of "@n",
// "@N", "@f", "@F" that the template holds (the upper-case kinds in upper
// case); every other variable stays as typed.
VarValues StdinVariables(const CommandTemplate& tmpl, std::string_view svLine);

#endif

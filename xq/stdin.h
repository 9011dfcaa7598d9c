// Standard-input mode: every line of standard input is one item.
#ifndef XQ_STDIN_H
#define XQ_STDIN_H

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "xq/sources.h"
#include "xq/template.h"

// Works the template once per line of standard input (once per
// NUL-terminated item with "+0", StdinItemReader), untested, in the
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
// whole input, which the exit status tells). So is a line longer than a
// command can take (StdinLongestItem), reported by its number. An empty line
// is no item (a command would get an empty name: "rm -rf dir/@n"): skipped,
// not counted, and at v>=1 the run says how many it skipped.
void WorkByStdin(const RunContext& run);

// How many items standard input holds from where it stands, when it is a
// file that can be read ahead without being taken (a regular file: read
// at an offset, its position and the stream's buffer left alone); 0 when
// it is not, or holds none. Items ending at NUL bytes with NulItems. An
// empty item is not counted (it is none); a line too long or holding a NUL
// is, though the run skips it: the count is a progress line's total.
uint64_t StdinItemCount(const RunSettings& settings);

// What one read of standard input gave.
enum class StdinRead {
  Item,     // an item, in strItem
  Empty,    // an empty line (or NUL item): no item
  TooLong,  // a line longer than the reader takes: read past, strItem empty
  End,      // the end of input (a read error counts as the end)
};

// Reads the items of standard input one at a time: lines (the line end
// dropped, and one CR before it), or with fNulItems NUL-terminated items
// that keep every other byte (line ends included). A last item without its
// end comes whole. A line longer than cbLongest bytes is read past without
// being held: memory stays bounded by the longest line a command can take,
// however long the input's lines are.
class StdinItemReader {
 public:
  StdinItemReader(FILE* pfile, bool fNulItems, size_t cbLongest);
  StdinRead Next(std::string& strItem);
  // The number of the item last read, from 1, every kind counted: the line
  // number of a text input.
  uint64_t Number() const { return ulNumber_; }
  // The length of the last line read, also of one too long to be held.
  uint64_t Length() const { return cbLength_; }

 private:
  FILE* pfile_;
  int chEnd_;
  size_t cbLongest_;
  uint64_t ulNumber_ = 0;
  uint64_t cbLength_ = 0;
};

// The longest input line a command within limits can take: one argument of
// a started program (Linux's MAX_ARG_STRLEN less its NUL), within the
// arguments' space the environment leaves.
size_t StdinLongestItem(const CommandLimits& limits);

// The values of one input line: the line goes into the first kind of "@n",
// "@N", "@f", "@F" that the template holds (the upper-case kinds in upper
// case); every other variable stays as typed.
VarValues StdinVariables(const CommandTemplate& tmpl, std::string_view svLine);

#endif

// The file sources: the command line's file specifications, or the
// directories of an environment variable's list, walked by the library's
// walker; each entry that the selection test accepts is rendered through the
// command template and worked (execline.h). Standard-input mode, the third
// source, is stdin.h's.
#ifndef XQ_SOURCES_H
#define XQ_SOURCES_H

#include <string>
#include <vector>

#include "platform/os2.h"
#include "xq/dialogue.h"
#include "xq/select.h"
#include "xq/settings.h"
#include "xq/sources_group.h"
#include "xq/template.h"
#include "xq/totals.h"

// What every source needs: the settings, the criteria and the template of
// the run, read only, and the totals, which the worked-file path counts.
struct RunContext {
  const RunSettings& settings;
  const SelectionCriteria& criteria;
  const CommandTemplate& tmpl;
  RunTotals& totals;
  // How the commands run; its script is never worked.
  CommandRunner& runner;
  // The questions; once the user has ended the run at one (Ended), the
  // sources stop.
  Dialogue& dialogue;
  // "+m": the group that collects the items instead of working each; null
  // otherwise.
  FileGroup* pGroup = nullptr;
};

// Walks every file specification of the command line, in order.
void WorkByScan(const RunContext& run);
// Walks the file specifications in every directory of the ":"-separated
// list held by the environment variable pszEnvVar (nothing when it is not
// set); under "+r" each as WorkByScan walks it, below the element.
void WorkByPath(const RunContext& run, PCSZ pszEnvVar);
// Both report each directory that could not be read or entered, and an
// unset variable, on standard error at v>=1 ("xq: DIR: MESSAGE"), count it
// as a problem of the run (status 1) and go on. A specification that simply
// finds nothing is no problem. Outside "+m" an entry gone when its turn
// comes (a command removed it) is skipped silently; one that cannot be
// stat'ed for another reason is skipped and reported the same way.

// How many entries WorkByScan (or WorkByPath, with "P=") would select now:
// a first walk with the same selection that works nothing and reports
// nothing, for a progress line's total.
uint64_t CountSelected(const RunContext& run);

// Expands the template for one accepted path and works the line
// (ExecALine). TRUE when the line was done, so the file counts; FALSE when
// it was declined at a question, or when a value could not stand in its
// place (ReportRefusedValue): then nothing of it runs and the run counts a
// problem.
BOOL WorkAFileName(const RunContext& run, PCSZ pszFullSpec);

// The specification WorkByScan walks for an expression-mode pattern: the text
// before the last "/" followed by "/*.*", or "*.*" when there is no "/".
std::string RegexWalkSpec(const std::string& strPattern);
// The ":"-separated elements of a search list: an empty element means ".",
// a separator at the very end ends the list.
std::vector<std::string> SplitPathList(const std::string& strList);

#endif

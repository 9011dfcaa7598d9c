#include "xq/summary.h"

#include <iostream>

#include "lib/cerror.h"
#include "lib/cstring.h"
#include "lib/ctime.h"
#include "platform/process.h"

void CheckStartDirectory(const StartDirectory& start) {
  ExitIfError(start.rcOpen, "Opening Start Directory", start.strPath.c_str());
}

void ReturnToStartDirectory(const StartDirectory& start) {
  ExitIfError(start.handle.Enter(), "Returning To Start Directory", start.strPath.c_str());
}

namespace {

// "xq: 3 of 120 commands failed" on standard error at verbosity 1 and above,
// after the summary: the exit status says that some failed, this how many.
// In the batch modes the script says it itself.
void ReportFailedCommands(const RunSettings& settings, const RunTotals& totals) {
  if (settings.Verbosity < 1 || totals.ulFailedCommands == 0) return;
  std::cerr << "xq: " << totals.ulFailedCommands << " of " << totals.ulCommands
            << " commands failed\n"
            << std::flush;
}

}  // namespace

void Finis(const RunSettings& settings, const RunTotals& totals, const StartDirectory& start) {
  ReturnToStartDirectory(start);
  if (settings.Verbosity >= 2) {
    const char* pszLabel = settings.DirsOnly ? "Directories " : "Files ";
    std::ostream& os = settings.ScriptToStdout() ? std::cerr : std::cout;
    os << "Total " << pszLabel << StrNumComma(static_cast<long long>(totals.FileCount)).c_str()
       << " Total Bytes " << StrNumComma(static_cast<long long>(totals.SizeCount)).c_str() << '\n';
    // The platform's flush keeps the reason should the output fail.
    ProcFlushOutput();
  }
  ReportFailedCommands(settings, totals);
}

void showDate(PCSZ pszDescription, time_t tLess, time_t tGreater) {
  std::cout << pszDescription << " Range: ";
  if (tGreater != 0) std::cout << TimeToAscii(tGreater, "%m/%d/%y %H:%M:%S", nullptr, 22) << "->";
  if (tLess != 0) std::cout << "<-" << TimeToAscii(tLess, "%m/%d/%y %H:%M:%S", nullptr, 22);
  std::cout << '\n';
}

void monitor(const RunSettings& settings) {
  const FILEDATA& Less = settings.Less;
  const FILEDATA& Greater = settings.Greater;
  showDate("Creation Date", Less.fdateCreation, Greater.fdateCreation);
  showDate("Last Access Date", Less.fdateLastAccess, Greater.fdateLastAccess);
  showDate("Last Modify Date", Less.fdateLastWrite, Greater.fdateLastWrite);
}

#include "xq/summary.h"

#include <iostream>

#include "lib/cerror.h"
#include "lib/cstring.h"
#include "lib/ctime.h"

void CheckStartDirectory(const StartDirectory& start) {
  ExitIfError(start.rcOpen, "Opening Start Directory", start.strPath.c_str());
}

void ReturnToStartDirectory(const StartDirectory& start) {
  ExitIfError(start.handle.Enter(), "Returning To Start Directory", start.strPath.c_str());
}

void Finis(const RunSettings& settings, const RunTotals& totals, const StartDirectory& start) {
  ReturnToStartDirectory(start);
  if (settings.Verbosity < 2) return;
  const char* pszLabel = settings.DirsOnly ? "Directories " : "Files ";
  std::ostream& os = settings.ScriptToStdout() ? std::cerr : std::cout;
  os << "Total " << pszLabel << StrNumComma(static_cast<long long>(totals.FileCount)).c_str()
            << " Total Bytes " << StrNumComma(static_cast<long long>(totals.SizeCount)).c_str()
            << '\n';
  os.flush();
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

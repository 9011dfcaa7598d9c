#include "xq/summary.h"

#include <iostream>
#include <memory>

#include "lib/cerror.h"
#include "lib/cstring.h"
#include "lib/ctime.h"
#include "xq/settings.h"

namespace {

// The way back to the start directory goes by descriptor, not by the text
// in szCurDir: a renamed or replaced directory cannot misdirect it.
std::unique_ptr<DirHandle> pStartDir;

}  // namespace

void RecordStartDirectory() {
  szCurDir = DosQueryCurrentDir();
  pStartDir = std::make_unique<DirHandle>();
  ExitIfError(pStartDir->Open("."), "Opening Start Directory", szCurDir.c_str(), __FILE__, __LINE__);
}

void ReturnToStartDirectory() {
  if (!pStartDir) return;
  ExitIfError(pStartDir->Enter(), "Returning To Start Directory", szCurDir.c_str(), __FILE__, __LINE__);
}

void Finis() {
  ReturnToStartDirectory();
  if (Verbosity < 2) return;
  const char* pszLabel = DirsOnly ? "Directories " : "Files ";
  std::cout << "Total " << pszLabel << StrNumComma(static_cast<long long>(FileCount)).c_str()
            << " Total Bytes " << StrNumComma(static_cast<long long>(SizeCount)).c_str() << '\n';
  std::cout.flush();
}

void showDate(PCSZ pszDescription, time_t tLess, time_t tGreater) {
  std::cout << pszDescription << " Range: ";
  if (tGreater != 0) std::cout << TimeToAscii(tGreater, "%m/%d/%y %H:%M:%S", nullptr, 22) << "->";
  if (tLess != 0) std::cout << "<-" << TimeToAscii(tLess, "%m/%d/%y %H:%M:%S", nullptr, 22);
  std::cout << '\n';
}

void monitor() {
  showDate("Creation Date", Less.fdateCreation, Greater.fdateCreation);
  showDate("Last Access Date", Less.fdateLastAccess, Greater.fdateLastAccess);
  showDate("Last Modify Date", Less.fdateLastWrite, Greater.fdateLastWrite);
}

/*
 * Prints one line per kind of date from the paired limits in Less and Greater, the lower limit
 * first.
 */
#include "xq/monitor.h"

#include <iostream>

#include "lib/ctime.h"

void showDate(PCSZ pszDescription, time_t tLess, time_t tGreater) {
  std::cout << pszDescription << " Range: ";
  // Zero stands for no limit, so its half is left out; with both zero only the description and
  // "Range: " remain.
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

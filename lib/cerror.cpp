#include "lib/cerror.h"

#include <cstdio>
#include <cstring>
#include <iostream>
#include <unistd.h>

std::ostream* ErrStreamOpen() { return &std::cerr; }
std::ostream* GetErrorStream() { return ErrStreamOpen(); }
void ErrSetStartDirectory(const std::string&) {}
APIRET ExitIfError(APIRET errorValue, PCSZ pszAction, PCSZ pszMiscData, PCSZ, ULONG) {
  if (errorValue == 0) return 0;
  std::cerr << pszAction << ' ' << ErrMessage(errorValue, pszMiscData);
  _exit(static_cast<int>(errorValue));
}
void ErrExit(APIRET errorValue, PCSZ, PCSZ, PCSZ, ULONG) { _exit(static_cast<int>(errorValue)); }
std::string ErrMessage(APIRET errorValue, PCSZ pszInsertion) {
  std::string s = strerror(static_cast<int>(errorValue));
  if (pszInsertion && *pszInsertion) s += std::string(" (") + pszInsertion + ")";
  return s + "\n";
}
PSZ ErrText(APIRET, PSZ pszMsgDest, PCSZ, ULONG ulMaxLen) {
  if (ulMaxLen) *pszMsgDest = 0;
  return pszMsgDest;
}
std::string ErrText(APIRET errorValue, PCSZ pszErrorText) {
  return "OS2 Error " + std::to_string(errorValue) + ": " + ErrMessage(errorValue, pszErrorText);
}
APIRET ErrorMsgPut(PCSZ) { return 0; }
BOOL InRange(long Low, long Checked, long High) { return Low <= Checked && Checked <= High; }
void ErrRegisterCleanup(void (*)()) {}
void ErrRunCleanups() {}
CException::CException(PCSZ pszMessage) : strMessage(pszMessage ? pszMessage : "") {}
CException::operator const char*() const { return strMessage.c_str(); }
CTimeException::CTimeException(time_t, PCSZ pszMessage) : CException(pszMessage) {}
CTimeException::operator const char*() const { return strMessage.c_str(); }

#include "lib/cstring.h"

#include <cstring>

ULONG StrReplaceInSitu(PSZ, PCSZ, PCSZ) { return 0; }
ULONG StrReplaceInSitu(std::string&, std::string_view, std::string_view) { return 0; }
ULONG ChrReplaceInSitu(PSZ, char, char) { return 0; }
ULONG ChrReplaceInSitu(std::string&, char, char) { return 0; }
PSZ StrSqueeze(PSZ p, PCSZ) { return p; }
std::string& StrSqueeze(std::string& s, std::string_view) { return s; }
PSZ StrLastChar(PSZ p) { return p; }
PCSZ StrLastChar(PCSZ p) { return p; }
PSZ StrReverse(PSZ p) { return p; }
PSZ StrTCpy(PSZ d, PCSZ, UINT) { return d; }
PSZ StrCopy(PSZ d, PCSZ) { return d; }
PSZ StrCopy(PSZ d, PCSZ, long) { return d; }
PSZ NewStrDup(PCSZ) { return nullptr; }
PSZ StrJoinDirFile(PCSZ, PCSZ, PSZ d) { return d; }
std::string StrJoinDirFile(PCSZ, PCSZ) { return {}; }
PSZ StrInsert(PCSZ, PCSZ, PCSZ, PSZ d) { return d; }
PSZ StrFill(PSZ d, PCSZ, ULONG) { return d; }
long ReplaceOne(PCSZ, PCSZ, PCSZ, PSZ) { return 0; }
PSZ Replace(PCSZ, PCSZ, PCSZ, PSZ d) { return d; }
std::string Replace(std::string_view, std::string_view, std::string_view) { return {}; }
PSZ StrBreakPoint(PSZ, int) { return nullptr; }
PCSZ StrBreakPoint(PCSZ, int) { return nullptr; }
FDATE StrToFileDate(PCSZ) { return FDATE{}; }
PSZ KeyValFetch(PCSZ, PCSZ, PSZ, size_t) { return nullptr; }
bool KeyValFetch(PCSZ, PCSZ, std::string&) { return false; }
static char szTempFile[260];
PSZ StrMakeFileSpec(PSZ, PCSZ, PCSZ, PCSZ, PCSZ) { return szTempFile; }
std::string StrMakeFileSpec(PCSZ, PCSZ, PCSZ) { return {}; }
StrNumComma::StrNumComma(long long) { pszDest[0] = 0; }
long StrYesNo(PCSZ, ULONG, ULONG ulDefault) { return static_cast<long>(ulDefault); }
std::string& AskLine(PCSZ, std::string& s, ULONG) { return s; }
long StrShowString(PCSZ, ULONG, ULONG, ULONG, std::ostream&) { return 1; }
void ClearScreen() {}
void StrSetKeysFromStdin(BOOL) {}
std::string StrShowable(std::string_view sv) { return std::string(sv); }
void StrResetLastAnswer() {}

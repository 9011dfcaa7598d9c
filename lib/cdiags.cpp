// Function tracing and memory dumps.
#include "lib/cdiags.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iomanip>
#include <string>

#include "lib/cerror.h"
#include "lib/ctime.h"

ULONG funcMonitor::ulCount = 0;
ULONG funcMonitor::ulCalls = 0;
long funcMonitor::iIndent = 0;
long funcMonitor::iVerbose = 0;
std::ostream* funcMonitor::fileOutput = nullptr;
funcMonitor* funcMonitor::pCurrent = nullptr;

namespace {

char StringReturn[17];

time_t SystemClock() { return std::time(nullptr); }
time_t (*pfnDiagClock)() = SystemClock;

// The caller may have left any fill or adjustment on the stream (a dump
// leaves hexadecimal and blank fill), so the padding is written out here.
void WriteRightAligned(std::ostream& os, const char* psz, long lWidth) {
  long lPad = lWidth - static_cast<long>(std::strlen(psz));
  if (lPad > 0) os << std::string(static_cast<size_t>(lPad), ' ');
  os << psz;
}

std::ostream& TraceStream() {
  return funcMonitor::fileOutput != nullptr ? *funcMonitor::fileOutput : *GetErrorStream();
}

constexpr ULONG kLine = 16;
constexpr int kAddressWidth = 8;

int HexDigits(uintptr_t ul) {
  int i = 1;
  while (ul >>= 4) ++i;
  return i;
}

// The shared layout. ulFirst is the address (or offset) shown for the first
// byte; lines break where it reaches a multiple of 16, so a first byte that
// does not stand at such an address is moved to its own column. iWidth is the
// width of every address of the dump (8, or more when they are wider).
void Dump(std::ostream& os, const unsigned char* pb, ULONG ulLength, uintptr_t ulFirst,
          int iWidth) {
  std::string strShift(static_cast<size_t>(iWidth - kAddressWidth), ' ');
  os << strShift
     << "Offset32 00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F   0123456789ABCDEF\n"
     << strShift
     << "-------- -----------------------------------------------   ----------------\n";

  char szField[32];
  auto writeAddress = [&](uintptr_t ul) {
    std::snprintf(szField, sizeof szField, "%*jx ", iWidth, static_cast<uintmax_t>(ul));
    os << szField;
  };
  // Ends the current line: its characters, led by a blank for each column
  // before its first byte, so that they too stand in the heading's columns.
  auto endLine = [&](const unsigned char* pbLine, ULONG ulCount, ULONG ulLead) {
    os << "  " << std::string(ulLead, ' ')
       << DiagBufferSnarf(reinterpret_cast<const char*>(pbLine), ulCount) << '\n';
  };

  uintptr_t ulLine = ulFirst - ulFirst % kLine;
  ULONG ulLead = static_cast<ULONG>(ulFirst - ulLine);
  writeAddress(ulLine);
  os << std::string(3 * ulLead, ' ');
  ULONG ulColumn = ulLead;            // the position of the next byte in its line
  const unsigned char* pbLine = pb;   // the first byte shown on the current line
  for (ULONG ul = 0; ul < ulLength; ++ul) {
    std::snprintf(szField, sizeof szField, "%02x ", pb[ul]);
    os << szField;
    if (++ulColumn == kLine) {
      endLine(pbLine, static_cast<ULONG>(pb + ul + 1 - pbLine), ulLead);
      ulLine += kLine;
      writeAddress(ulLine);
      pbLine = pb + ul + 1;
      ulColumn = 0;
      ulLead = 0;
    }
  }
  os << std::string(3 * (kLine - ulColumn), ' ');
  endLine(pbLine, static_cast<ULONG>(pb + ulLength - pbLine), ulLead);
  os << std::hex << std::setfill(' ');
}

}  // namespace

funcMonitor::funcMonitor(PCSZ pszFunctionIn, std::ostream* fileOutputIn)
    : pszFunction(pszFunctionIn) {
  iIndent += 4;
  ulCalls += 1;
  fileOutput = fileOutputIn != nullptr ? fileOutputIn : GetErrorStream();
  iVocality = iIndent / 4 + 1;
  if (iVocality < iVerbose) {
    tBirthTime = pfnDiagClock();
    std::ostream& os = TraceStream();
    WriteRightAligned(os, "IN ", iIndent);
    os << pszFunction << std::endl;
  }
  pPrevious = pCurrent;
  pCurrent = this;
  ulCount += 1;
}

funcMonitor::~funcMonitor() {
  pCurrent = pPrevious;
  if (iVocality < iVerbose) {
    time_t tNow = pfnDiagClock();
    std::ostream& os = TraceStream();
    WriteRightAligned(os, "OUT", iIndent);
    os << pszFunction;
    if (tBirthTime != 0) {
      char szElapsed[TIME_HMS_MAX];
      os << TimeToHMS(tNow - tBirthTime, szElapsed);
    } else {
      os << "No Birth Time";
    }
    os << std::endl;
  }
  iIndent -= 4;
  ulCount -= 1;
}

void funcMonitor::callStack() {
  if (iVerbose < 1) return;
  std::ostream& os = TraceStream();
  os << "//** CALL STACK **//\n";
  for (const funcMonitor* p = pCurrent; p != nullptr; p = p->pPrevious) {
    os << p->pszFunction << '\n';
  }
  os.flush();
}

void funcMonitor::summary() {
  if (iVerbose <= 0) return;
  // Decimal whatever a dump has left the stream set to.
  TraceStream() << "Total Calls:" << std::to_string(ulCalls) << std::endl;
}

void DiagSetClock(time_t (*pfnClock)()) {
  pfnDiagClock = pfnClock != nullptr ? pfnClock : SystemClock;
}

time_t DiagFuncTime(void (*function)(ULONG), ULONG ulIterations, ULONG ulValue) {
  time_t tStart = pfnDiagClock();
  for (ULONG ul = 0; ul < ulIterations; ++ul) function(ulValue);
  return pfnDiagClock() - tStart;
}

PCHAR DiagBufferSnarf(const char* stringSorc, ULONG stringLength) {
  std::memset(StringReturn, 0, sizeof StringReturn);
  ULONG ulCopy = stringLength < 16 ? stringLength : 16;
  for (ULONG ul = 0; ul < ulCopy; ++ul) {
    unsigned char ch = static_cast<unsigned char>(stringSorc[ul]);
    StringReturn[ul] = (ch >= 0x20 && ch <= 0x7E) ? static_cast<char>(ch) : ' ';
  }
  return StringReturn;
}

void DiagMemoryDump(const char* pBuffer, ULONG bufferLength, ULONG /*ulOptions*/) {
  auto ulFirst = reinterpret_cast<uintptr_t>(pBuffer);
  // The widest address shown is that of the last line, which may be the one
  // holding only the address behind the dump.
  uintptr_t ulLast = (ulFirst + bufferLength) - (ulFirst + bufferLength) % kLine;
  int iWidth = HexDigits(ulLast) > kAddressWidth ? HexDigits(ulLast) : kAddressWidth;
  Dump(*GetErrorStream(), reinterpret_cast<const unsigned char*>(pBuffer), bufferLength, ulFirst,
       iWidth);
}

void DiagDataDump(const char* pBuffer, ULONG bufferLength, std::ostream* pOutput,
                  ULONG /*ulOptions*/) {
  std::ostream& os = pOutput != nullptr ? *pOutput : *GetErrorStream();
  // A 32-bit length keeps every offset within 8 digits.
  Dump(os, reinterpret_cast<const unsigned char*>(pBuffer), bufferLength, 0, kAddressWidth);
}

// The library's public surface, used by programs other than xq as well.
//
// The library's debugging kit: an entry and exit trace of functions with the
// time they took, a call-stack listing of the traced functions now running,
// a timing loop, and hexadecimal dumps of memory. The command itself calls
// none of these.
#ifndef XQ_LIB_CDIAGS_H
#define XQ_LIB_CDIAGS_H

#include <ctime>
#include <ostream>

#include "platform/os2.h"

// One traced function: create an object on entry, let it die on exit.
//
//   void Walk() {
//     funcMonitor fm("Walk");
//     ...
//   }
//
// Each live object adds 4 to the indentation; an object's level is
// iIndent / 4 + 1 once it has been counted, so the outermost has level 2.
// Objects whose level is below iVerbose write "IN " right-aligned in iIndent
// characters and the name on entry, and "OUT" right-aligned in iIndent
// characters, the name and the elapsed time as TimeToHMS shows it (or
// "No Birth Time" when no entry line was written) on exit. With iVerbose 0,
// the start value, nothing is written but the counts and the call stack are
// kept all the same.
//
// Objects must die in the reverse order of their creation (as automatic
// objects do). The name is not copied: it must outlive the object. The trace
// stream must outlive every use of the class that writes to it.
class funcMonitor {
 public:
  // A null stream means the error stream (GetErrorStream). Every object sets
  // the class's stream; the last one wins.
  explicit funcMonitor(PCSZ pszFunction, std::ostream* fileOutput = nullptr);
  ~funcMonitor();
  funcMonitor(const funcMonitor&) = delete;
  funcMonitor& operator=(const funcMonitor&) = delete;

  // With iVerbose at least 1: "//** CALL STACK **//" and the names of the live
  // objects, innermost first, one a line.
  static void callStack();
  // With iVerbose above 0: "Total Calls:" and ulCalls, and a line end.
  static void summary();

  static ULONG ulCount;   // objects alive now
  static ULONG ulCalls;   // objects ever created
  static long iIndent;    // 4 per live object
  static long iVerbose;   // the threshold set by the user of the class; 0 silent
  static std::ostream* fileOutput;  // the trace stream; null until the first object
  static funcMonitor* pCurrent;     // the innermost live object

 private:
  time_t tBirthTime = 0;  // when the entry line was written; 0 when none was
  long iVocality = 0;
  funcMonitor* pPrevious = nullptr;
  PCSZ pszFunction;
};

// The clock of the trace and of DiagFuncTime: seconds, time() by default.
// Tests put in their own; null puts time() back.
void DiagSetClock(time_t (*pfnClock)());

// Calls function(ulValue) ulIterations times and returns the seconds it took.
time_t DiagFuncTime(void (*function)(ULONG), ULONG ulIterations, ULONG ulValue);

// At most 16 of the stringLength bytes at stringSorc as text: printable
// characters (0x20 to 0x7E) as they are, every other byte as a blank. The
// result is the module's own 17-character buffer, overwritten by each call.
PCHAR DiagBufferSnarf(const char* stringSorc, ULONG stringLength);

// Hexadecimal dumps, 16 bytes a line after the two heading lines
//   "Offset32 00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F   0123456789ABCDEF"
//   "-------- -----------------------------------------------   ----------------"
// Each line: its address in lower-case hexadecimal right-aligned in 8
// characters and a blank, each byte as two lower-case digits and a blank, two
// blanks, and the bytes as DiagBufferSnarf shows them. A last line that is not
// full is padded so that its characters stand in the heading's columns; a dump
// that ends on a line boundary ends with a line holding only the next address.
// Both leave the stream set to hexadecimal output with blank fill.
//
// By memory address, to the error stream. Lines begin at multiples of 16, so
// the first byte stands in the column of its own address. Addresses wider
// than 8 digits are shown whole: every address of the dump then takes the
// width of the widest, and the headings are moved right by as much, so that
// the columns still line up. ulOptions is not used.
void DiagMemoryDump(const char* pBuffer, ULONG bufferLength, ULONG ulOptions);
// By offset from pBuffer, counted from 0, to pOutput (the error stream when
// null). ulOptions is not used.
void DiagDataDump(const char* pBuffer, ULONG bufferLength, std::ostream* pOutput,
                  ULONG ulOptions);

#endif

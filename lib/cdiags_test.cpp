/*
 * Checks the function trace and the hexadecimal dumps by comparing their text, mostly whole, with
 * literals. The trace tests share a fixture that resets the class's static state and puts in a
 * clock that moves only when a test moves it, so elapsed times are exact. The dump tests capture
 * output in string streams; the one for memory addresses borrows std::cerr's buffer and builds its
 * expected addresses at run time.
 */
#include "lib/cdiags.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "lib/cerror.h"

namespace {

time_t tFakeNow = 0;
time_t FakeClock() { return tFakeNow; }

// Each test starts from the class's start values and a clock it controls.
class FuncMonitorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    funcMonitor::ulCount = 0;
    funcMonitor::ulCalls = 0;
    funcMonitor::iIndent = 0;
    funcMonitor::iVerbose = 0;
    funcMonitor::fileOutput = nullptr;
    funcMonitor::pCurrent = nullptr;
    // Not 0: a birth time of 0 means that no entry line was written, so the exit would show "No
    // Birth Time".
    tFakeNow = 1000;
    DiagSetClock(FakeClock);
  }
  void TearDown() override {
    DiagSetClock(nullptr);
    // The class keeps a pointer to the fixture's stream, which dies with the fixture.
    funcMonitor::fileOutput = nullptr;
  }
  std::ostringstream os;
};

TEST_F(FuncMonitorTest, SilentAtStartButCountsAndKeepsTheStack) {
  {
    funcMonitor fmOuter("outer", &os);
    EXPECT_EQ(funcMonitor::iIndent, 4);
    {
      funcMonitor fmInner("inner", &os);
      EXPECT_EQ(funcMonitor::iIndent, 8);
      EXPECT_EQ(funcMonitor::ulCount, 2u);
      EXPECT_EQ(funcMonitor::pCurrent, &fmInner);
      // Only callStack and summary speak at level 1; the objects (levels 2
      // and 3) stay silent on exit.
      funcMonitor::iVerbose = 1;
      // Reaches os although nothing has been traced yet: the constructors set the class's stream
      // even when they are silent.
      funcMonitor::callStack();
    }
    EXPECT_EQ(funcMonitor::pCurrent, &fmOuter);
  }
  EXPECT_EQ(os.str(), "//** CALL STACK **//\ninner\nouter\n");
  EXPECT_EQ(funcMonitor::ulCalls, 2u);
  EXPECT_EQ(funcMonitor::ulCount, 0u);
  EXPECT_EQ(funcMonitor::iIndent, 0);
  EXPECT_EQ(funcMonitor::pCurrent, nullptr);
}

TEST_F(FuncMonitorTest, LevelsBelowTheThresholdTraceWithIndentAndElapsedTime) {
  struct Case {
    long iVerbose;
    const char* pszExpected;
  };
  // The objects have levels 2, 3 and 4, so thresholds 3 and 4 add one object each and 9 shows them
  // all. "IN " brings its own blank, while "OUT" runs straight into the name.
  const Case cases[] = {
      {0, ""},
      {2, ""},  // the outermost object is level 2: not below 2
      {3,
       " IN outer\n"
       " OUTouter   1:02:05\n"},
      {4,
       " IN outer\n"
       "     IN middle\n"
       "     OUTmiddle   0:00:07\n"
       " OUTouter   1:02:05\n"},
      {9,
       " IN outer\n"
       "     IN middle\n"
       "         IN inner\n"
       "         OUTinner   0:00:00\n"
       "     OUTmiddle   0:00:07\n"
       " OUTouter   1:02:05\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("iVerbose " + std::to_string(c.iVerbose));
    std::ostringstream osCase;
    funcMonitor::iVerbose = c.iVerbose;
    tFakeNow = 1000;
    {
      funcMonitor fmOuter("outer", &osCase);
      // 3718 s is 1:01:58; with the 7 s spent in middle, outer lasts 3725 s, or 1:02:05.
      tFakeNow += 3718;
      {
        funcMonitor fmMiddle("middle", &osCase);
        { funcMonitor fmInner("inner", &osCase); }
        tFakeNow += 7;
      }
    }
    EXPECT_EQ(osCase.str(), c.pszExpected);
  }
}

TEST_F(FuncMonitorTest, RaisingTheThresholdInsideShowsNoBirthTime) {
  {
    funcMonitor fm("late", &os);
    // The destructor tests the threshold afresh: level 2 was not below 0 on entry but is below 3
    // on exit, with no birth time stored.
    funcMonitor::iVerbose = 3;
  }
  EXPECT_EQ(os.str(), " OUTlateNo Birth Time\n");
}

TEST_F(FuncMonitorTest, LastObjectsStreamWins) {
  // Declared outside the block because outer's exit line goes here too, after inner has died.
  std::ostringstream osOther;
  funcMonitor::iVerbose = 4;
  {
    funcMonitor fmOuter("outer", &os);
    { funcMonitor fmInner("inner", &osOther); }
  }
  EXPECT_EQ(os.str(), " IN outer\n");
  EXPECT_EQ(osOther.str(),
            "     IN inner\n"
            "     OUTinner   0:00:00\n"
            " OUTouter   0:00:00\n");
}

TEST_F(FuncMonitorTest, SummaryAndEmptyCallStack) {
  { funcMonitor fm("f", &os); }
  { funcMonitor fm("g", &os); }
  funcMonitor::summary();
  funcMonitor::callStack();
  EXPECT_EQ(os.str(), "");  // iVerbose 0

  // The count is decimal even on a stream a dump has left hexadecimal.
  for (int i = 0; i < 10; ++i) funcMonitor fm("h", &os);
  os << std::hex;
  funcMonitor::iVerbose = 1;
  funcMonitor::summary();
  funcMonitor::callStack();
  // f, g and ten h make 12, which a hexadecimal stream would show as "c". With no live object the
  // call stack is its heading alone.
  EXPECT_EQ(os.str(), "Total Calls:12\n//** CALL STACK **//\n");
}

// Globals, since DiagFuncTime takes a plain function pointer, which cannot carry captured state.
ULONG ulFuncCalls = 0;
ULONG ulFuncValue = 0;
void Timed(ULONG ulValue) {
  ++ulFuncCalls;
  ulFuncValue = ulValue;
  tFakeNow += 2;
}

TEST_F(FuncMonitorTest, FuncTimeCallsTheFunctionAndReturnsTheClocksDifference) {
  ulFuncCalls = 0;
  // Five calls move the clock by 2 s each.
  EXPECT_EQ(DiagFuncTime(Timed, 5, 42), 10);
  EXPECT_EQ(ulFuncCalls, 5u);
  EXPECT_EQ(ulFuncValue, 42u);
  EXPECT_EQ(DiagFuncTime(Timed, 0, 1), 0);
  EXPECT_EQ(ulFuncCalls, 5u);
}

TEST(DiagBufferSnarf, ShowsAtMostSixteenPrintableCharacters) {
  struct Case {
    std::string strIn;
    ULONG ulLength;
    const char* pszExpected;
  };
  // "e" is a literal of its own because \x1b would otherwise take it as another hexadecimal digit.
  // The NUL case gives its length, or the string would end at "x".
  const Case cases[] = {
      {"ABCDEFGHIJKLMNOPQRST", 20, "ABCDEFGHIJKLMNOP"},
      {"a\tb\nc\rd\x1b" "e", 9, "a b c d e"},
      {std::string("x\0y", 3), 3, "x y"},
      {"\x7f\x80\xff~ ", 5, "   ~ "},
      {"unused", 0, ""},
      {"short", 3, "sho"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pszExpected);
    char* psz = DiagBufferSnarf(c.strIn.data(), c.ulLength);
    EXPECT_STREQ(psz, c.pszExpected);
  }
}

const char kHead[] =
    "Offset32 00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F   0123456789ABCDEF\n"
    "-------- -----------------------------------------------   ----------------\n";

TEST(DiagDataDump, LinesPaddingAndTheAddressOnlyLine) {
  // 14 characters up to the newline and two unprintable bytes fill the first line, leaving "ABCD"
  // for the second. The literal is split so that \xff does not swallow those letters.
  std::string strBytes = "Hello, world!\n\x01\xff" "ABCD";
  struct Case {
    ULONG ulLength;
    std::string strBody;
  };
  const Case cases[] = {
      {20,
       "       0 48 65 6c 6c 6f 2c 20 77 6f 72 6c 64 21 0a 01 ff   Hello, world!   \n"
       "      10 41 42 43 44                                       ABCD\n"},
      {16,
       "       0 48 65 6c 6c 6f 2c 20 77 6f 72 6c 64 21 0a 01 ff   Hello, world!   \n"
       "      10                                                   \n"},
      {3, "       0 48 65 6c                                          Hel\n"},
      {0, "       0                                                   \n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ulLength);
    std::ostringstream os;
    DiagDataDump(strBytes.data(), c.ulLength, &os, 0);
    EXPECT_EQ(os.str(), kHead + c.strBody);
    EXPECT_TRUE(os.flags() & std::ios::hex);
    EXPECT_EQ(os.fill(), ' ');
  }
}

TEST(DiagDataDump, EveryLineLinesUpWithTheHeading) {
  std::string strBytes(100, 'z');
  std::ostringstream os;
  DiagDataDump(strBytes.data(), 100, &os, 0);
  std::istringstream is(os.str());
  std::vector<std::string> vLines;
  for (std::string strLine; std::getline(is, strLine);) vLines.push_back(strLine);
  ASSERT_EQ(vLines.size(), 2u + 7u);  // 6 full lines, then one of 4 bytes
  size_t ulChars = vLines[0].find("0123456789ABCDEF");
  for (size_t i = 2; i < vLines.size(); ++i) {
    SCOPED_TRACE(vLines[i]);
    // "z" occurs in no address or hexadecimal byte, so the first one found marks the start of the
    // character column.
    EXPECT_EQ(vLines[i].find('z'), ulChars);
    if (i + 1 < vLines.size()) {
      EXPECT_EQ(vLines[i].size(), vLines[0].size());
    }
  }
  // 96 is 60 in hexadecimal. The 12 missing bytes take 3 blanks each, and 2 more stand before the
  // characters.
  EXPECT_EQ(vLines.back(), "      60 7a 7a 7a 7a " + std::string(3 * 12 + 2, ' ') + "zzzz");
}

TEST(DiagMemoryDump, StartsAtTheLineOfTheAddressAndShowsWideAddressesWhole) {
  std::ostream* pErr = GetErrorStream();
  if (pErr != &std::cerr) GTEST_SKIP() << "ERROR_OUTPUT is set";
  // The alignment puts achData + 5 in column 5 on every run.
  alignas(16) static char achData[48] = "0123456789abcdefghijklmnopqrstuvwxyz";
  std::ostringstream os;
  std::streambuf* pOld = std::cerr.rdbuf(os.rdbuf());
  std::ios::fmtflags flOld = std::cerr.flags();
  // 14 bytes from column 5 put 11 on the first line and 3, "ghi", on the second.
  DiagMemoryDump(achData + 5, 14, 0);
  std::cerr.rdbuf(pOld);
  // The dump leaves std::cerr hexadecimal, which would carry over into later output.
  std::cerr.flags(flOld);

  auto ulBase = reinterpret_cast<uintptr_t>(achData);
  char szHex[32];
  // The last line's address sets the width for the whole dump, and snprintf returns its digit
  // count.
  int iWidth = std::snprintf(szHex, sizeof szHex, "%jx", static_cast<uintmax_t>(ulBase + 16));
  if (iWidth < 8) iWidth = 8;
  auto address = [&](uintptr_t ul) {
    std::snprintf(szHex, sizeof szHex, "%*jx ", iWidth, static_cast<uintmax_t>(ul));
    return std::string(szHex);
  };
  std::string strShift(iWidth - 8, ' ');
  // A heading line is 76 characters with its newline, so kHead is cut there to shift both lines.
  // The 5 skipped columns take 15 blanks among the bytes and 5 among the characters.
  std::string strExpected =
      strShift + std::string(kHead, 76) + strShift + std::string(kHead + 76) +
      address(ulBase) + std::string(3 * 5, ' ') + "35 36 37 38 39 61 62 63 64 65 66 " +
      "  " + std::string(5, ' ') + "56789abcdef\n" +
      address(ulBase + 16) + "67 68 69 " + std::string(3 * 13, ' ') + "  ghi\n";
  EXPECT_EQ(os.str(), strExpected);
}

}  // namespace

#include "xq/usage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::vector<std::string> HelpLines() {
  std::vector<std::string> vLines;
  std::istringstream is(xqHelp);
  std::string strLine;
  while (std::getline(is, strLine)) vLines.push_back(strLine);
  return vLines;
}

TEST(Usage, HelpTextBeginsWithTheSummaryBlock) {
  const char* const apszFirst[] = {
      "USAGE: XQ \"command\" <filespecs> <options>",
      "",
      "Options are CASE SENSITIVE.",
      "",
      "Command Variables: @n name, @f full path, @p path, @d drive, @r file",
      "root, @e extension, @'prompt' ask user, @l last @'prompt'",
      "",
      "Execution Options:  v=<verbosity>, /s subdirectories, -c Don't change",
      "directories, /q Query, /d do DIRECTORY names, /x Use spawn(), /b Fast",
      "mode, w=<batchfilename>, P=<environment variable> /r Regular Expressions",
      "",
      "File Selectivity: x=<Exclude FileSpec>, a=<ARSH> match attributes,",
      "a!<ARSH> exclude attributes, a$<ARSH> include attributes, a+<ARSH>",
      "special include, d write date, l access date, c created, s size",
      "Comparison Operators: = equal to,  } greater than or equal, { less than",
      "or equal",
      "",
  };
  std::vector<std::string> vLines = HelpLines();
  ASSERT_GT(vLines.size(), std::size(apszFirst));
  for (size_t i = 0; i < std::size(apszFirst); ++i) {
    EXPECT_EQ(vLines[i], apszFirst[i]) << "line " << i + 1;
  }
}

// The pager cuts lines at 76 characters and takes a line beginning with "?"
// as a page-break question; the text must stay clear of both.
TEST(Usage, HelpTextLinesFitAndNeverBeginWithAQuestionMark) {
  std::string strHelp = xqHelp;
  ASSERT_FALSE(strHelp.empty());
  EXPECT_EQ(strHelp.back(), '\n');
  EXPECT_EQ(strHelp.find('\r'), std::string::npos);
  EXPECT_EQ(strHelp.find('\t'), std::string::npos);
  std::vector<std::string> vLines = HelpLines();
  for (size_t i = 0; i < vLines.size(); ++i) {
    EXPECT_LE(vLines[i].size(), 74u) << "line " << i + 1 << ": " << vLines[i];
    EXPECT_FALSE(!vLines[i].empty() && vLines[i][0] == '?') << "line " << i + 1;
  }
}

// The sections come in their order.
TEST(Usage, HelpTextSectionsInOrder) {
  std::string strHelp = xqHelp;
  const char* const apszHeadings[] = {
      "\nEXAMPLE\n",    "\nPURPOSE\n",         "XQ's purpose is to automate tedious file operations.",
      "\nVARIABLES ",   "\nGENERAL OPTIONS\n", "\nATTRIBUTES\n",
      "\nDATES AND SIZES\n", "\nMULTIPLE COMMANDS and CONDITIONAL EXECUTION\n",
      "\nUPPERCASE AND PROMPT\n", "\nEXAMPLES\n",
  };
  size_t ulAt = 0;
  for (const char* psz : apszHeadings) {
    size_t ulFound = strHelp.find(psz, ulAt);
    EXPECT_NE(ulFound, std::string::npos) << psz;
    if (ulFound != std::string::npos) ulAt = ulFound;
  }
}

// Into a pipe or a file the whole text goes out after the banner, and nothing
// waits for a key.
TEST(Usage, ShowUsageWritesBannerAndWholeTextWhenNotATerminal) {
  testing::internal::CaptureStdout();
  int iStatus = ShowUsage();
  std::string strOut = testing::internal::GetCapturedStdout();
  EXPECT_EQ(iStatus, 0);
  std::string strHelp = xqHelp;
  ASSERT_GE(strOut.size(), strHelp.size());
  EXPECT_EQ(strOut.substr(strOut.size() - strHelp.size()), strHelp);
  std::string strBanner = strOut.substr(0, strOut.size() - strHelp.size());
  EXPECT_EQ(std::count(strBanner.begin(), strBanner.end(), '\n'), 7) << strBanner;
  EXPECT_NE(strBanner.find("Do X to all files fitting specification Y"), std::string::npos);
}

TEST(Usage, ShowVersion) {
  testing::internal::CaptureStdout();
  ShowVersion();
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "xq 1.0.0\n");
}

}  // namespace

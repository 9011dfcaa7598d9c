#include "xq/usage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/run.h"
#include "xq/cmdline.h"

namespace {

std::vector<std::string> HelpLines() {
  std::vector<std::string> vLines;
  std::istringstream is(xqHelp);
  std::string strLine;
  while (std::getline(is, strLine)) vLines.push_back(strLine);
  return vLines;
}

// What xq shows without arguments must tell of every option it reads (the
// reader's own table): a key stands in the text as typed, or (a date or size
// limit) its category letter and its comparison operator each head a row of
// their table.
TEST(Usage, TheScreenNamesEveryOptionTheReaderTakes) {
  const xqtest::RunResult r = xqtest::RunXq({});
  ASSERT_EQ(0, r.status) << r.err;
  auto HasRow = [&](char c) { return r.out.find(std::string("\n  ") + c + "  ") != std::string::npos; };
  for (const OptionKey& key : OptionKeys()) {
    const std::string strKey = key.pszKey;
    if (r.out.find(strKey) != std::string::npos) continue;
    EXPECT_TRUE(key.form != OptionForm::Long && HasRow(strKey[0]) && HasRow(strKey[1]))
        << "the screen never names " << strKey;
  }
}
// The bash completion lists every option the reader takes: an option
// stands in one of its lists as a word ("+g", "/g") or in quotes ('d{').
TEST(Usage, TheCompletionOffersEveryOptionTheReaderTakes) {
  std::ifstream is(std::string(XQ_SOURCE_DIR) + "/completion/xq.bash");
  ASSERT_TRUE(is.good());
  std::stringstream ss;
  ss << is.rdbuf();
  const std::string strFile = ss.str();
  for (const OptionKey& key : OptionKeys()) {
    const std::string strKey = key.pszKey;
    bool fListed = strFile.find("'" + strKey + "'") != std::string::npos;
    for (const char* pszBefore : {" ", "("}) {
      for (const char* pszAfter : {" ", ")"}) {
        fListed = fListed || strFile.find(pszBefore + strKey + pszAfter) != std::string::npos;
      }
    }
    EXPECT_TRUE(fListed) << "the completion never offers " << strKey;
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

// The version the binary prints is the build's, and the manual page's
// header names the same one.
TEST(Usage, TheVersionIsTheOneTheManualPageNames) {
  std::ifstream isManual(std::string(XQ_SOURCE_DIR) + "/doc/xq.1");
  std::string strHeader;
  ASSERT_TRUE(std::getline(isManual, strHeader));
  const size_t iAt = strHeader.find("\"xq ");
  ASSERT_NE(std::string::npos, iAt) << strHeader;
  const std::string strNamed = strHeader.substr(iAt + 1, strHeader.find('"', iAt + 1) - iAt - 1);
  const xqtest::RunResult r = xqtest::RunXq({"--version"});
  EXPECT_EQ(0, r.status);
  EXPECT_EQ(strNamed + "\n", r.out);
}
}  // namespace

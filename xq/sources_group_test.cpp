#include "xq/sources_group.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/process_limits.h"

namespace {

struct Worked {
  std::vector<std::string> vLines;  // each group's subcommands, joined by " | "
  std::vector<size_t> vCounts;      // items per group
  uint64_t cbTotal = 0;
};

FileGroup::Worker Into(Worked& w) {
  return [&w](const RenderedLine& line, const std::vector<uint64_t>& vSizes) {
    std::string str;
    for (const RenderedSub& sub : line.vSubs) str += (str.empty() ? "" : " | ") + sub.Shown();
    w.vLines.push_back(str);
    w.vCounts.push_back(vSizes.size());
    for (uint64_t cb : vSizes) w.cbTotal += cb;
  };
}

TEST(FileGroup, FlushWorksWhatWasAddedOnce) {
  const CommandTemplate tmpl("wc @n", ";");
  Worked w;
  FileGroup group(tmpl, CommandLimits{}, Into(w));
  group.Flush();  // nothing yet: nothing runs
  EXPECT_TRUE(w.vLines.empty());
  group.Add(FileVariables("a"), 3);
  group.Add(FileVariables("b"), 4);
  group.Flush();
  group.Flush();
  EXPECT_EQ(w.vLines, (std::vector<std::string>{"wc a b"}));
  EXPECT_EQ(w.cbTotal, 7u);
}

// A group is cut where the next item would make the longest subcommand pass
// the limit; nothing is lost or repeated, and every line fits.
TEST(FileGroup, CutsWhereASubcommandWouldPassTheLimit) {
  struct Case {
    const char* pszName;
    const char* pszTemplate;
    CommandLimits limits;
    size_t cbMaxLine;  // no worked line may be longer
  } cases[] = {
      // "wc " + 10 names of "f0000" and a blank each: 3 + 60 = 63.
      {"shell line", "wc @n", CommandLimits{64, SIZE_MAX}, 64},
      // The second subcommand holds two lists and fills first.
      {"two subcommands", "echo @n;cp @n @n x", CommandLimits{80, SIZE_MAX}, 80},
      // Argument bytes: every name costs its bytes, a NUL and a pointer.
      {"arguments", "wc @n", CommandLimits{SIZE_MAX, 40 + 20 * ProcArgumentCost(5)}, SIZE_MAX},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pszName);
    const CommandTemplate tmpl(c.pszTemplate, ";");
    Worked w;
    FileGroup group(tmpl, c.limits, Into(w));
    const int cItems = 100;
    for (int i = 0; i < cItems; ++i) {
      char sz[8];
      snprintf(sz, sizeof sz, "f%04d", i);
      group.Add(FileVariables(sz), 1);
    }
    group.Flush();
    ASSERT_GT(w.vLines.size(), 1u);
    size_t cTotal = 0;
    std::string strAll;
    for (size_t i = 0; i < w.vLines.size(); ++i) {
      cTotal += w.vCounts[i];
      EXPECT_GT(w.vCounts[i], 1u) << w.vLines[i];
      // Each subcommand of the group within the limit.
      size_t iStart = 0;
      while (iStart <= w.vLines[i].size()) {
        size_t iEnd = w.vLines[i].find(" | ", iStart);
        if (iEnd == std::string::npos) iEnd = w.vLines[i].size();
        EXPECT_LE(iEnd - iStart, c.cbMaxLine) << w.vLines[i];
        iStart = iEnd + 3;
      }
      strAll += w.vLines[i];
    }
    EXPECT_EQ(cTotal, static_cast<size_t>(cItems));
    EXPECT_EQ(w.cbTotal, static_cast<uint64_t>(cItems));
    for (int i = 0; i < cItems; i += 33) {
      char sz[8];
      snprintf(sz, sizeof sz, "f%04d", i);
      EXPECT_NE(strAll.find(sz), std::string::npos) << sz;
    }
  }
  // The line limit counts the text that stands for a value: a referenced
  // name takes its reference's length (its name counted at its longest),
  // not its own.
  const CommandTemplate tmpl("rm @n", ";");
  Worked w;
  FileGroup group(tmpl, CommandLimits{70, SIZE_MAX, true}, Into(w));
  for (const char* psz : {"a b", "c d", "e f", "g h"}) group.Add(FileVariables(psz), 0);
  group.Flush();
  EXPECT_EQ(w.vLines, (std::vector<std::string>{
                          "XQ_V1='a b' XQ_V2='c d' rm \"${XQ_V1}\" \"${XQ_V2}\"",
                          "XQ_V1='e f' XQ_V2='g h' rm \"${XQ_V1}\" \"${XQ_V2}\""}));
  // Each referenced value is in the environment as well: it counts against
  // the arguments' space beside the argument it becomes.
  Worked wArgs;
  const size_t cbOne = ProcArgumentCost(3) + ProcArgumentCost(24 + 1 + 3);
  FileGroup groupArgs(tmpl, CommandLimits{SIZE_MAX, 3 + 3 * ProcArgumentCost(0) + 2 * cbOne, true},
                      Into(wArgs));
  for (const char* psz : {"a b", "c d", "e f"}) groupArgs.Add(FileVariables(psz), 0);
  groupArgs.Flush();
  EXPECT_EQ(wArgs.vCounts, (std::vector<size_t>{2, 1}));
}

TEST(FileGroup, AnItemTooLargeForAnyCommandMakesAGroupOfItsOwn) {
  const CommandTemplate tmpl("rm @n", ";");
  Worked w;
  FileGroup group(tmpl, CommandLimits{12, SIZE_MAX}, Into(w));
  for (const char* psz : {"a", "much-too-long-name", "b", "c"}) group.Add(FileVariables(psz), 0);
  group.Flush();
  EXPECT_EQ(w.vLines, (std::vector<std::string>{"rm a", "rm much-too-long-name", "rm b c"}));
}

}  // namespace

// End-to-end runs of the built binary under faults: a script that cannot be
// created, written or saved, an error stream that cannot be opened, a tree
// changed under the walk by someone else, and directories too large to hold
// twice in memory.
#include <dirent.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/run.h"

using xqtest::RunOptions;
using xqtest::RunResult;
using xqtest::RunXq;
using xqtest::TempTree;

namespace {

std::vector<std::string> Entries(const std::string& strDir) {
  std::vector<std::string> v;
  DIR* pdir = opendir(strDir.c_str());
  if (pdir == nullptr) return v;
  while (struct dirent* pent = readdir(pdir)) {
    std::string strName = pent->d_name;
    if (strName != "." && strName != "..") v.push_back(strName);
  }
  closedir(pdir);
  return v;
}

mode_t ModeOf(const std::string& strPath) {
  struct stat st;
  return stat(strPath.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// A tree with TMPDIR of its own (tmp/) and a work directory (w/) of files
// whose commands would leave a mark ("touch @n.ran") if they ran.
class E2eFault : public testing::Test {
 protected:
  void SetUp() override { t_.Add({"tmp/", "w/a.txt", "w/sub/b.txt"}, "1"); }

  RunOptions In() const {
    RunOptions o;
    o.cwd = t_.Path("w");
    o.closeStdin = true;
    o.env = {"TMPDIR=" + t_.Path("tmp"), "PATH=/usr/local/bin:/usr/bin:/bin"};
    o.unset = {"TEMP", "TMP", "ERROR_OUTPUT"};
    return o;
  }
  // No command of the run left its mark, and no script or copy of one is
  // left in the temporary directory or beside the save name.
  void ExpectNothingRanAndNothingLeft() const {
    EXPECT_FALSE(t_.Exists("w/a.txt.ran"));
    EXPECT_FALSE(t_.Exists("w/sub/b.txt.ran"));
    EXPECT_TRUE(Entries(t_.Path("tmp")).empty());
    for (const std::string& strName : Entries(t_.Path("w")))
      EXPECT_NE(0u, strName.rfind(".xq-", 0)) << strName;
  }

  TempTree t_;
};

// The script is created before anything is worked: when TEMP names no place
// for it, the run ends at once with the system's code, runs nothing and
// leaves an earlier saved script as it was. An ERROR_OUTPUT that names an
// existing file is never written; the status still tells what went wrong.
TEST_F(E2eFault, AScriptThatCannotBeCreatedEndsTheRunBeforeAnyCommand) {
  t_.Add({"ro/"});
  chmod(t_.Path("ro").c_str(), 0555);
  t_.Write("w/save.sh", "old\n");
  t_.Write("errors.log", "earlier\n");
  struct Case {
    std::string strTemp;  // relative to the tree
    int iStatus;
    const char* pszMessage;
    bool fNeedsNonRoot;  // root writes into any directory
  } cases[] = {
      {"missing", ENOENT, "No such file or directory", false},
      {"w/a.txt", ENOTDIR, "Not a directory", false},
      {"ro", EACCES, "Permission denied", true},
  };
  for (const Case& c : cases) {
    if (c.fNeedsNonRoot && geteuid() == 0) continue;
    for (const char* pszMode : {"+b", "w=save.sh"}) {
      for (bool fErrorOutput : {false, true}) {
        SCOPED_TRACE(c.strTemp + " " + pszMode + (fErrorOutput ? " ERROR_OUTPUT" : ""));
        RunOptions o = In();
        o.env.push_back("TEMP=" + t_.Path(c.strTemp));
        if (fErrorOutput) o.env.push_back("ERROR_OUTPUT=" + t_.Path("errors.log"));
        RunResult r = RunXq({"touch @n.ran", "*.txt", "+s", pszMode}, o);
        EXPECT_EQ(c.iStatus, r.status) << r.err;
        EXPECT_EQ("", r.out);  // no summary
        if (fErrorOutput) {
          EXPECT_EQ("Failure To Open Error Stream: " + t_.Path("errors.log") + "\n", r.err);
        } else {
          EXPECT_EQ(t_.Path(c.strTemp) + "/xq-XXXXXX.sh " + c.pszMessage + "\n", r.err);
        }
        ExpectNothingRanAndNothingLeft();
        EXPECT_EQ("old\n", t_.Read("w/save.sh"));
        EXPECT_EQ("earlier\n", t_.Read("errors.log"));
      }
    }
  }
}

// A save name where no file can be: the script was complete, so the run is
// over when the save fails; the old file, if any, stays as it was.
TEST_F(E2eFault, ASaveThatFailsKeepsTheOldFileAndLeavesNoCopy) {
  t_.Add({"w/dir/", "w/locked/"});
  t_.Write("w/locked/save.sh", "old\n");
  chmod(t_.Path("w/locked").c_str(), 0555);
  struct Case {
    const char* pszSave;
    int iStatus;
    const char* pszMessage;
    bool fNeedsNonRoot;
  } cases[] = {
      {"dir", EISDIR, "Is a directory", false},
      {"dir/", ENOTDIR, "Not a directory", false},
      {"a.txt/save.sh", ENOTDIR, "Not a directory", false},
      {"locked/save.sh", EACCES, "Permission denied", true},
  };
  for (const Case& c : cases) {
    if (c.fNeedsNonRoot && geteuid() == 0) continue;
    SCOPED_TRACE(c.pszSave);
    RunResult r = RunXq({"touch @n.ran", "*.txt", "+s", std::string("w=") + c.pszSave}, In());
    EXPECT_EQ(c.iStatus, r.status) << r.err;
    EXPECT_EQ("", r.out);
    EXPECT_EQ(0u, r.err.rfind(std::string(c.pszSave) + " " + c.pszMessage + " (", 0)) << r.err;
    ExpectNothingRanAndNothingLeft();
    EXPECT_TRUE(Entries(t_.Path("w/dir")).empty());
    EXPECT_EQ("1", t_.Read("w/a.txt"));
  }
  if (geteuid() != 0) {
    EXPECT_EQ("old\n", t_.Read("w/locked/save.sh"));
    EXPECT_EQ((std::vector<std::string>{"save.sh"}), Entries(t_.Path("w/locked")));
  }
}

// A saved script replaces the old one whole and keeps its permissions: one
// made executable stays so, one kept private stays private.
TEST_F(E2eFault, ASavedScriptKeepsTheModeOfTheFileItReplaces) {
  for (mode_t mode : {0700, 0600, 0755}) {
    SCOPED_TRACE(mode);
    t_.Write("w/save.sh", "old\n");
    ASSERT_EQ(0, chmod(t_.Path("w/save.sh").c_str(), mode));
    RunResult r = RunXq({"touch @n.ran", "*.txt", "+s", "w=save.sh"}, In());
    EXPECT_EQ(0, r.status) << r.err;
    EXPECT_EQ(mode, ModeOf(t_.Path("w/save.sh")));
    EXPECT_EQ(0u, t_.Read("w/save.sh").rfind("#!/bin/sh\n", 0));
    ExpectNothingRanAndNothingLeft();
  }
  // Kept executable, it runs as a program and does the work.
  ASSERT_EQ(0, system(("cd " + t_.Path("tmp") + " && ../w/save.sh").c_str()));
  EXPECT_TRUE(t_.Exists("w/a.txt.ran"));
  EXPECT_TRUE(t_.Exists("w/sub/b.txt.ran"));
}

}  // namespace

// The current directory against real temporary directories.
#include "platform/os2.h"

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <map>
#include <string>
#include <vector>

#include "tests/support/run.h"

namespace {

using xqtest::TempTree;

TEST(DosDirectories, SplitPathHasNoDrive) {
  // In "dir.d/file" the last dot is at index 3, before the name begins at 6, so the extension
  // stays empty.
  struct Case {
    const char* pszPath;
    const char* pszDir;
    const char* pszFname;
    const char* pszExt;
  } cases[] = {
      {"/a/b/name.tar.gz", "/a/b/", "name.tar", ".gz"},
      {"name", "", "name", ""},
      {"c:name.txt", "", "c:name", ".txt"},
      {"dir.d/file", "dir.d/", "file", ""},
      {"back\\slash.x", "", "back\\slash", ".x"},
      {"/", "/", "", ""},
      {"", "", "", ""},
  };
  for (const Case& c : cases) {
    // The drive starts as "?" so that the comparison fails unless _splitpath clears it.
    std::string strDrive = "?", strDir, strFname, strExt;
    _splitpath(c.pszPath, &strDrive, &strDir, &strFname, &strExt);
    EXPECT_EQ(strDrive + "|" + strDir + "|" + strFname + "|" + strExt,
              std::string("|") + c.pszDir + "|" + c.pszFname + "|" + c.pszExt)
        << c.pszPath;
  }
  // Each output pointer may be null, and that part is then skipped.
  _splitpath("x/y.z", nullptr, nullptr, nullptr, nullptr);
}

TEST(DosDirectories, ReturnGoesByDescriptor) {
  TempTree t;
  t.Add({"one/", "two/"});
  DirHandle back;
  ASSERT_EQ(back.Open("."), NO_ERROR);
  // Must be a copy: the returned reference is to the cached text itself, which later queries
  // overwrite.
  const std::string strStart = DosQueryCurrentDir();
  DirHandle one;
  ASSERT_EQ(one.Open(t.Path("one").c_str()), NO_ERROR);
  // Renamed meanwhile: the handle still leads to the same directory.
  ASSERT_EQ(rename(t.Path("one").c_str(), t.Path("moved").c_str()), 0);
  ASSERT_EQ(one.Enter(), NO_ERROR);
  // Enter dropped the cached text, so this query asks getcwd, which reports the new name.
  EXPECT_EQ(DosQueryCurrentDir(), t.Path("moved"));
  EXPECT_EQ(DosSetCurrentDir("../two"), NO_ERROR);
  EXPECT_EQ(DosQueryCurrentDir(), t.Path("two"));
  // A failed chdir leaves the process in "two"; only the cached text is dropped.
  EXPECT_EQ(DosSetCurrentDir("nonexistent"), static_cast<APIRET>(ENOENT));
  ASSERT_EQ(back.Enter(), NO_ERROR);
  EXPECT_EQ(DosQueryCurrentDir(), strStart);
  // Without a descriptor, Enter returns EBADF before it touches the cached text.
  DirHandle none;
  EXPECT_EQ(none.Enter(), static_cast<APIRET>(EBADF));
  EXPECT_EQ(none.Open(t.Path("absent").c_str()), static_cast<APIRET>(ENOENT));
}

}  // namespace

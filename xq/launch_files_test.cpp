#include "xq/launch_files.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>

#include <gtest/gtest.h>

namespace {

// TMPDIR for the life of a test.
class TempDirVariable {
 public:
  explicit TempDirVariable(const char* pszValue) {
    if (const char* psz = getenv("TMPDIR")) strOld_ = psz, fHad_ = true;
    setenv("TMPDIR", pszValue, 1);
  }
  ~TempDirVariable() {
    if (fHad_)
      setenv("TMPDIR", strOld_.c_str(), 1);
    else
      unsetenv("TMPDIR");
  }

 private:
  std::string strOld_;
  bool fHad_ = false;
};

// With and without files made ahead, and ahead of more lines than are
// taken at once: every file comes new (empty although the one dropped
// before it was written into), private to xq (close-on-exec) and never a
// standard descriptor.
TEST(OutputFiles, EveryFileIsNewAndStaysOutOfTheChildren) {
  for (ULONG cAhead : {0U, 1U, 8U}) {
    SCOPED_TRACE(cAhead);
    OutputFiles files(cAhead);
    for (int i = 0; i < 40; ++i) {
      HFILE hf = -1;
      ASSERT_EQ(NO_ERROR, files.Take(&hf));
      ASSERT_GT(hf, 2);
      EXPECT_NE(0, fcntl(hf, F_GETFD) & FD_CLOEXEC);
      EXPECT_EQ(0, lseek(hf, 0, SEEK_END)) << "file " << i << " was used before";
      ASSERT_EQ(1, write(hf, "x", 1));
      files.Drop(hf);
    }
  }
}

// A temporary directory that cannot hold files is the taker's error, as
// when no file is made ahead.
TEST(OutputFiles, ADirectoryThatCannotHoldFilesIsTheTakersError) {
  TempDirVariable tmpdir("/nonexistent/xq-test");
  for (ULONG cAhead : {0U, 4U}) {
    SCOPED_TRACE(cAhead);
    OutputFiles files(cAhead);
    HFILE hf = -1;
    EXPECT_EQ(static_cast<APIRET>(ENOENT), files.Take(&hf));
    EXPECT_EQ(static_cast<APIRET>(ENOENT), files.Take(&hf));
  }
}

}  // namespace

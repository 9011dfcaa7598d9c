// Batches of looks, and the searches that look ahead with them, against real
// temporary directories: every answer must be the one a single statx or a
// search without batches gives.
#include "platform/stat_batch.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "platform/os2.h"
#include "tests/support/run.h"

namespace {

using xqtest::ScopedWithoutDacOverride;
using xqtest::TempTree;

// Batches on (where this machine has them) or off for one scope.
class ScopedBatches {
 public:
  explicit ScopedBatches(bool fUse) : fWas_(StatBatchAvailable()) { fOn_ = StatBatchUse(fUse); }
  ~ScopedBatches() { StatBatchUse(fWas_); }
  bool On() const { return fOn_; }

 private:
  bool fWas_;
  bool fOn_;
};

struct Answer {
  int iErr;
  mode_t mode;
  uint64_t ino;
  uint64_t size;
  bool operator==(const Answer&) const = default;
};

Answer AnswerOf(const StatLook& look) {
  if (look.iErr != 0) return {look.iErr, 0, 0, 0};
  return {0, look.stx.stx_mode, look.stx.stx_ino, look.stx.stx_size};
}

Answer SingleAnswer(int fdDir, const char* pszName, int fl) {
  StatLook look;
  look.iErr = statx(fdDir, pszName, fl, STATX_BASIC_STATS | STATX_BTIME, &look.stx) == 0 ? 0 : errno;
  return AnswerOf(look);
}

class StatBatchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    t.Add({"file", "d/", "locked/inner", "shut/"}, "data");
    ASSERT_EQ(symlink("file", t.Path("link").c_str()), 0);
    ASSERT_EQ(symlink("nowhere", t.Path("dangle").c_str()), 0);
    ASSERT_EQ(symlink("loop", t.Path("loop").c_str()), 0);
    // Listed but not searchable: its entries cannot be looked at.
    ASSERT_EQ(chmod(t.Path("locked").c_str(), 0444), 0);
    fd = open(t.Root().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
  }
  void TearDown() override {
    chmod(t.Path("locked").c_str(), 0755);
    close(fd);
  }
  TempTree t;
  int fd = -1;
};

TEST_F(StatBatchTest, EachLookGetsTheAnswerOfItsOwnStat) {
  ScopedWithoutDacOverride noOverride;
  const std::string strLong(300, 'n');
  const char* names[] = {"file", "d", "missing", "link", "dangle", "loop", "locked/inner",
                         "file/x", strLong.c_str(), ""};
  // More looks than a ring holds at once, each name many times over.
  std::vector<StatLook> looks(700);
  for (size_t i = 0; i < looks.size(); ++i) looks[i].pszName = names[i % std::size(names)];
  for (int fl : {AT_NO_AUTOMOUNT, AT_NO_AUTOMOUNT | AT_SYMLINK_NOFOLLOW}) {
    for (bool fUse : {true, false}) {
      ScopedBatches batches(fUse);
      SCOPED_TRACE(std::string(batches.On() ? "batches" : "one by one") +
                   (fl & AT_SYMLINK_NOFOLLOW ? ", links not followed" : ""));
      for (StatLook& look : looks) look.iErr = -7;
      StatBatch(fd, looks.data(), looks.size(), fl);
      for (size_t i = 0; i < looks.size(); ++i) {
        ASSERT_EQ(AnswerOf(looks[i]), SingleAnswer(fd, looks[i].pszName, fl))
            << "look " << i << " of " << looks[i].pszName;
      }
    }
  }
  if (noOverride.Dropped()) {
    EXPECT_EQ(SingleAnswer(fd, "locked/inner", 0).iErr, EACCES);
  }
  EXPECT_EQ(SingleAnswer(fd, "loop", 0).iErr, ELOOP);
}

TEST_F(StatBatchTest, AnEmptyBatchLooksAtNothing) {
  ScopedBatches batches(true);
  StatBatch(fd, nullptr, 0, 0);
  StatLook look;
  look.pszName = "file";
  StatBatch(fd, &look, 1, 0);
  EXPECT_EQ(AnswerOf(look), SingleAnswer(fd, "file", 0));
}

// What a search hands over, entry by entry, with the data its caller then
// asks for.
struct Handed {
  std::string strName;
  ULONG attr;
  bool fLink;
  APIRET rcInfo;
  uint64_t cbFile;
  time_t tLastWrite;
  uint64_t ino;
  bool operator==(const Handed&) const = default;
};

std::vector<Handed> HandedOver(const std::string& strSpec, ULONG flAttribute, ULONG ulLevel,
                               size_t* pcDataAtHandOver = nullptr) {
  std::vector<Handed> v;
  FindHandle h;
  FILEFINDBUF3 buf;
  ULONG c = 1;
  APIRET rc = DosFindFirst(strSpec.c_str(), h.Address(), flAttribute, &buf, sizeof buf, &c, ulLevel);
  for (; rc == NO_ERROR; rc = DosFindNext(h.Get(), &buf, sizeof buf, &c)) {
    if (pcDataAtHandOver && buf.fInfoValid) ++*pcDataAtHandOver;
    const APIRET rcInfo = DosQueryFindInfo(&buf);
    v.push_back({buf.achName, buf.attrFile, buf.fLink, rcInfo, rcInfo ? 0 : buf.cbFile,
                 rcInfo ? 0 : buf.tLastWrite, rcInfo ? 0 : buf.inoEntry});
  }
  EXPECT_EQ(rc, ERROR_NO_MORE_FILES);
  return v;
}

TEST(DosFindAhead, HandsOverWhatAPlainSearchHandsOverWithTheSameData) {
  TempTree t;
  // Several windows of looks; names that fit a pattern spread over them.
  for (int i = 0; i < 700; ++i) {
    const std::string strName = "f" + std::to_string(1000 + i) + (i % 3 ? ".txt" : ".log");
    t.Write(strName, std::string(i % 17, 'x'));
    struct timespec ts[2] = {{1600000000 + i * 3600, 0}, {1600000000 + i * 7200, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, t.Path(strName).c_str(), ts, 0), 0);
  }
  t.Add({"d.log/", ".hid.log", ".hdir/", "ro.log", "sub/inner.log"}, "data");
  ASSERT_EQ(chmod(t.Path("ro.log").c_str(), 0444), 0);
  ASSERT_EQ(symlink("ro.log", t.Path("link.log").c_str()), 0);
  ASSERT_EQ(symlink("nowhere", t.Path("dangle.log").c_str()), 0);
  ASSERT_EQ(symlink("sub", t.Path("linkdir").c_str()), 0);
  ASSERT_EQ(mkfifo(t.Path("fifo.log").c_str(), 0644), 0);
  struct Case {
    const char* pszName;
    ULONG fl;
  } cases[] = {
      {"*", 0},
      {"*", 0x37},
      {"*.log", 0},
      {"*.LOG", FILE_HIDDEN | FILE_DIRECTORY | FILE_SYSTEM},
      {"f1?5*", 0},
      {"*", MUST_HAVE_READONLY | FILE_READONLY},
      {"*", MUST_HAVE_DIRECTORY | FILE_DIRECTORY | FILE_HIDDEN},
      {"*.none", 0},
  };
  ScopedBatches batches(true);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.pszName) + " mask " + std::to_string(c.fl));
    const std::string strSpec = t.Path(c.pszName);
    const std::vector<Handed> vPlain = HandedOver(strSpec, c.fl, FIL_STANDARD);
    size_t cAtHandOver = 0;
    EXPECT_EQ(HandedOver(strSpec, c.fl, FIL_STANDARD_AHEAD, &cAtHandOver), vPlain);
    // Looked at ahead: the data came with the entry, not from a stat then.
    if (batches.On()) {
      EXPECT_EQ(cAtHandOver, vPlain.size());
    }
  }
}

// The searches that look ahead give the same answers where the look fails:
// an entry that cannot be looked at is left to the caller's own query.
TEST(DosFindAhead, EntriesThatCannotBeLookedAtGetTheQuerysAnswer) {
  TempTree t;
  t.Add({"locked/a.txt", "locked/b.txt", "locked/sub/"}, "data");
  ASSERT_EQ(chmod(t.Path("locked").c_str(), 0444), 0);
  ScopedWithoutDacOverride noOverride;
  if (!noOverride.Dropped()) GTEST_SKIP() << "cannot take the power to search any directory";
  for (bool fUse : {true, false}) {
    ScopedBatches batches(fUse);
    const std::vector<Handed> v = HandedOver(t.Path("locked/*"), FILE_DIRECTORY, FIL_STANDARD_AHEAD);
    ASSERT_EQ(v.size(), 3u);
    for (const Handed& h : v) {
      EXPECT_EQ(h.rcInfo, static_cast<APIRET>(EACCES)) << h.strName;
    }
  }
  chmod(t.Path("locked").c_str(), 0755);
}

}  // namespace

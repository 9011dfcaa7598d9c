/*
 * Checks Candidate and SetSearchAttr against search records made by hand. Entry builds a record
 * that counts as already stat'ed, and Written and NoCreationOrAccess change only its stamps. Table
 * cases go through RunCases with new settings and no pattern, while the name tests and the test on
 * real files go through Selected with the fixture's settings_. Both routes build SelectionCriteria
 * anew for each call, so a setting changed between two calls takes effect in the second.
 */
#include "xq/select.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "lib/ctime.h"
#include "tests/support/run.h"
#include "xq/regex.h"

namespace {

// A time on the program's scale (the wall clock's fields read as UTC).
time_t At(int iYear, int iMonth, int iDay, int iHour = 0, int iMinute = 0, int iSecond = 0) {
  return xqtest::UtcTime(iYear, iMonth, iDay, iHour, iMinute, iSecond);
}

// 1993-02-20 00:00:00, the limit of the date cases.
time_t Limit() { return At(1993, 2, 20); }

// A stamp as the platform fills it: to the second, and packed (0 and
// all-zero fields for a time the packed form cannot hold).
void SetStamp(FDATE& fdate, FTIME& ftime, time_t& tStamp, time_t tValue) {
  TimeToFDate(tValue, &fdate, &ftime);
  // Both fields must be 0 before the time is dropped: a date in 1980 has year 0 as well, but its
  // month is at least 1, so its stamp is kept.
  tStamp = fdate.year == 0 && fdate.month == 0 ? 0 : tValue;
}

// A search record as the walker hands it over, already stat'ed.
FILEFINDBUF3 Entry(const char* pszName, ULONG ulAttr = FILE_NORMAL, uint64_t cbFile = 1) {
  FILEFINDBUF3 e;
  // The copy is unbounded, so a test name must fit achName.
  std::strcpy(e.achName, pszName);
  e.cchName = static_cast<UCHAR>(std::strlen(pszName));
  e.attrFile = ulAttr;
  e.cbFile = cbFile;
  // The three stamps start 2 s after Limit(), so a case that moves only some of them can tell
  // which one Candidate read.
  SetStamp(e.fdateLastWrite, e.ftimeLastWrite, e.tLastWrite, Limit() + 2);
  SetStamp(e.fdateCreation, e.ftimeCreation, e.tCreation, Limit() + 2);
  SetStamp(e.fdateLastAccess, e.ftimeLastAccess, e.tLastAccess, Limit() + 2);
  // Marks the record as stat'ed, so Candidate judges the fields set here and looks for no such
  // file on disk.
  e.fInfoValid = true;
  return e;
}

// Creation and access stay at Limit() + 2; the case "access limit ignores the write stamp" depends
// on that.
FILEFINDBUF3 Written(time_t tStamp) {
  FILEFINDBUF3 e = Entry("f.txt");
  SetStamp(e.fdateLastWrite, e.ftimeLastWrite, e.tLastWrite, tStamp);
  return e;
}

// Creation and access stamps as a volume that records none reports them.
FILEFINDBUF3 NoCreationOrAccess() {
  // The write stamp stays at Limit() + 2, on the other side of Limit() from a missing stamp: a
  // limit that read it by mistake would turn the result of each of the four cases that use this
  // record.
  FILEFINDBUF3 e = Entry("f.txt");
  SetStamp(e.fdateCreation, e.ftimeCreation, e.tCreation, 0);
  SetStamp(e.fdateLastAccess, e.ftimeLastAccess, e.tLastAccess, 0);
  return e;
}

CompiledRegex Compiled(const char* pszSpec) {
  std::string strError;
  BOOL fCompiled = FALSE;
  CompiledRegex pExp = RegexCompile(pszSpec, strError, &fCompiled);
  // EXPECT, not ASSERT: the fatal form returns without a value and cannot stand in a function that
  // returns one.
  EXPECT_TRUE(fCompiled) << strError;
  return pExp;
}

// GoogleTest makes a new fixture for each TEST_F, so settings_ starts from its defaults every time
// and criteria do not carry over from one test to the next.
class SelectTest : public ::testing::Test {
 protected:
  // A specification of expression mode, compiled as the command line does.
  PREGEX Spec(const char* pszSpec) {
    // The reference holds only until the next emplace_back, which may move the entries. The
    // pointer returned below is owned by the entry in settings_ and must not outlive it.
    FileSpec& spec = settings_.Pattern.emplace_back();
    spec.regex = Compiled(pszSpec);
    spec.fCompiled = true;
    return spec.regex.get();
  }
  void Exclude(const char* pszSpec) { settings_.ExRegex.push_back(Compiled(pszSpec)); }
  BOOL Selected(FILEFINDBUF3& e, PREGEX pRegex) {
    // The criteria keep a reference to settings_.ExRegex, so the settings must outlive them; the
    // temporary lasts until Candidate returns. As e is passed by reference, the caller sees what a
    // stat filled in.
    return Candidate(&e, SelectionCriteria(settings_), pRegex);
  }

  RunSettings settings_;
};

struct Case {
  const char* pszWhy;
  std::function<void(RunSettings&)> fnSettings;
  FILEFINDBUF3 entry;
  bool fSelected;
};

void RunCases(const std::vector<Case>& vCases) {
  for (const Case& c : vCases) {
    SCOPED_TRACE(c.pszWhy);
    RunSettings settings;
    c.fnSettings(settings);
    // Candidate takes a pointer it may write through, and the table is const, so each case works
    // on a copy.
    FILEFINDBUF3 entry = c.entry;
    // The null pattern switches the name tests off, so the names in the tables play no part in the
    // result. Comparing with TRUE itself, not just with non-zero, also holds Candidate to
    // returning exactly that value.
    EXPECT_EQ(c.fSelected ? TRUE : FALSE, Candidate(&entry, SelectionCriteria(settings), nullptr));
  }
}

auto None = [](RunSettings&) {};

TEST_F(SelectTest, KindAndHiddenEntries) {
  auto DirsOnlySet = [](RunSettings& s) { s.DirsOnly = TRUE; };
  RunCases({
      {"a plain file by default", None, Entry("a.txt"), true},
      {"a directory by default", None, Entry("sub", FILE_DIRECTORY), false},
      {"a directory under +d", DirsOnlySet, Entry("sub", FILE_DIRECTORY), true},
      {"a plain file under +d", DirsOnlySet, Entry("a.txt"), false},
      {"a device under +d", DirsOnlySet, Entry("tty", FILE_SYSTEM), false},
      // Hidden entries reach the test only when "a+H" asked the search for
      // them ("." and ".." never do); then they count like any other.
      {"a hidden directory under +d", DirsOnlySet, Entry(".git", FILE_DIRECTORY | FILE_HIDDEN), true},
      {"a hidden file", None, Entry(".profile", FILE_HIDDEN), true},
      {"a hidden file under a=H", [](RunSettings& s) { s.Equal.attrFile = FILE_HIDDEN; },
       Entry(".profile", FILE_HIDDEN), true},
      {"a plain file under a=H", [](RunSettings& s) { s.Equal.attrFile = FILE_HIDDEN; }, Entry("profile"),
       false},
      {"a hidden file under a!H", [](RunSettings& s) { s.NotEqual.attrFile = FILE_HIDDEN; },
       Entry(".profile", FILE_HIDDEN), false},
  });
}

TEST_F(SelectTest, DateLimits) {
  auto Within = [](time_t tFrom, time_t tTo) {
    // Captures by value, because the returned function runs in RunCases, after Within has returned
    // and its parameters are gone.
    return [=](RunSettings& s) {
      s.Greater.fdateLastWrite = tFrom;
      s.Less.fdateLastWrite = tTo;
    };
  };
  // Less holds the upper limit and Greater the lower one, both inclusive. A missing stamp counts
  // as -1, so it lies below any 1993 limit: the upper limit takes it, the lower one does not. With
  // the upper limit at -1, a 1993 stamp is greater and is rejected, while a missing one gives -1
  // <= -1 and is selected.
  RunCases({
      // d{ and d}: inclusive ends, to the second.
      {"upper limit, stamp at it", [](RunSettings& s) { s.Less.fdateLastWrite = Limit(); }, Written(Limit()), true},
      {"upper limit, stamp 1 s later", [](RunSettings& s) { s.Less.fdateLastWrite = Limit(); }, Written(Limit() + 1),
       false},
      {"upper limit, stamp earlier", [](RunSettings& s) { s.Less.fdateLastWrite = Limit(); }, Written(Limit() - 1), true},
      {"lower limit, stamp at it", [](RunSettings& s) { s.Greater.fdateLastWrite = Limit(); }, Written(Limit()), true},
      {"lower limit, stamp 1 s earlier", [](RunSettings& s) { s.Greater.fdateLastWrite = Limit(); },
       Written(Limit() - 1), false},
      // Odd seconds are seconds like any other (the packed form halves them).
      {"lower limit at an odd second, stamp at it", [](RunSettings& s) { s.Greater.fdateLastWrite = Limit() + 29; },
       Written(Limit() + 29), true},
      {"one odd second's range, stamp at it", Within(Limit() + 35, Limit() + 35),
       Written(Limit() + 35), true},
      {"one odd second's range, stamp 1 s before", Within(Limit() + 35, Limit() + 35),
       Written(Limit() + 34), false},
      {"an hour's range, its last second", Within(Limit(), Limit() + 3599), Written(Limit() + 3599),
       true},
      {"an hour's range, the next hour", Within(Limit(), Limit() + 3599), Written(Limit() + 3600),
       false},
      // -1 is an active limit (the command line refuses it, the test does not).
      {"upper limit -1, valid stamp", [](RunSettings& s) { s.Less.fdateLastWrite = -1; }, Written(Limit()), false},
      {"lower limit -1, valid stamp", [](RunSettings& s) { s.Greater.fdateLastWrite = -1; }, Written(Limit()), true},
      // A stamp that does not convert counts as -1.
      {"upper limit, zero stamp", [](RunSettings& s) { s.Less.fdateLastWrite = Limit(); }, Written(0), true},
      {"lower limit, zero stamp", [](RunSettings& s) { s.Greater.fdateLastWrite = Limit(); }, Written(0), false},
      {"upper limit, stamp before 1980-01-01 08:00", [](RunSettings& s) { s.Less.fdateLastWrite = Limit(); },
       Written(At(1980, 1, 1, 7, 59, 59)), true},
      {"lower limit, stamp before 1980-01-01 08:00", [](RunSettings& s) { s.Greater.fdateLastWrite = TIME_MIN_VALID; },
       Written(At(1980, 1, 1, 7, 59, 59)), false},
      {"upper limit -1, zero stamp", [](RunSettings& s) { s.Less.fdateLastWrite = -1; }, Written(0), true},
      // A volume without creation and access stamps.
      {"creation lower limit", [](RunSettings& s) { s.Greater.fdateCreation = Limit(); }, NoCreationOrAccess(), false},
      {"creation upper limit", [](RunSettings& s) { s.Less.fdateCreation = Limit(); }, NoCreationOrAccess(), true},
      {"access lower limit", [](RunSettings& s) { s.Greater.fdateLastAccess = Limit(); }, NoCreationOrAccess(), false},
      {"access upper limit", [](RunSettings& s) { s.Less.fdateLastAccess = Limit(); }, NoCreationOrAccess(), true},
      // Each limit reads its own stamp.
      {"creation limit ignores the write stamp", [](RunSettings& s) { s.Less.fdateCreation = Limit(); },
       [] {
         // The write stamp, 1 s before the limit, would pass; the creation stamp, 12 hours after
         // it, must not. Rejection therefore shows that the creation stamp was read.
         FILEFINDBUF3 e = Written(Limit() - 1);
         SetStamp(e.fdateCreation, e.ftimeCreation, e.tCreation, Limit() + 43200);
         return e;
       }(),
       false},
      {"access limit ignores the write stamp", [](RunSettings& s) { s.Greater.fdateLastAccess = Limit() + 2; },
       Written(Limit() - 1), true},
  });
}

TEST_F(SelectTest, SizeLimits) {
  constexpr uint64_t k4GiB = 1ull << 32;
  // The large values are chosen so that cutting to 32 bits would turn the result: 5 GiB would
  // become 1 GiB and pass s{3GiB, and 4 GiB + 5 would become 5 and equal the entry's size. In the
  // last two cases ~0ull is the largest limit, so s{ takes the huge file and s} rejects it; a
  // signed comparison would see -1 and do the reverse.
  RunCases({
      {"no limit, empty file", None, Entry("f", FILE_NORMAL, 0), true},
      // 0 is a limit like any other: s=0 and s{0 select empty files only.
      {"s=0, 0", [](RunSettings& s) { s.Equal.SetSizeLimit(0); }, Entry("f", FILE_NORMAL, 0), true},
      {"s=0, 1", [](RunSettings& s) { s.Equal.SetSizeLimit(0); }, Entry("f", FILE_NORMAL, 1), false},
      {"s{0, 1", [](RunSettings& s) { s.Less.SetSizeLimit(0); }, Entry("f", FILE_NORMAL, 1), false},
      {"s}0, 0", [](RunSettings& s) { s.Greater.SetSizeLimit(0); }, Entry("f", FILE_NORMAL, 0), true},
      {"s=10, 10", [](RunSettings& s) { s.Equal.SetSizeLimit(10); }, Entry("f", FILE_NORMAL, 10), true},
      {"s=10, 11", [](RunSettings& s) { s.Equal.SetSizeLimit(10); }, Entry("f", FILE_NORMAL, 11), false},
      {"s{5, 5", [](RunSettings& s) { s.Less.SetSizeLimit(5); }, Entry("f", FILE_NORMAL, 5), true},
      {"s{5, 6", [](RunSettings& s) { s.Less.SetSizeLimit(5); }, Entry("f", FILE_NORMAL, 6), false},
      {"s{5, 0", [](RunSettings& s) { s.Less.SetSizeLimit(5); }, Entry("f", FILE_NORMAL, 0), true},
      {"s}300000, 300000", [](RunSettings& s) { s.Greater.SetSizeLimit(300000); }, Entry("f", FILE_NORMAL, 300000), true},
      {"s}300000, 299999", [](RunSettings& s) { s.Greater.SetSizeLimit(300000); }, Entry("f", FILE_NORMAL, 299999), false},
      // 64-bit sizes: no truncation to 32 bits on either side.
      {"s{4GiB, 4GiB + 1", [](RunSettings& s) { s.Less.SetSizeLimit(k4GiB); }, Entry("f", FILE_NORMAL, k4GiB + 1), false},
      {"s{3GiB, 5GiB", [](RunSettings& s) { s.Less.SetSizeLimit(3 * (k4GiB / 4)); }, Entry("f", FILE_NORMAL, 5 * (k4GiB / 4)), false},
      {"s}4GiB, 1", [](RunSettings& s) { s.Greater.SetSizeLimit(k4GiB); }, Entry("f", FILE_NORMAL, 1), false},
      {"s=4GiB + 5, 5", [](RunSettings& s) { s.Equal.SetSizeLimit(k4GiB + 5); }, Entry("f", FILE_NORMAL, 5), false},
      // A negative text wraps, and compares unsigned.
      {"s{-1, a huge file", [](RunSettings& s) { s.Less.SetSizeLimit(~0ull); }, Entry("f", FILE_NORMAL, k4GiB * 1000), true},
      {"s}-1, a huge file", [](RunSettings& s) { s.Greater.SetSizeLimit(~0ull); }, Entry("f", FILE_NORMAL, k4GiB * 1000), false},
  });
}

TEST_F(SelectTest, AttributeConditions) {
  // Equal compares the whole word, so 0x23 fails against 0x03 for its extra archived bit and 0x01
  // for its missing hidden bit. NotEqual rejects an entry with at least one of its bits, and
  // Contains asks for at least one.
  auto Rh = [](RunSettings& s) { s.Equal.attrFile = FILE_READONLY | FILE_HIDDEN; };
  auto NotRsh = [](RunSettings& s) { s.NotEqual.attrFile = FILE_READONLY | FILE_SYSTEM | FILE_HIDDEN; };
  auto AnyRsh = [](RunSettings& s) { s.Contains.attrFile = FILE_READONLY | FILE_SYSTEM | FILE_HIDDEN; };
  RunCases({
      // a=RH: the whole word, exactly.
      {"a=rh, 0x03", Rh, Entry("f", 0x03), true},
      {"a=rh, 0x23", Rh, Entry("f", 0x23), false},
      {"a=rh, 0x01", Rh, Entry("f", 0x01), false},
      {"a=r under +d",
       [](RunSettings& s) {
         // The directory bit belongs to the compared word, so a=r alone does not match a read-only
         // directory, although DirsOnly lets its kind through.
         s.Equal.attrFile = FILE_READONLY;
         s.DirsOnly = TRUE;
       },
       Entry("d", FILE_DIRECTORY | FILE_READONLY), false},
      {"a!rsh, read-only", NotRsh, Entry("f", FILE_READONLY), false},
      {"a!rsh, system", NotRsh, Entry("f", FILE_SYSTEM), false},
      {"a!rsh, archived", NotRsh, Entry("f", FILE_ARCHIVED), true},
      {"a!rsh, none", NotRsh, Entry("f", FILE_NORMAL), true},
      {"a$rsh, system", AnyRsh, Entry("f", FILE_SYSTEM), true},
      {"a$rsh, read-only", AnyRsh, Entry("f", FILE_READONLY), true},
      {"a$rsh, none", AnyRsh, Entry("f", FILE_NORMAL), false},
      {"a$rsh, archived", AnyRsh, Entry("f", FILE_ARCHIVED), false},
      {"a+ is never tested", [](RunSettings& s) { s.Also.attrFile = FILE_HIDDEN | FILE_READONLY; }, Entry("f", FILE_NORMAL),
       true},
  });
}

TEST_F(SelectTest, NamePatternAndExclusions) {
  PREGEX pC = Spec(".*\\.c");
  Exclude("test.*");
  FILEFINDBUF3 e = Entry("main.c");
  EXPECT_TRUE(Selected(e, pC));
  e = Entry("MAIN.c");
  EXPECT_TRUE(Selected(e, pC)) << "names are compared upper-cased";
  e = Entry("main.h");
  EXPECT_FALSE(Selected(e, pC));
  e = Entry("test_main.c");
  EXPECT_FALSE(Selected(e, pC)) << "an exclusion wins over the specification";
  // The specification matches this name too, so the rejection comes from the exclusion, which
  // ignores case as well.
  e = Entry("Test.c");
  EXPECT_FALSE(Selected(e, pC));
  e = Entry("test_main.c");
  EXPECT_TRUE(Selected(e, nullptr)) << "wildcard mode: no pattern, no exclusion";

  // Exclusions are tried in order; any one of them rejects.
  Exclude("obj/.*\\.o");
  Exclude("core");
  PREGEX pAll = Spec(".*");
  // One name for each exclusion: "a.o" falls to the second although the entry's name has no "obj/"
  // before it, "core" to the third and "testing" to the first.
  for (const char* pszName : {"a.o", "core", "testing"}) {
    e = Entry(pszName);
    EXPECT_FALSE(Selected(e, pAll)) << pszName;
  }
  // An expression has to cover the whole name, so the exclusion "core" leaves "core.c" alone.
  e = Entry("core.c");
  EXPECT_TRUE(Selected(e, pAll));
}

TEST_F(SelectTest, NameTestsComeAfterTheCheapOnes) {
  // The pattern matches both names below, so the rejections come from the kind of the first entry
  // and the size of the second, 6 over a limit of 5.
  PREGEX pAll = Spec(".*");
  FILEFINDBUF3 e = Entry("dir", FILE_DIRECTORY);
  EXPECT_FALSE(Selected(e, pAll));
  settings_.Less.SetSizeLimit(5);
  e = Entry("big", FILE_NORMAL, 6);
  EXPECT_FALSE(Selected(e, pAll));
}

// The stat is made only for criteria that need it, and only for names that
// pass the name tests. A record that cannot be stat'ed (no directory) shows
// whether a stat was attempted: it would be rejected as vanished.
TEST_F(SelectTest, StatOnlyWhenACriterionNeedsIt) {
  struct StatCase {
    const char* pszWhy;
    std::function<void(RunSettings&)> fnSettings;
    ULONG ulAttr;
    bool fSelected;
  } cases[] = {
      {"no criteria", None, FILE_NORMAL, true},
      {"a!H needs no stat", [](RunSettings& s) { s.NotEqual.attrFile = FILE_HIDDEN; }, FILE_NORMAL, true},
      {"a$SH needs no stat", [](RunSettings& s) { s.Contains.attrFile = FILE_SYSTEM | FILE_HIDDEN; }, FILE_SYSTEM, true},
      {"a!R needs the read-only bit", [](RunSettings& s) { s.NotEqual.attrFile = FILE_READONLY; }, FILE_NORMAL, false},
      {"a= needs the whole word", [](RunSettings& s) { s.Equal.attrFile = FILE_SYSTEM; }, FILE_SYSTEM, false},
      {"a size limit", [](RunSettings& s) { s.Greater.SetSizeLimit(1); }, FILE_NORMAL, false},
      {"a date limit", [](RunSettings& s) { s.Less.fdateLastAccess = Limit(); }, FILE_NORMAL, false},
  };
  for (const StatCase& c : cases) {
    SCOPED_TRACE(c.pszWhy);
    RunSettings settings;
    c.fnSettings(settings);
    FILEFINDBUF3 e = Entry("plain.txt", c.ulAttr);
    // With no valid information and no directory descriptor, a stat of this relative name must
    // fail. In the a!R, a= and size cases the record's own fields would meet the criterion (size 1
    // against s}1), so FALSE there shows that a stat was tried.
    e.fInfoValid = false;
    e.iDirFd = -1;
    EXPECT_EQ(c.fSelected ? TRUE : FALSE, Candidate(&e, SelectionCriteria(settings), nullptr));
  }
}

TEST_F(SelectTest, StatsOnlyTheNamesThatMatch) {
  xqtest::TempTree tree;
  tree.Write("keep.c", "12345");
  tree.Write("skip.h", "12345");
  const int fdDir = open(tree.Root().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(fdDir, 0);
  // fInfoValid is left as FILEFINDBUF3 starts it; the check after "skip.h" needs that to be false.
  auto Unstated = [fdDir](const char* pszName) {
    FILEFINDBUF3 e;
    std::strcpy(e.achName, pszName);
    e.cchName = static_cast<UCHAR>(std::strlen(pszName));
    e.iDirFd = fdDir;
    return e;
  };
  PREGEX pC = Spec(".*\\.c");
  // Both files hold 5 bytes, exactly the inclusive limit, so size does not separate them; only the
  // name does.
  settings_.Greater.SetSizeLimit(5);

  FILEFINDBUF3 e = Unstated("skip.h");
  EXPECT_FALSE(Selected(e, pC));
  EXPECT_FALSE(e.fInfoValid) << "a name the pattern rejects is not stat'ed";

  e = Unstated("keep.c");
  EXPECT_TRUE(Selected(e, pC));
  EXPECT_TRUE(e.fInfoValid);
  EXPECT_EQ(5u, e.cbFile);

  // The name matches the pattern, so the entry gets as far as the stat, which finds no file.
  e = Unstated("gone.c");
  EXPECT_FALSE(Selected(e, pC)) << "an entry that vanished is skipped";

  // fSizeSet is still true from SetSizeLimit above, so changing cbFile is enough to move the
  // limit; the 5-byte file now falls short of 6.
  settings_.Greater.cbFile = 6;
  e = Unstated("keep.c");
  EXPECT_FALSE(Selected(e, pC));
  // The records carry this descriptor, so it is closed only after the last Selected call.
  close(fdDir);
}

TEST(SetSearchAttr, LettersSetOrClearBits) {
  struct Case {
    ULONG ulBefore;
    const char* pszLetters;
    BOOL fNot;
    ULONG ulAfter;
  } cases[] = {
      {0, "rh", FALSE, FILE_READONLY | FILE_HIDDEN},
      {0, "HR", FALSE, FILE_READONLY | FILE_HIDDEN},
      {0, "a", FALSE, FILE_ARCHIVED},
      {0, "S", FALSE, FILE_SYSTEM},
      {0, "sSsS", FALSE, FILE_SYSTEM},
      {0, "xyz-1", FALSE, 0},
      {0, "", FALSE, 0},
      {FILE_READONLY, "h", FALSE, FILE_READONLY | FILE_HIDDEN},  // a second a=H adds
      {FILE_DIRECTORY, "arhs", FALSE, FILE_DIRECTORY | 0x27},
      {0x27, "r", TRUE, 0x26},
      {0x27, "xyz", TRUE, 0x27},
      {0, "0123456789hr", FALSE, FILE_READONLY | FILE_HIDDEN},  // letters past the 11th count
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pszLetters);
    FILEDATA data;
    data.attrFile = c.ulBefore;
    EXPECT_EQ(c.ulAfter, SetSearchAttr(&data, c.pszLetters, c.fNot));
    EXPECT_EQ(c.ulAfter, data.attrFile);
    // A new FILEDATA has size 0, so this shows that the letters leave the size field alone.
    EXPECT_EQ(0u, data.cbFile);
  }
}

}  // namespace

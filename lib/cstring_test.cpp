/*
 * Checks string helpers against tables of inputs and exact results. Where a helper has a
 * caller-buffer form and a std::string form, a row is usually run through both, so the two have to
 * agree. Null, empty and zero arguments get their own rows or calls, because the helpers answer
 * them in different ways. Order matters in a few tests: the StrMakeFileSpec test without a name
 * relies on the spec built by the call before it, and StrCopies reuses one buffer. The quoting
 * test also runs the shell on its results.
 */
#include "lib/cstring.h"

#include <climits>
#include <cstring>
#include <string>
#include <vector>
#include <gtest/gtest.h>

namespace {

// Every case runs on the caller-buffer routine and its std::string form.
TEST(StrReplaceInSitu, ReplacesLeftToRightWithoutSearchingInsertedText) {
  struct Case {
    const char* pszSource;
    const char* pszReplace;
    const char* pszWith;
    const char* pszExpect;
    ULONG ulCount;
  };
  // In "aaa" the match at 0 becomes "a" and the search goes on behind it, where a single "a" is
  // left: one replacement, "aa". In "@e@n" the inserted "@e" is not looked at again.
  const Case aCases[] = {
      {"a@nb@n", "@n", "XYZ", "aXYZbXYZ", 2},
      {"a@nb@n", "@n", "", "ab", 2},
      {"", "@n", "X", "", 0},
      {"abc", "", "X", "abc", 0},
      {"aaa", "aa", "a", "aa", 1},       // overlapping: left to right, once
      {"abc", "b", "bb", "abbc", 1},     // the inserted text is not searched
      {"aaaa", "a", "aa", "aaaaaaaa", 4},
      {"@e@n", "@n", "@e", "@e@e", 1},
      {"x", "xyz", "", "x", 0},
  };
  for (const Case& c : aCases) {
    SCOPED_TRACE(std::string(c.pszSource) + " / " + c.pszReplace + " -> " + c.pszWith);
    // The routine is given no size, so the buffer must have room for the grown result, not just
    // for the source.
    char szBuf[64];
    std::strcpy(szBuf, c.pszSource);
    EXPECT_EQ(c.ulCount, StrReplaceInSitu(szBuf, c.pszReplace, c.pszWith));
    EXPECT_STREQ(c.pszExpect, szBuf);
    std::string str = c.pszSource;
    EXPECT_EQ(c.ulCount, StrReplaceInSitu(str, c.pszReplace, c.pszWith));
    EXPECT_EQ(c.pszExpect, str);
  }
  char szBuf[] = "a@n";
  // A null replacement changes nothing and counts 0, unlike an empty one, which deletes each
  // match.
  EXPECT_EQ(0u, StrReplaceInSitu(szBuf, "@n", nullptr));
  EXPECT_STREQ("a@n", szBuf);
  EXPECT_EQ(0u, StrReplaceInSitu(nullptr, "@n", "x"));
}

TEST(StrReplaceInSitu, StringFormHasNoLengthLimit) {
  std::string str(5000, 'a');
  EXPECT_EQ(5000u, StrReplaceInSitu(str, "a", "bcd"));
  EXPECT_EQ(15000u, str.size());
}

TEST(ChrReplaceInSitu, CountsReplacements) {
  char szBuf[] = "C:/A/B";
  EXPECT_EQ(2u, ChrReplaceInSitu(szBuf, '/', '\\'));
  EXPECT_STREQ("C:\\A\\B", szBuf);
  std::string str = "a.b.c";
  EXPECT_EQ(2u, ChrReplaceInSitu(str, '.', '_'));
  EXPECT_EQ("a_b_c", str);
}

TEST(StrSqueeze, RemovesUntilTheWeedIsGone) {
  struct Case {
    const char* pszSource;
    const char* pszWeed;
    const char* pszExpect;
  };
  // The results follow from dropping one character per match, not the whole weed. "xabaaba" loses
  // the first "a" of "aba" and becomes "xbaaba", then "xbaba", where a match now starts further
  // left, and then "xbba". This is also why "aaaa" without "aa" leaves one "a".
  const Case aCases[] = {
      {"A\\\\\\\\B", "\\\\", "A\\B"},
      {"//a//b///c//", "//", "/a/b/c/"},
      {"abc", "", "abc"},
      {"aaaa", "aa", "a"},
      {"ababa", "aba", "bba"},  // a removal can make a new occurrence behind it
      {"xabaaba", "aba", "xbba"},
  };
  for (const Case& c : aCases) {
    SCOPED_TRACE(std::string(c.pszSource) + " / " + c.pszWeed);
    char szBuf[64];
    std::strcpy(szBuf, c.pszSource);
    EXPECT_STREQ(c.pszExpect, StrSqueeze(szBuf, c.pszWeed));
    std::string str = c.pszSource;
    EXPECT_EQ(c.pszExpect, StrSqueeze(str, c.pszWeed));
  }
}

TEST(StrMakeFileSpec, BuildsWithSlashesAndKeepsColons) {
  struct Case {
    const char* pszName;
    const char* pszExt;
    const char* pszDir;
    const char* pszExpect;
  };
  // A null or empty extension adds no dot. A null directory adds nothing in front, while an empty
  // one gives a leading slash. "man::" keeps its colons and still gets a slash behind it.
  const Case aCases[] = {
      {"*", "*", "/dir/", "/dir/*.*"},
      {"*", "*", "/dir", "/dir/*.*"},
      {"*", "*", nullptr, "*.*"},
      {"x", nullptr, "", "/x"},      // an empty directory is the root
      {"x", "", "//a//", "/a/x"},    // doubled separators collapse
      {"File::Spec", "3pm", "man::", "man::/File::Spec.3pm"},
      {"xq-1.sh", nullptr, "/tmp", "/tmp/xq-1.sh"},
  };
  for (const Case& c : aCases) {
    SCOPED_TRACE(c.pszExpect);
    char szBuf[64];
    // The result is the caller's own buffer. The last argument, "D", must not show up in any row,
    // not even in the one with a null directory.
    EXPECT_EQ(szBuf, StrMakeFileSpec(szBuf, c.pszName, c.pszExt, c.pszDir, "D"));
    EXPECT_STREQ(c.pszExpect, szBuf);
    EXPECT_EQ(c.pszExpect, StrMakeFileSpec(c.pszName, c.pszExt, c.pszDir));
  }
}

TEST(StrMakeFileSpec, WithoutNameReturnsTheLastBuiltSpecUnchanged) {
  std::string strLongDir = "/" + std::string(5000, 'd');
  // With a null buffer the spec is kept in storage that the caller does not supply, and it must
  // hold more than 5000 characters.
  PSZ pszBuilt = StrMakeFileSpec(nullptr, "name", nullptr, strLongDir.c_str(), nullptr);
  EXPECT_EQ(strLongDir + "/name", pszBuilt);
  // Both sides are char pointers, so this compares addresses; the text is checked again below,
  // since the same storage could have been overwritten.
  EXPECT_EQ(pszBuilt, StrMakeFileSpec(nullptr, "", "ext", "/other", nullptr));
  EXPECT_EQ(pszBuilt, StrMakeFileSpec(nullptr, nullptr, "ext", "/other", nullptr));
  EXPECT_EQ(strLongDir + "/name", pszBuilt);
  EXPECT_EQ("", StrMakeFileSpec("", "ext", "/d"));
}

TEST(StrCopies, CountsAreSizesOrLengths) {
  char szBuf[16];
  std::memset(szBuf, 'Z', sizeof szBuf);
  EXPECT_STREQ("abc", StrTCpy(szBuf, "abcdef", 4));  // a size: 3 characters
  EXPECT_STREQ("", StrTCpy(szBuf, "abcdef", 1));
  std::strcpy(szBuf, "keep");
  StrTCpy(szBuf, "abcdef", 0);  // no room at all: nothing written
  EXPECT_STREQ("keep", szBuf);

  // StrCopy's count leaves out the terminator, so 4 writes five bytes where StrTCpy with 4 writes
  // four. A negative count acts like 0, and a count beyond the source stops at its end.
  EXPECT_STREQ("abcd", StrCopy(szBuf, "abcdef", 4));  // a length: 4 characters
  EXPECT_STREQ("", StrCopy(szBuf, "abcdef", 0));
  EXPECT_STREQ("", StrCopy(szBuf, "abcdef", -3));
  EXPECT_STREQ("ab", StrCopy(szBuf, "ab", 10));
  EXPECT_STREQ("abcdef", StrCopy(szBuf, "abcdef"));

  PSZ pszDup = NewStrDup("dup");
  EXPECT_STREQ("dup", pszDup);
  // The copy comes from new[] and belongs to the caller.
  delete[] pszDup;
  EXPECT_EQ(nullptr, NewStrDup(nullptr));
}

TEST(StrFill, RepeatsTheFillOnlyBeyondItsLength) {
  struct Case {
    const char* pszFill;
    ULONG ulLength;
    const char* pszExpect;
  };
  // Up to the length of the fill, the number is a size with the terminator in it: "ab" with 2
  // gives "a". Beyond that it is a length: "ab" with 5 gives five characters and needs six bytes.
  const Case aCases[] = {
      {"ab", 5, "ababa"},
      {"abcdef", 3, "ab"},  // not longer than the fill: StrTCpy's size rule
      {"ab", 2, "a"},
      {"abc", 7, "abcabca"},
      {"", 3, ""},
  };
  for (const Case& c : aCases) {
    SCOPED_TRACE(std::string(c.pszFill) + " " + std::to_string(c.ulLength));
    char szBuf[16];
    EXPECT_STREQ(c.pszExpect, StrFill(szBuf, c.pszFill, c.ulLength));
  }
  char szBuf[] = "keep";
  StrFill(szBuf, "ab", 0);
  EXPECT_STREQ("keep", szBuf);
}

TEST(StrNumComma, GroupsDigitsWithoutACommaAfterTheSign) {
  struct Case {
    long long lNumber;
    const char* pszExpect;
  };
  // -123456 has six digits, so grouping that counted the sign would give "-,123,456". LLONG_MIN
  // has no positive counterpart in long long, so it cannot simply be negated first.
  const Case aCases[] = {
      {0, "0"},
      {999, "999"},
      {1000, "1,000"},
      {1234567, "1,234,567"},
      {-1234, "-1,234"},
      {-123456, "-123,456"},
      {-999, "-999"},
      {5000000000LL, "5,000,000,000"},
      {LLONG_MIN, "-9,223,372,036,854,775,808"},
  };
  for (const Case& c : aCases) {
    StrNumComma num(c.lNumber);
    EXPECT_STREQ(c.pszExpect, num) << c.lNumber;
    StrNumComma copy = num;
    EXPECT_EQ(c.pszExpect, copy.str());
  }
}

TEST(StrSmallEditors, InsertJoinLastCharReverse) {
  char szBuf[32];
  const char szSource[] = "abcdef";
  // The place to insert is a pointer into the source itself, so the source is a named array: two
  // equal literals need not share an address. A pointer to the terminator appends.
  EXPECT_STREQ("abcXYdef", StrInsert(szSource, szSource + 3, "XY", szBuf));
  EXPECT_STREQ("XYabcdef", StrInsert(szSource, szSource, "XY", szBuf));
  EXPECT_STREQ("abcdefXY", StrInsert(szSource, szSource + 6, "XY", szBuf));

  EXPECT_STREQ("/a/b", StrJoinDirFile("/a/", "b", szBuf));
  EXPECT_STREQ("b", StrJoinDirFile(nullptr, "b", szBuf));
  EXPECT_STREQ("b", StrJoinDirFile("", "b", szBuf));
  EXPECT_STREQ("a/", StrJoinDirFile("a", nullptr, szBuf));
  EXPECT_EQ("/x/y", StrJoinDirFile("/x/", "/y"));

  char szEmpty[] = "";
  // An empty string has no last character, so the pointer to its terminator comes back and not one
  // before the start.
  EXPECT_EQ(szEmpty, StrLastChar(szEmpty));
  char szAbc[] = "abc";
  EXPECT_EQ(szAbc + 2, StrLastChar(szAbc));
  EXPECT_STREQ("", StrReverse(szEmpty));
  char szAb[] = "ab";
  EXPECT_STREQ("ba", StrReverse(szAb));
}

// Only a-z change: the bytes next to them in ASCII, and UTF-8 bytes, stay.
TEST(StrUpperInSitu, ChangesOnlyAsciiLetters) {
  // '`' and '{' stand just outside a-z; a range one too wide would turn them into '@' and '['.
  std::string str = "`az{@AZ[_09.\xc3\xa9\xff";
  EXPECT_EQ("`AZ{@AZ[_09.\xc3\xa9\xff", StrUpperInSitu(str));
}

TEST(StrBreakPoint, BreaksAtTheLastBlankOrHard) {
  struct Case {
    const char* pszText;
    int iWidth;
    long lExpectOffset;  // -1: null
  };
  // In "hello world" with width 8 the last blank at or before offset 8 is at 5. Text that fits
  // gives its last character, so "abc" gives 2 for width 3 as well as for 5. A blank at offset 0
  // does not count, since breaking there would leave an empty line.
  const Case aCases[] = {
      {"hello world", 8, 5},
      {"abcdefghij", 4, 4},  // no blank: a hard break
      {"abc", 5, 2},         // fits: the last character
      {"abc", 3, 2},
      {" abcdef", 3, 3},     // only a blank at the start: a hard break
      {"ab cd", 2, 2},       // the blank at the width itself
      {"", 4, -1},
  };
  for (const Case& c : aCases) {
    SCOPED_TRACE(std::string(c.pszText) + " " + std::to_string(c.iWidth));
    PCSZ p = StrBreakPoint(c.pszText, c.iWidth);
    if (c.lExpectOffset < 0) {
      EXPECT_EQ(nullptr, p);
    } else {
      EXPECT_EQ(c.lExpectOffset, p - c.pszText);
    }
  }
  EXPECT_EQ(nullptr, StrBreakPoint(static_cast<PCSZ>(nullptr), 4));
}

TEST(Replace, RepeatsFromTheStartUpToTheCap) {
  char szBuf[512];
  // Unlike StrReplaceInSitu, each search starts at the beginning again and sees inserted text, so
  // a replacement that contains the searched text would never finish without the cap.
  EXPECT_STREQ("bbnbnb", Replace("banana", "a", "b", szBuf));
  EXPECT_STREQ("banana", Replace("banana", "x", "b", szBuf));
  // The replacement holds what it replaces: 201 replacements, then stop.
  EXPECT_EQ(std::string(202, 'x'), Replace("x", "x", "xx"));
  // The cap holds for any text, not only for a growing one.
  EXPECT_EQ(std::string(402, 'y') + std::string(99, 'x'),
            Replace(std::string(300, 'x'), "x", "yy"));

  EXPECT_EQ(1, ReplaceOne("banana", "an", "AN", szBuf));
  EXPECT_STREQ("bANana", szBuf);
  // Without a match the source is still copied: the buffer held "bANana" before this call.
  EXPECT_EQ(0, ReplaceOne("banana", "x", "AN", szBuf));
  EXPECT_STREQ("banana", szBuf);
}

TEST(KeyValFetch, TakesTheWordBehindTheOperator) {
  struct Case {
    const char* pszKey;
    const char* pszArena;
    const char* pszExpect;  // null: key not found, null returned; value untouched
  };
  // In "max size >= 100 kb" the blanks and the operator behind "size" are passed over and the word
  // ends at the next blank, giving "100". The rows that expect "old" do find their key, so they
  // return success with the value untouched; only a missing key gives null.
  const Case aCases[] = {
      {"size", "max size >= 100 kb", "100"},
      {"size", "size=7", "7"},
      {"date", "date }  1-2-95 x", "1-2-95"},
      {"width", "max size >= 100 kb", nullptr},
      // The key occurs but no word can be read: the value is returned as it was.
      {"size", "size", "old"},          // no operator
      {"size", "size >=   ", "old"},    // no word
      {"=", "a = 3", "old"},            // nothing before the operator
  };
  for (const Case& c : aCases) {
    SCOPED_TRACE(std::string(c.pszKey) + " in " + c.pszArena);
    char szValue[16] = "old";
    PSZ p = KeyValFetch(c.pszKey, c.pszArena, szValue, sizeof szValue);
    std::string strValue = "old";
    bool fFound = KeyValFetch(c.pszKey, c.pszArena, strValue);
    if (c.pszExpect) {
      EXPECT_EQ(szValue, p);
      EXPECT_STREQ(c.pszExpect, szValue);
      EXPECT_TRUE(fFound);
      EXPECT_EQ(c.pszExpect, strValue);
    } else {
      EXPECT_EQ(nullptr, p);
      EXPECT_STREQ("old", szValue);
      EXPECT_FALSE(fFound);
      EXPECT_EQ("old", strValue);
    }
  }
  char szSmall[4];
  EXPECT_STREQ("123", KeyValFetch("n", "n=1234567", szSmall, sizeof szSmall));
}

TEST(KeyValFetchDeathTest, NullArgumentsStopTheProgram) {
  char szValue[8];
  // Each call has exactly one null argument, so the message shows which check stopped the program.
  EXPECT_DEATH(KeyValFetch("k", "k=1", nullptr, 8), "Assertion failed: pszValue != NULL");
  EXPECT_DEATH(KeyValFetch("k", nullptr, szValue, 8), "pszArena != NULL");
  EXPECT_DEATH(KeyValFetch(nullptr, "k=1", szValue, 8), "pszKey != NULL");
}

TEST(StrToFileDate, ReadsMonthDayYear) {
  FDATE fd = StrToFileDate("12/25/95");
  EXPECT_EQ(25, fd.day);
  EXPECT_EQ(12, fd.month);
  // The year is counted from 1980: 95 gives 15, and 80 below gives 0.
  EXPECT_EQ(15, fd.year);
  fd = StrToFileDate("1-.2,80");
  EXPECT_EQ(2, fd.day);
  EXPECT_EQ(1, fd.month);
  EXPECT_EQ(0, fd.year);
  fd = StrToFileDate("garbage");
  EXPECT_EQ(0, fd.day);
  EXPECT_EQ(0, fd.month);
  EXPECT_EQ(0, fd.year);
}

TEST(StrReadLine, LinesOfAnyLengthAndTheirEnds) {
  const std::string strLong(100001, 'x');
  // A CR is dropped only directly before a line feed, and only one: "a\r\r\n" keeps its first CR,
  // and "last\r" at the end of input keeps its own.
  struct Case {
    std::string strInput;
    std::vector<std::string> vLines;
  } cases[] = {
      {"a\nb\n", {"a", "b"}},
      {"a\r\n\r\nc", {"a", "", "c"}},
      {"", {}},
      {"\n", {""}},
      // One CR before the line end only; a CR elsewhere is part of the line.
      {"a\r\r\nb\rc\nlast\r", {"a\r", "b\rc", "last\r"}},
      {strLong + "\n" + strLong, {strLong, strLong}},
      {std::string("nul\0byte\n", 9), {std::string("nul\0byte", 8)}},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.strInput.substr(0, 20));
    FILE* pfile = fmemopen(c.strInput.data(), c.strInput.size(), "r");
    // fmemopen may refuse a size of 0, so the empty input is read from /dev/null.
    if (c.strInput.empty()) pfile = fopen("/dev/null", "r");
    ASSERT_NE(nullptr, pfile);
    std::vector<std::string> vLines;
    std::string strLine;
    while (StrReadLine(pfile, strLine)) vLines.push_back(strLine);
    fclose(pfile);
    EXPECT_EQ(c.vLines, vLines);
  }
}


// The quoted word must reach the command as the text: sh gives it back.
TEST(StrShellQuote, TheShellGivesBackTheText) {
  // Inside single quotes the shell has no escape, so a quote closes the word, adds \' and opens it
  // again: "it's" becomes 'it'\''s'. A character listed in pszOutside is put outside the quotes in
  // the same way, with a backslash.
  struct Case {
    const char* pszText;
    const char* pszOutside;
    const char* pszQuoted;
  } cases[] = {
      {"", "", "''"},
      {"it's", "", "'it'\\''s'"},
      {"''", "", "''\\'''\\'''"},
      {"$(x) `y` \"z\" \\ *", "", "'$(x) `y` \"z\" \\ *'"},
      {"a{b}c", "{", "'a'\\{'b}c'"},
      {"{'", "{", "''\\{''\\'''"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pszText);
    const std::string strQuoted = "'" + StrShellSingleEscaped(c.pszText, c.pszOutside) + "'";
    EXPECT_EQ(c.pszQuoted, strQuoted);
    if (!*c.pszOutside) {
      EXPECT_EQ(strQuoted, StrShellQuote(c.pszText));
      // Appended, the text before stays as it was.
      std::string strAppended = "x='";
      StrAppendShellQuoted(&strAppended, c.pszText);
      EXPECT_EQ("x='" + strQuoted, strAppended);
    }
    // popen runs the command through sh. printf %s adds no line feed, so the bytes read back must
    // equal the text exactly.
    FILE* pfile = popen(("printf %s " + strQuoted).c_str(), "r");
    ASSERT_NE(nullptr, pfile);
    std::string strBack;
    for (int ch; (ch = fgetc(pfile)) != EOF;) strBack += static_cast<char>(ch);
    EXPECT_EQ(0, pclose(pfile));
    EXPECT_EQ(c.pszText, strBack);
  }
}

TEST(StrShowable, EscapesControlCharactersOnly) {
  // The length 12 is given because the text holds a NUL, where a plain C string would end. Octal
  // escapes have three digits, so NUL shows as \000.
  EXPECT_EQ("a\\nb\\r\\t\\033[2J\\177\\000z", StrShowable(std::string_view("a\nb\r\t\033[2J\177\0z", 12)));
  // A backslash is left as it is. That keeps a second pass from changing anything, but shown text
  // cannot be turned back for certain: a typed \n and an escaped line feed look the same.
  EXPECT_EQ("caf\xc3\xa9 \\ back", StrShowable("caf\xc3\xa9 \\ back"));
  EXPECT_EQ("a\\nb", StrShowable(StrShowable("a\nb")));  // showing twice changes nothing
}

}  // namespace

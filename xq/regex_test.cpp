#include "xq/regex.h"

#include <gtest/gtest.h>

#include <bitset>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

namespace {

// A compiled pattern that frees its code when the test is done.
class Compiled {
 public:
  explicit Compiled(const std::string& strSpec) { fOk_ = regexify(strSpec.c_str(), &re_, strError_); }
  ~Compiled() { regfree(&re_); }
  Compiled(const Compiled&) = delete;
  Compiled& operator=(const Compiled&) = delete;
  bool Ok() const { return fOk_ != FALSE; }
  const std::string& Error() const { return strError_; }
  bool Matches(const std::string& strName) { return RegexMatchName(&re_, strName.c_str()) != FALSE; }
  PREGEX Get() { return &re_; }

 private:
  REGEX re_{};
  std::string strError_;
  BOOL fOk_ = FALSE;
};

std::string Show(const std::string& str) {
  std::string strOut;
  for (char c : str) strOut += c == '\n' ? std::string("\\n") : std::string(1, c);
  return strOut;
}

struct MatchCase {
  const char* pszSpec;  // as typed on the command line
  std::vector<std::string> vMatch;
  std::vector<std::string> vNoMatch;
};

void RunMatchCases(const std::vector<MatchCase>& vCases) {
  for (const MatchCase& c : vCases) {
    SCOPED_TRACE("spec \"" + Show(c.pszSpec) + "\"");
    Compiled re(c.pszSpec);
    ASSERT_TRUE(re.Ok()) << re.Error();
    for (const std::string& strName : c.vMatch) EXPECT_TRUE(re.Matches(strName)) << "name \"" << Show(strName) << "\"";
    for (const std::string& strName : c.vNoMatch) EXPECT_FALSE(re.Matches(strName)) << "name \"" << Show(strName) << "\"";
  }
}

// Rules 1 to 3: characters, ".", the repetition operators and where they are
// plain characters.
TEST(RegexSyntax, CharactersDotAndRepetition) {
  RunMatchCases({
      {"abc", {"abc", "ABC", "aBc"}, {"abcd", "ab", "xabc"}},
      {"a\nb", {"A\nB"}, {"AB", "A B"}},
      {"a.c", {"ABC", "a.c", "A\xE9" "C"}, {"A\nC", "AC"}},
      {"a*", {"A", "AAAA"}, {"B", "AB"}},
      {"ab+c", {"ABC", "ABBBC"}, {"AC"}},
      {"ab?c", {"AC", "ABC"}, {"ABBC"}},
      {"a\\+", {"A+"}, {"A", "AA"}},
      {"a\\?", {"A?"}, {"A", ""}},
      // Nothing to repeat: at the start, after "\(", after "\|".
      {"*.txt", {"*.TXT", "*XTXT", "*.txt"}, {"a.txt", ".txt"}},
      {"+a", {"+A"}, {"A", "AA"}},
      {"\\(*a\\)", {"*A"}, {"A"}},
      {"b\\|?a", {"?A", "B"}, {"A"}},
      // Several operators act as one.
      {"[0-9]+*", {"123", "7"}, {"12A", "A"}},
      {"ab+?c", {"AC", "ABBBC"}, {"AXC"}},
      {"ab??c", {"AC", "ABC"}, {"ABBC"}},
      {"ab++c", {"ABC", "ABBBC"}, {"AC"}},
      {"ab?+c", {"AC", "ABBC"}, {}},
      {"**", {"*", "***"}, {"A"}},
  });
}

// Rules 4 and 5: groups and alternatives; plain "(", ")" and "|".
TEST(RegexSyntax, GroupsAndAlternatives) {
  RunMatchCases({
      {"\\(ab\\)*c", {"C", "ABC", "ABABC"}, {"AC", "ABAC"}},
      {"(a)", {"(A)"}, {"A"}},
      {"a|b", {"A|B"}, {"A", "B"}},
      // "^" and "$" bind tighter than "\|": ^OLD or NEW$.
      {"old\\|new", {"OLD", "OLDER", "old.txt", "NEW"}, {"NEWS", "XOLD", "ANEW"}},
      {"\\(old\\|new\\)", {"OLD", "NEW"}, {"OLDER", "NEWS"}},
      {"\\(\\)a", {"A"}, {""}},
      {"a\\|", {"A", "AB"}, {"B"}},
      {"\\(\\|a\\)b", {"B", "AB"}, {"AAB"}},
  });
}

// Rule 6: "^" and "$" are anchors only in their places, and anchor at the
// whole name even where it holds a newline.
TEST(RegexSyntax, AnchorsOnlyInTheirPlaces) {
  RunMatchCases({
      {"^foo", {"^FOO"}, {"FOO"}},
      {"foo$", {"FOO$"}, {"FOO"}},
      {"a^b", {"A^B"}, {"AB"}},
      {"a$b", {"A$B"}, {"AB"}},
      {"a\\(^b\\)", {}, {"AB", "A^B"}},
      {"\\(^a\\)", {"A"}, {"^A"}},
      {"a$\\|b", {"A", "B"}, {"A$", "AB"}},
      {"\\(a$\\)", {"A"}, {"A$"}},
      {"\\(^*a\\)", {"*A"}, {"A"}},
      // A newline in the pattern makes the next "^" and the "$" before it
      // anchors: at the start and end of the whole name, so never here.
      {"a\n^b", {}, {"A\nB", "A\n^B"}},
      {"a$\nb", {}, {"A\nB", "A$\nB"}},
      // glibc alone would let "$" match before a newline of the name.
      {"a", {"A"}, {"A\nB", "A\n"}},
      {"a.*", {"A", "AXY"}, {"A\nB"}},
      {"a\n.*", {"A\nB", "A\n"}, {}},
      {".*b", {"AB"}, {"B\nC", "A\nB\nC"}},
      {"[^x]*", {"A\nB"}, {"AXB"}},
  });
}

// Rules 7 and 8: no intervals; bracket lists as the program reads them.
TEST(RegexSyntax, IntervalsAndBracketLists) {
  RunMatchCases({
      {"a{2}", {"A{2}"}, {"AA"}},
      {"a\\{2\\}", {"A{2}"}, {"AA"}},
      {"[abc]", {"A", "b"}, {"D", "AB"}},
      {"[^abc]", {"D", "\n", "_"}, {"A", "c"}},
      {"[]a]", {"]", "A"}, {"B"}},
      {"[^]a]", {"B"}, {"]", "A"}},
      {"[a-c-e]", {"A", "B", "C", "-", "E"}, {"D", "F"}},
      {"[-a]", {"-", "A"}, {"B"}},
      {"[a-]", {"-", "A"}, {"B"}},
      {"[--0]", {"-", ".", "0"}, {",", "1"}},
      {"[\\]", {"\\"}, {"]"}},
      {"[\\]]", {"\\]"}, {"\\", "]"}},
      {"[[:alpha:]]", {"A]", ":]", "[]"}, {"B]", "A"}},
      {"[[.]", {"[", "."}, {"A"}},
      {"[[=]", {"[", "="}, {"A"}},
      {"[z-a]", {}, {"Z", "A", "M", "-"}},
      {"[z-a]*x", {"X"}, {"ZX"}},
      {"[]-a]", {}, {"]", "A", "-"}},
      {"[a-z]+", {"hello", "HELLO"}, {"HELLO1"}},
      {"[_]", {"_"}, {"A"}},
      {"[^_]", {"A", "-"}, {"_"}},
      {"[!-0]", {"!", "0", "-"}, {"_"}},
      {"[a-z_]+", {"MY_FILE"}, {"MY-FILE"}},
      {"[\x80-\xff]", {"\xE9"}, {"E"}},
      {"[\n]", {"\n"}, {"N"}},
      {"[^]-]", {"A"}, {"]", "-"}},
      {"[-^]", {"-", "^"}, {"A"}},
      {"[a^]", {"A", "^"}, {"B"}},
  });
}

// Rules 9 and 10: the escapes; "_" is not a word character; only the
// upper-case forms reach the compiler.
TEST(RegexSyntax, Escapes) {
  RunMatchCases({
      {"\\W", {"-", "_", "\n", "\xE9"}, {"A", "a", "0"}},
      {"\\w", {"-", "_"}, {"A", "0"}},  // reaches the compiler as "\W"
      {".\\<a", {"-A", "_A"}, {"BA", "0A"}},
      {"a\\>.", {"A-", "A_"}, {"AB", "A0"}},
      {"a\\b_", {}, {"A_"}},  // "\b" is "\B": between A and "_" lies a boundary
      {"a\\bb", {"AB"}, {"A-B"}},
      {"\\`a\\'", {"A"}, {"AB"}},
      {"\\S", {"S", "s"}, {" ", "X"}},
      {"\\s", {"S", "s"}, {" "}},
      {"\\.", {"."}, {"A"}},
      {"\\*", {"*"}, {"A"}},
      {"\\_", {"_"}, {"A"}},
      {"\\0", {"0"}, {""}},
      {"\\$", {"$"}, {""}},
      {"a\\\nb", {"A\nB"}, {"AB"}},
      // A repeated assertion: zero times always holds, once or more is the
      // assertion itself.
      {"a\\<*b", {"AB"}, {"A*B"}},
      {"a\\>+", {"A"}, {"A+"}},
      {"-\\<+a", {"-A"}, {"A"}},
  });
}

TEST(RegexSyntax, BackReferences) {
  RunMatchCases({
      {"\\(a\\)\\1", {"AA"}, {"A1", "A"}},
      {"\\(a\\)\\1*", {"A", "AAAA"}, {"AB"}},
      {"\\(a\\1\\)", {"A1"}, {"AA"}},     // group 1 still open: the digit
      {"\\1\\(a\\)", {"1A"}, {"A"}},      // not yet closed: the digit
      {"\\(a\\|b\\)\\1", {"AA", "BB"}, {"AB"}},
      // Closed, but in the other alternative: it took no part in the match.
      {"\\(a\\)\\|b\\1", {"A", "AX"}, {"B1", "BA", "B"}},
      {"\\(\\(a\\)\\|b\\)\\2", {"AA"}, {"B", "BA", "B2"}},
      {"\\(a\\)\\(b\\)\\(c\\)\\(d\\)\\(e\\)\\(f\\)\\(g\\)\\(h\\)\\(i\\)\\(j\\)\\10",
       {"ABCDEFGHIJA0"},
       {"ABCDEFGHIJJ"}},
  });
}

// The examples the program's users have relied on.
TEST(RegexSyntax, WorkedExamples) {
  RunMatchCases({
      {"src/.*\\.cpp", {"main.cpp", "Main.CpP", ".cpp"}, {"main.c", "main.cppx"}},
      {"obj/.*", {"a.o", "anything", ""}, {}},
      {"a/b/c", {"C"}, {"A/B/C", "B"}},
      // A trailing backslash turns the closing "$" into a plain dollar.
      {"foo\\", {"FOO$", "foo$bar"}, {"FOO"}},
      {"caf\xc3\xa9", {"CAF\xc3\xa9", "caf\xc3\xa9"}, {"CAF\xc3\x89"}},  // ASCII letters only
  });
}

TEST(RegexCompile, ErrorsNameTheFramedUpperCasePattern) {
  struct Case {
    const char* pszSpec;
    const char* pszError;
  } cases[] = {
      {"\\(a", "Unmatched \\( Compiling Regular Expression: ^\\(A$"},
      {"a\\)", "Unmatched \\) Compiling Regular Expression: ^A\\)$"},
      {"\\)\\(", "Unmatched \\) Compiling Regular Expression: ^\\)\\($"},
      {"\\(\\)\\)", "Unmatched \\) Compiling Regular Expression: ^\\(\\)\\)$"},
      {"[abc", "Premature end of regular expression Compiling Regular Expression: ^[ABC$"},
      {"[]", "Premature end of regular expression Compiling Regular Expression: ^[]$"},
      {"\\([a", "Premature end of regular expression Compiling Regular Expression: ^\\([A$"},
      {"foo[1", "Premature end of regular expression Compiling Regular Expression: ^FOO[1$"},
      {"dir(x)/x\\(", "Unmatched \\( Compiling Regular Expression: ^X\\($"},
      {"c:\\(a)\\x", "Unmatched \\( Compiling Regular Expression: ^C:\\(A)\\X$"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pszSpec);
    Compiled re(c.pszSpec);
    EXPECT_FALSE(re.Ok());
    EXPECT_EQ(c.pszError, re.Error());
    EXPECT_FALSE(re.Matches("A"));  // a failed record never matches, never crashes
  }
}

TEST(RegexCompile, NestingIsBoundedBeforeGlibcRecursesTooDeep) {
  auto Nested = [](int cDepth) {
    std::string str;
    for (int i = 0; i < cDepth; ++i) str += "\\(";
    str += "a";
    for (int i = 0; i < cDepth; ++i) str += "\\)";
    return str;
  };
  Compiled reDeep(Nested(1000));
  ASSERT_TRUE(reDeep.Ok()) << reDeep.Error().substr(0, 80);
  EXPECT_TRUE(reDeep.Matches("a"));
  Compiled reTooDeep(Nested(50000));
  EXPECT_FALSE(reTooDeep.Ok());
  EXPECT_EQ(0u, reTooDeep.Error().rfind("Nesting too deep Compiling Regular Expression: ^\\(\\(", 0));
}

TEST(RegexCompile, RecordIsSetUpAsTheLibraryExpects) {
  re_syntax_options = RE_SYNTAX_POSIX_EXTENDED;  // someone else's setting
  Compiled re("\\(ab\\)+");
  re_syntax_options = 0;
  ASSERT_TRUE(re.Ok()) << re.Error();
  EXPECT_TRUE(re.Matches("ABAB"));  // compiled with syntax 0 all the same
  EXPECT_EQ(nullptr, re.Get()->fastmap);
  EXPECT_EQ(nullptr, re.Get()->translate);
  EXPECT_NE(nullptr, re.Get()->buffer);
}

TEST(RegexCompile, SyntaxSettingIsRestored) {
  re_syntax_options = RE_SYNTAX_POSIX_EXTENDED;
  Compiled re("a");
  EXPECT_EQ(RE_SYNTAX_POSIX_EXTENDED, re_syntax_options);
  re_syntax_options = 0;
}

// The translation itself for the cases where its form matters.
TEST(RegexTranslate, CanonicalForms) {
  struct Case {
    const char* pszFull;
    const char* pszGlibc;
  } cases[] = {
      {"^*.TXT$", "\\`\\*.TXT\\'"},
      {"^OLD\\|NEW$", "\\`OLD\\|NEW\\'"},
      {"^[0-9]+*$", "\\`[0-9]*\\'"},
      {"^[A-C-E]$", "\\`[A-CE-]\\'"},
      {"^[-^]$", "\\`[_^-]\\'"},
      {"^A_B$", "\\`A/B\\'"},
      {"^[Z-A]$", "\\`_\\'"},
      {"^A\\<*B$", "\\`AB\\'"},
      {"^\\(A\\)\\|\\1$", "\\`\\(A\\)\\|_\\'"},
      {"^^$$", "\\`\\^\\$\\'"},
      {"^\\S\\{$", "\\`S{\\'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pszFull);
    std::string strGlibc, strError;
    ASSERT_TRUE(RegexTranslate(c.pszFull, strGlibc, strError)) << strError;
    EXPECT_EQ(c.pszGlibc, strGlibc);
  }
}

// Every bracket list of the program's syntax against glibc's reading of its
// translation, byte by byte, over random sets.
TEST(RegexTranslate, BracketListsAgreeByteForByte) {
  std::mt19937 rng(12345);
  for (int iRound = 0; iRound < 400; ++iRound) {
    std::bitset<256> set;
    const int iDensity = iRound % 8;  // from sparse to nearly full
    for (unsigned b = 1; b < 256; ++b) {
      if (b == '/' || (b >= 'a' && b <= 'z')) continue;  // in no upper-case subject
      if (static_cast<int>(rng() % 8) < iDensity) set.set(b);
    }
    set.set('A');  // so that "^" never comes first
    // Written as single members: "]" first, "-" last.
    std::string strList = "^[";
    if (set.test(']')) strList += ']';
    for (unsigned b = 1; b < 256; ++b) {
      if (set.test(b) && b != ']' && b != '-') strList += static_cast<char>(b);
    }
    if (set.test('-')) strList += '-';
    strList += "]$";
    SCOPED_TRACE("round " + std::to_string(iRound));

    std::string strGlibc, strError;
    ASSERT_TRUE(RegexTranslate(strList, strGlibc, strError)) << strError;
    REGEX re{};
    re_syntax_options = 0;
    const char* pszError = re_compile_pattern(strGlibc.data(), strGlibc.size(), &re);
    ASSERT_EQ(nullptr, pszError) << pszError << " for " << strGlibc;
    for (unsigned b = 1; b < 256; ++b) {
      if (b == '/' || (b >= 'a' && b <= 'z')) continue;
      const char szName[2] = {static_cast<char>(b), 0};
      std::string strSubject;
      RegexSubjectOf(szName, strSubject);
      const bool fMatch = re_match(&re, strSubject.data(), 1, 0, nullptr) >= 0;
      EXPECT_EQ(set.test(b), fMatch) << "byte " << b << " list " << strGlibc;
    }
    regfree(&re);
  }
}

TEST(RegexMatch, SubjectFormUpperCasesAndMovesUnderscore) {
  std::string strSubject = "left over from a longer name";
  RegexSubjectOf("my_file.txt", strSubject);
  EXPECT_EQ("MY/FILE.TXT", strSubject);
}

}  // namespace

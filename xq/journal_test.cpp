/*
 * Checks the journal's text form without a file: records made from built results are joined to the
 * header, parsed back and compared by sequence number and key. Result makes the base result, which
 * a test can alter for a timeout, a signal or a failed start. Other tests feed hand-written text
 * to JournalEscape and JournalParse, some of which must be refused with a given reason.
 */
#include "xq/journal.h"

#include <string>

#include <gtest/gtest.h>

namespace {

// The 1.23456 seconds show the rounding to 1.235. The start field depends on the local time zone,
// so a test should not compare it.
CommandResult Result(uint64_t ulSeq, const std::string& strItem, const std::string& strLine,
                     long lStatus) {
  CommandResult result;
  result.ulSeq = ulSeq;
  result.strItem = strItem;
  result.strLine = strLine;
  result.lStatus = lStatus;
  result.tsStart.tv_sec = 1797000000;
  result.dSeconds = 1.23456;
  return result;
}

// Every record, whatever its file and command hold, reads back as one line
// with seven fields; and the key a record gives is the key of its command.
TEST(Journal, ARecordIsOneLineThatReadsBackAsTheSameCommand) {
  struct Case {
    std::string strItem, strLine;
  };
  const Case aCases[] = {
      {"/tmp/a.c", "gzip a.c"},
      {"/tmp/tab\there", "echo 'tab\there'"},
      {"/tmp/new\nline", "echo 'new\nline'"},
      {"/tmp/back\\t", "echo 'back\\t'"},  // a backslash before a t is no tab
      {"/tmp/\\\n\t\\", "x\\\\\n"},
      {"", ""},
  };
  for (const Case& c : aCases) {
    SCOPED_TRACE(c.strItem);
    // Status 0 is needed, since records with another status leave no key in setDone.
    const std::string strRecord = JournalRecord(Result(7, c.strItem, c.strLine, 0));
    ASSERT_EQ('\n', strRecord.back());
    // The first line end is also the last character, so a raw one from the file or command would
    // fail here.
    EXPECT_EQ(strRecord.size() - 1, strRecord.find('\n'));
    std::string strText = std::string(JournalHeader()) + strRecord;
    JournalContents contents;
    std::string strWhy;
    ASSERT_TRUE(JournalParse(strText, &contents, &strWhy)) << strWhy << strRecord;
    EXPECT_EQ(7u, contents.ulLastSeq);
    EXPECT_EQ(1u, contents.setDone.count(JournalKey(c.strItem, c.strLine)));
    // Another command on the same file, or the same on another file, differs.
    EXPECT_EQ(0u, contents.setDone.count(JournalKey(c.strItem, c.strLine + " ")));
    EXPECT_EQ(0u, contents.setDone.count(JournalKey(c.strItem + "x", c.strLine)));
  }
}

// A backslash followed by a line end, two characters, becomes four: two backslashes, then a
// backslash and n. A carriage return stays raw. Without escaping, the two keys at the end would be
// the same text: a, b and c with tabs between.
TEST(Journal, EscapingKeepsTabsLineEndsAndBackslashesApart) {
  struct Case {
    std::string strIn, strOut;
  };
  const Case aCases[] = {
      {"plain", "plain"}, {"a\tb", "a\\tb"},  {"a\nb", "a\\nb"},
      {"a\\b", "a\\\\b"}, {"\\t", "\\\\t"},   {"\\\n", "\\\\\\n"},
      {"\r", "\r"},
  };
  for (const Case& c : aCases) EXPECT_EQ(c.strOut, JournalEscape(c.strIn)) << c.strIn;
  // The key's tab between file and line cannot come from either of them.
  EXPECT_NE(JournalKey("a\tb", "c"), JournalKey("a", "b\tc"));
}

TEST(Journal, TheFieldsOfARecordSayHowTheCommandEnded) {
  struct Case {
    CommandResult result;
    std::string strFields;  // seconds, status, signal
  };
  CommandResult timedOut = Result(1, "/f", "sleep 9", 143);
  timedOut.fTimedOut = true;
  timedOut.iSignal = 15;
  CommandResult killed = Result(1, "/f", "x", 137);
  killed.iSignal = 9;
  CommandResult notStarted = Result(1, "/f", "x", -1);
  // A code other than 0 here gives "nostart"; the -1 is not written, and would not read back, as
  // it is not all digits.
  notStarted.rcStart = 2;
  const Case aCases[] = {
      {Result(1, "/f", "x", 0), "1.235\t0\t0"},
      {Result(1, "/f", "x", 2), "1.235\t2\t0"},
      {killed, "1.235\t137\t9"},
      {timedOut, "1.235\ttimeout\t15"},
      {notStarted, "1.235\tnostart\t0"},
  };
  for (const Case& c : aCases) {
    const std::string strRecord = JournalRecord(c.result);
    SCOPED_TRACE(strRecord);
    EXPECT_NE(std::string::npos, strRecord.find("\t" + c.strFields + "\t/f\t"));
    JournalContents contents;
    std::string strWhy;
    ASSERT_TRUE(JournalParse(std::string(JournalHeader()) + strRecord, &contents, &strWhy))
        << strWhy;
    // Only a command that worked counts as done.
    EXPECT_EQ(c.strFields == "1.235\t0\t0" ? 1u : 0u, contents.setDone.size());
  }
}

TEST(Journal, TextThatIsNoJournalIsRefusedWithItsReason) {
  const std::string strHeader(JournalHeader());
  const std::string strGood = "3\t2026-12-16T20:33:37+01:00\t0.010\t0\t0\t/a\tgzip a\n";
  struct Case {
    std::string strText;
    std::string strWhy;  // empty: a journal
  };
  // Doubled good records pass, as numbers and keys may repeat. The header without its line end
  // fails as a header, because the comparison includes it. An x for the start time is accepted, so
  // those cases fail for the field they are meant to break.
  const Case aCases[] = {
      {"", ""},
      {strHeader, ""},
      {strHeader + strGood + strGood, ""},
      {"#!/bin/sh\nrm -rf /\n", "its first line is not the journal's header"},
      {strHeader.substr(0, strHeader.size() - 1), "its first line is not the journal's header"},
      {strHeader + strGood.substr(0, strGood.size() - 1), "its last line has no line end"},
      {strHeader + "3\tx\t0.010\t0\t0\t/a\n", "7 tab-separated fields"},
      {strHeader + "3\tx\t0.010\t0\t0\t/a\tb\tc\n", "7 tab-separated fields"},
      {strHeader + "\n", "7 tab-separated fields"},
      {strHeader + "x\tx\t0.010\t0\t0\t/a\tb\n", "number fields do not read"},
      {strHeader + "3\tx\t0.010\t-1\t0\t/a\tb\n", "number fields do not read"},
      {strHeader + "3\tx\t0.010\t0\t\t/a\tb\n", "number fields do not read"},
  };
  for (const Case& c : aCases) {
    SCOPED_TRACE(c.strText);
    JournalContents contents;
    std::string strWhy;
    const bool fRead = JournalParse(c.strText, &contents, &strWhy);
    EXPECT_EQ(c.strWhy.empty(), fRead);
    // An empty strWhy is found in any text, so this holds for the good cases too.
    EXPECT_NE(std::string::npos, strWhy.find(c.strWhy)) << strWhy;
  }
}

TEST(Journal, TheLastSequenceNumberIsTheHighestRecorded) {
  // The highest number stands in the middle, so neither the first nor the last record would give
  // 12. Only /b has status 0.
  const std::string strText = std::string(JournalHeader()) +
                              "9\tt\t0.010\t1\t0\t/a\tx\n"
                              "12\tt\t0.010\t0\t0\t/b\tx\n"
                              "10\tt\t0.010\ttimeout\t15\t/c\tx\n";
  JournalContents contents;
  std::string strWhy;
  ASSERT_TRUE(JournalParse(strText, &contents, &strWhy)) << strWhy;
  EXPECT_EQ(12u, contents.ulLastSeq);
  EXPECT_EQ(1u, contents.setDone.size());
  EXPECT_EQ(1u, contents.setDone.count(JournalKey("/b", "x")));
}

}  // namespace

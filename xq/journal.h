// The journal of a run ("J=FILE", "R=FILE"): one line per command as it
// ends, so that `tail -f` follows the run and a later run can resume it.
//
// The file is text, one record a line, fields separated by tabs, after a
// header line that names them (written only when the file is new or empty):
//
//   seq  start  seconds  status  signal  file  command
//
// seq is the order in which the command started, counted on from the
// journal's last record; start the local time it started (ISO 8601 with
// seconds and the offset from UTC); seconds how long it ran, with three
// decimals; status its exit status (128 plus the signal's number when it
// died of one), "timeout" when it was stopped for running past "t=", or
// "nostart" when it could not be started; signal the number of the signal
// that ended it, 0 when none; file the file with its whole path (the input
// line in standard-input mode); command the line as it ran. In the text
// fields a tab is written "\t", a line end "\n" and a backslash "\\", so a
// record is always one line.
//
// Each record is written by one write(2) to a descriptor opened for
// appending: a record is whole or absent, even when xq is killed. Life:
// Journal::Open once before the first command; Write per command.
#ifndef XQ_JOURNAL_H
#define XQ_JOURNAL_H

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_set>

#include "xq/result.h"
#include "xq/settings.h"

// The header line, its line end included.
std::string_view JournalHeader();

// sv with tab, line end and backslash escaped.
std::string JournalEscape(std::string_view sv);

// The record of one ended command, its line end included.
std::string JournalRecord(const CommandResult& result);

// What identifies a command between runs: its file and its line, each as
// the journal writes it.
std::string JournalKey(std::string_view svItem, std::string_view svLine);

// What a journal's text holds for a resumed run.
struct JournalContents {
  // The journal's text, which the keys below point into.
  std::string strText;
  // The keys (JournalKey) of the commands it records with status 0.
  std::unordered_set<std::string_view> setDone;
  // The highest sequence number it records, 0 for none.
  uint64_t ulLastSeq = 0;
};

// Reads a journal's whole text: empty text is an empty journal. FALSE, with
// the reason in *pstrWhy, for a text that is not such a journal (another
// header, a record without its seven fields, a number that does not read,
// a last line without its line end). The text moves into *pContents.
bool JournalParse(std::string strText, JournalContents* pContents, std::string* pstrWhy);

// The run's journal, made by the driver; without "J=" or "R=" it records
// nothing and holds no command as done.
class Journal {
 public:
  Journal() = default;
  ~Journal();
  Journal(const Journal&) = delete;
  Journal& operator=(const Journal&) = delete;

  // Opens the journal the settings name ("J=", "R="), creating it, and
  // reads what it holds; writes the header into a new or empty one. Returns
  // why the run cannot go on (not a journal, cannot be opened or read), or
  // empty. Without a journal it does nothing.
  std::string Open(const RunSettings& settings);

  // The sequence number of the next command that starts, counted on from
  // the journal's last record.
  uint64_t NextSeq() { return ++ulSeq_; }

  // TRUE when the run resumes ("R=") and its journal records any command as
  // having worked: only then is a command's line worth making for
  // RecordsDone.
  bool SkipsDone() const { return fResume_ && !contents_.setDone.empty(); }
  // TRUE when the run resumes ("R=") and its journal records this command
  // (file and line) as having worked.
  bool RecordsDone(std::string_view svItem, std::string_view svLine) const;

  // TRUE when the run keeps a journal: only then is a command's line worth
  // keeping in its result.
  bool Records() const { return fd_ >= 0; }
  // Appends the record of an ended command, if the run keeps a journal. A
  // write that fails ends the run with the system's code, its partial record
  // removed.
  void Write(const CommandResult& result);

  // TRUE for the journal's own file (dev and inode), which the walk must not
  // work: a command could remove or rewrite it while it is being written.
  // pszName is the entry's name, compared first so that only an entry of the
  // journal's name costs a look.
  bool IsOwnName(const char* pszName) const { return fd_ >= 0 && strName_ == pszName; }
  bool IsOwnFile(dev_t dev, ino_t ino) const { return fd_ >= 0 && dev == dev_ && ino == ino_; }

 private:
  int fd_ = -1;
  std::string strName_;  // the last part of its path, for the walk's test
  dev_t dev_ = 0;
  ino_t ino_ = 0;
  bool fResume_ = false;
  JournalContents contents_;  // what it held when the run began
  uint64_t ulSeq_ = 0;        // the last sequence number given out
};

#endif

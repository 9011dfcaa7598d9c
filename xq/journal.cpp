/*
 * Writes a run's journal and reads an earlier one back, so that numbering goes on and commands
 * that worked can be recognized. Open reads a regular file through JournalParse into contents_, or
 * writes the header when there is nothing to read; Write then appends one JournalRecord per ended
 * command. The link between runs is JournalKey: a record ends with it, ReadRecord stores that same
 * stretch of text for status 0, and RecordsDone looks it up. A change to the escaping or the field
 * order must therefore be made for writing and reading alike.
 */
#include "xq/journal.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdio>
#include <cstring>

#include "lib/cerror.h"
#include "lib/cstring.h"
#include "xq/message.h"

namespace {

// JournalParse compares this byte for byte, so a changed header makes existing journals
// unreadable; its columns must match the field indexes below and JournalRecord.
constexpr std::string_view kHeader = "seq\tstart\tseconds\tstatus\tsignal\tfile\tcommand\n";
constexpr size_t kFields = 7;
constexpr size_t kFieldStatus = 3;
constexpr size_t kFieldSignal = 4;
constexpr size_t kFieldFile = 5;

bool IsDigits(std::string_view sv) {
  return !sv.empty() && sv.find_first_not_of("0123456789") == std::string_view::npos;
}

// The local time ts with seconds and the offset from UTC: 2026-12-16T20:33:37+01:00.
std::string IsoLocalTime(const struct timespec& ts) {
  struct tm tmLocal {};
  localtime_r(&ts.tv_sec, &tmLocal);
  char sz[40];
  const size_t cch = strftime(sz, sizeof sz, "%Y-%m-%dT%H:%M:%S%z", &tmLocal);
  std::string str(sz, cch);
  // ISO 8601's extended form writes the offset as +HH:MM.
  if (str.size() >= 5) str.insert(str.size() - 2, 1, ':');
  return str;
}

// The timeout is tested first: a command stopped with status 143 is written as "timeout". Neither
// word is "0", so such a command does not count as done.
std::string StatusField(const CommandResult& result) {
  if (result.fTimedOut) return "timeout";
  if (result.rcStart != 0) return "nostart";
  return std::to_string(result.lStatus);
}

// Splits one record into its fields; FALSE unless it has exactly kFields.
bool SplitFields(std::string_view svLine, std::array<std::string_view, kFields>* paFields) {
  size_t iStart = 0;
  for (size_t iField = 0; iField < kFields; ++iField) {
    const size_t iTab = svLine.find('\t', iStart);
    const bool fLast = iField + 1 == kFields;
    // Each field but the last must end at a tab and the last must hold none, so exactly six tabs
    // pass.
    if ((iTab == std::string_view::npos) != fLast) return false;
    (*paFields)[iField] = svLine.substr(iStart, fLast ? std::string_view::npos : iTab - iStart);
    iStart = iTab + 1;
  }
  return true;
}

bool ReadRecord(std::string_view svLine, JournalContents* pContents, std::string* pstrWhy) {
  std::array<std::string_view, kFields> aFields;
  if (!SplitFields(svLine, &aFields)) {
    *pstrWhy = "a line without its 7 tab-separated fields";
    return false;
  }
  const std::string_view svStatus = aFields[kFieldStatus];
  if (!IsDigits(aFields[0]) || !IsDigits(aFields[kFieldSignal]) ||
      !(IsDigits(svStatus) || svStatus == "timeout" || svStatus == "nostart")) {
    *pstrWhy = "a line whose number fields do not read";
    return false;
  }
  uint64_t ulSeq = 0;
  std::from_chars(aFields[0].data(), aFields[0].data() + aFields[0].size(), ulSeq);
  // Records stand in the order commands ended, numbers in the order they started, so the last line
  // need not hold the highest: 9, 12, 10 gives 12.
  if (ulSeq > pContents->ulLastSeq) pContents->ulLastSeq = ulSeq;
  if (svStatus == "0") {
    // The file and the command, as written: JournalKey of the same command.
    const size_t iFile = static_cast<size_t>(aFields[kFieldFile].data() - svLine.data());
    pContents->setDone.emplace(svLine.substr(iFile));
  }
  return true;
}

// The whole content of the open file fd from its start.
APIRET ReadWhole(int fd, std::string* pstr) {
  char ach[65536];
  off_t off = 0;
  for (;;) {
    const ssize_t cb = pread(fd, ach, sizeof ach, off);
    if (cb < 0 && errno == EINTR) continue;
    if (cb < 0) return static_cast<APIRET>(errno);
    if (cb == 0) return NO_ERROR;
    pstr->append(ach, static_cast<size_t>(cb));
    off += cb;
  }
}

// One write(2) for the whole text, as O_APPEND places it. A short write
// (the disk filled midway) is cut off again, so that no torn record stays.
APIRET AppendWhole(int fd, std::string_view sv) {
  ssize_t cb = 0;
  do {
    cb = write(fd, sv.data(), sv.size());
  } while (cb < 0 && errno == EINTR);
  if (cb == static_cast<ssize_t>(sv.size())) return NO_ERROR;
  // A short write sets no errno, so a full disk is reported in its place.
  const APIRET rc = cb < 0 ? static_cast<APIRET>(errno) : ENOSPC;
  struct stat st {};
  if (cb > 0 && fstat(fd, &st) == 0) {
    // Takes the cb bytes as the file's last: 30 of 50 bytes written after 100 give a size of 130,
    // cut back to 100.
    if (ftruncate(fd, st.st_size - cb) != 0) {
      // Nothing more can be done: the run ends with rc all the same.
    }
  }
  return rc;
}

}  // namespace

std::string_view JournalHeader() { return kHeader; }

std::string JournalEscape(std::string_view sv) {
  std::string str;
  str.reserve(sv.size());
  for (char c : sv) {
    switch (c) {
      case '\t': str += "\\t"; break;
      case '\n': str += "\\n"; break;
      // Were the backslash left as it is, a real tab and the two characters \t would be written
      // alike, and two commands could share a key.
      case '\\': str += "\\\\"; break;
      default: str += c;
    }
  }
  return str;
}

std::string JournalKey(std::string_view svItem, std::string_view svLine) {
  std::string str = JournalEscape(svItem);
  str += '\t';
  str += JournalEscape(svLine);
  return str;
}

std::string JournalRecord(const CommandResult& result) {
  char szSeconds[32];
  std::snprintf(szSeconds, sizeof szSeconds, "%.3f", result.dSeconds);
  std::string str = std::to_string(result.ulSeq);
  str += '\t';
  str += IsoLocalTime(result.tsStart);
  str += '\t';
  str += szSeconds;
  str += '\t';
  str += StatusField(result);
  str += '\t';
  str += std::to_string(result.iSignal);
  str += '\t';
  str += JournalKey(result.strItem, result.strLine);
  str += '\n';
  return str;
}

bool JournalParse(std::string strText, JournalContents* pContents, std::string* pstrWhy) {
  // Moved first, since the keys are views into this text: a view taken before the move could
  // dangle, and strText must stay untouched while setDone is used.
  pContents->strText = std::move(strText);
  const std::string_view svText = pContents->strText;
  if (svText.empty()) return true;
  if (svText.substr(0, kHeader.size()) != kHeader) {
    *pstrWhy = "not a journal of xq (its first line is not the journal's header)";
    return false;
  }
  pContents->setDone.reserve(static_cast<size_t>(std::count(svText.begin(), svText.end(), '\n')));
  size_t iLine = kHeader.size();
  while (iLine < svText.size()) {
    const size_t iEnd = svText.find('\n', iLine);
    if (iEnd == std::string_view::npos) {
      *pstrWhy = "not a journal of xq (its last line has no line end)";
      return false;
    }
    if (!ReadRecord(svText.substr(iLine, iEnd - iLine), pContents, pstrWhy)) {
      *pstrWhy = "not a journal of xq (" + *pstrWhy + ")";
      return false;
    }
    iLine = iEnd + 1;
  }
  return true;
}

Journal::~Journal() {
  if (fd_ >= 0) close(fd_);
}

std::string Journal::Open(const RunSettings& settings) {
  PCSZ pszName = settings.pszJournal;
  if (pszName == nullptr) return "";
  // Read access serves to read back what the file holds, O_APPEND puts each write at the end, and
  // O_CLOEXEC keeps the descriptor out of the programs the run starts.
  const int fd = open(pszName, O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) return XqMessage(pszName, std::strerror(errno));
  // Kept before the checks that follow, so that the destructor closes it also when one of them
  // fails.
  fd_ = fd;
  struct stat st {};
  if (fstat(fd, &st) != 0) return XqMessage(pszName, std::strerror(errno));
  dev_ = st.st_dev;
  ino_ = st.st_ino;
  const char* pszSlash = std::strrchr(pszName, '/');
  strName_ = pszSlash != nullptr ? pszSlash + 1 : pszName;
  fResume_ = settings.fResume;
  // A terminal or a pipe is only written to: there is nothing to read back.
  if (S_ISREG(st.st_mode)) {
    std::string strText;
    strText.reserve(static_cast<size_t>(st.st_size));
    if (APIRET rc = ReadWhole(fd, &strText))
      return XqMessage(pszName, std::strerror(static_cast<int>(rc)));
    std::string strWhy;
    if (!JournalParse(std::move(strText), &contents_, &strWhy)) return XqMessage(pszName, strWhy);
    // Parsed text that is not empty begins with the header already. The numbers go on from the
    // highest, 12 to 13, also when the run does not resume.
    if (!contents_.strText.empty()) {
      ulSeq_ = contents_.ulLastSeq;
      return "";
    }
  }
  if (APIRET rc = AppendWhole(fd, kHeader))
    return XqMessage(pszName, std::strerror(static_cast<int>(rc)));
  return "";
}

bool Journal::RecordsDone(std::string_view svItem, std::string_view svLine) const {
  if (!SkipsDone()) return false;
  // The key is built just for this lookup; the set compares text, not addresses.
  return contents_.setDone.count(JournalKey(svItem, svLine)) != 0;
}

void Journal::Write(const CommandResult& result) {
  if (fd_ < 0) return;
  const APIRET rc = AppendWhole(fd_, JournalRecord(result));
  ExitIfError(rc, "Writing The Journal", StrShowable(strName_).c_str());
}

#include "xq/progress.h"

#include <signal.h>
#include <sys/ioctl.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <optional>
#include <streambuf>
#include <string>
#include <string_view>

#include "lib/cerror.h"
#include "platform/console.h"
#include "platform/process.h"

namespace {

// At most ten redraws a second: the line is for the eye, and each redraw
// is a write to the terminal.
constexpr long long kRedrawMs = 100;
constexpr size_t kBarWidth = 10;
// Back to the line's start, and everything to its end cleared.
constexpr std::string_view kErase = "\r\033[K";

void ProgressEraseFirst();

// Standard error's stream while the line is up: whatever the run reports
// there (a directory it could not read, input lines skipped) erases the
// line first, wherever it is written from.
class EraseFirstBuffer : public std::streambuf {
 public:
  explicit EraseFirstBuffer(std::streambuf* pNext) : pNext_(pNext) {}
  std::streambuf* Next() const { return pNext_; }

 protected:
  int overflow(int ch) override {
    ProgressEraseFirst();
    return ch == traits_type::eof() ? traits_type::not_eof(ch) : pNext_->sputc(static_cast<char>(ch));
  }
  std::streamsize xsputn(const char* pch, std::streamsize n) override {
    ProgressEraseFirst();
    return pNext_->sputn(pch, n);
  }
  int sync() override { return pNext_->pubsync(); }

 private:
  std::streambuf* pNext_;
};

struct Progress {
  Progress(const RunTotals& t, uint64_t ul, long long llNow)
      : totals(t), ulTotal(ul), llBeginMs(llNow), llDrawnMs(llNow) {}
  const RunTotals& totals;
  uint64_t ulTotal;
  uint64_t ulStarted = 0;      // command lines
  uint64_t ulLinesDone = 0;
  uint64_t ulDone = 0;         // files
  uint64_t ulNextWeight = 1;   // the files of the next line to start
  uint64_t ulWeight = 1;       // of the line last started
  long long llBeginMs;
  long long llDrawnMs;
  // The line as last drawn: put back as it was when it had to make way for
  // output sooner than a redraw is due.
  std::string strShown;
  EraseFirstBuffer bufErr{std::cerr.rdbuf()};
};

// The run's line, from ProgressBegin to ProgressEnd.
std::optional<Progress> g_progress;
// The line is on the screen; read by the clean-up, maybe in a signal handler.
volatile sig_atomic_t g_fShown = 0;

long long NowMs() {
  struct timespec ts {};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<long long>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

// Async-signal-safe: a write(2) of text that is there already.
void WriteToTerminal(std::string_view sv) {
  while (!sv.empty()) {
    const ssize_t n = write(STDERR_FILENO, sv.data(), sv.size());
    if (n <= 0) return;  // a terminal that refuses: the line is only for the eye
    sv.remove_prefix(static_cast<size_t>(n));
  }
}

void EraseNow() {
  if (!g_fShown) return;
  WriteToTerminal(kErase);
  g_fShown = 0;
}

unsigned TerminalColumns() {
  struct winsize ws {};
  if (ioctl(STDERR_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0) return ws.ws_col;
  return 80;
}

// "0:07", "12:34", "1:02:03".
std::string Duration(double dSeconds) {
  const long long ll = dSeconds < 0 ? 0 : static_cast<long long>(dSeconds);
  char sz[32];
  if (ll >= 3600) {
    std::snprintf(sz, sizeof sz, "%lld:%02lld:%02lld", ll / 3600, ll / 60 % 60, ll % 60);
  } else {
    std::snprintf(sz, sizeof sz, "%lld:%02lld", ll / 60, ll % 60);
  }
  return sz;
}

void Show(const std::string& strText) {
  // What xq wrote to standard error before comes out before the line.
  ProcFlushOutput();
  std::string strLine(kErase);
  strLine += strText;
  WriteToTerminal(strLine);
  g_fShown = 1;
}

void Redraw(Progress& p, long long llNow) {
  p.llDrawnMs = llNow;
  p.strShown =
      ProgressText(p.ulDone, p.ulTotal, p.totals.ulFailedCommands, p.ulStarted - p.ulLinesDone,
                   static_cast<double>(llNow - p.llBeginMs) / 1000.0, TerminalColumns());
  Show(p.strShown);
}

}  // namespace

std::string ProgressText(uint64_t ulDone, uint64_t ulTotal, uint64_t ulFailed, uint64_t ulRunning,
                         double dSeconds, unsigned cColumns) {
  const double dRate = dSeconds > 0 ? static_cast<double>(ulDone) / dSeconds : 0;
  char szRate[32];
  std::snprintf(szRate, sizeof szRate, "%.1f/s", dRate);
  std::string str = "xq: " + std::to_string(ulDone);
  if (ulTotal != 0) {
    const uint64_t ulShown = ulDone < ulTotal ? ulDone : ulTotal;
    const size_t cFull = static_cast<size_t>(ulShown * kBarWidth / ulTotal);
    str += "/" + std::to_string(ulTotal) + " [" + std::string(cFull, '#') +
           std::string(kBarWidth - cFull, '-') + "] " + std::to_string(ulShown * 100 / ulTotal) +
           "%";
  } else {
    str += " done";
  }
  str += ", " + std::to_string(ulFailed) + " failed, " + std::to_string(ulRunning) + " running, " +
         szRate + ", " + Duration(dSeconds) + " elapsed";
  if (ulTotal != 0) {
    const uint64_t ulLeft = ulDone < ulTotal ? ulTotal - ulDone : 0;
    str += ", ";
    str += dRate > 0 ? Duration(static_cast<double>(ulLeft) / dRate) + " left" : "?:?? left";
  }
  // Never as wide as the terminal: a line that wraps cannot be erased.
  if (cColumns > 0 && str.size() >= cColumns) str.resize(cColumns - 1);
  return str;
}

bool ProgressWanted(const RunSettings& settings) {
  return settings.fProgress && ConIsTerminal(STDERR_FILENO);
}

void ProgressBegin(const RunTotals& totals, uint64_t ulTotal) {
  g_progress.emplace(totals, ulTotal, NowMs());
  std::cerr.rdbuf(&g_progress->bufErr);
  ErrRegisterCleanup(ProgressEraseInHandler);
}

void ProgressLineWeighs(uint64_t cItems) {
  if (g_progress) g_progress->ulNextWeight = cItems;
}

void ProgressLineStarts(bool fErase) {
  if (!g_progress) return;
  Progress& p = *g_progress;
  ++p.ulStarted;
  p.ulWeight = p.ulNextWeight;
  p.ulNextWeight = 1;
  if (fErase) ProgressErase();
}

uint64_t ProgressLineWeight() { return g_progress ? g_progress->ulWeight : 1; }

void ProgressLineEnds(uint64_t cDone) {
  if (!g_progress) return;
  Progress& p = *g_progress;
  if (cDone != 0) {
    ++p.ulLinesDone;
    p.ulDone += cDone;
  }
  const long long llNow = NowMs();
  if (llNow - p.llDrawnMs >= kRedrawMs) {
    Redraw(p, llNow);
  } else if (!g_fShown && !p.strShown.empty()) {
    Show(p.strShown);
  }
}

void ProgressTotalKnown(uint64_t ulTotal) {
  if (g_progress && g_progress->ulTotal == 0) g_progress->ulTotal = ulTotal;
}

void ProgressErase() {
  if (!g_progress || !g_fShown) return;
  ProcFlushOutput();
  EraseNow();
}

void ProgressEraseInHandler() { EraseNow(); }

void ProgressEnd() {
  ProgressErase();
  if (!g_progress) return;
  std::cerr.rdbuf(g_progress->bufErr.Next());
  g_progress.reset();
}

namespace {

void ProgressEraseFirst() {
  if (!g_fShown) return;
  // The stream's own writes are done by now: only C stdio may hold some.
  std::fflush(stderr);
  EraseNow();
}

}  // namespace

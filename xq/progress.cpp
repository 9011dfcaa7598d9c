#include "xq/progress.h"

#include <signal.h>
#include <sys/ioctl.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <iostream>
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

}  // namespace

struct ProgressLine::State {
  State(const RunTotals& t, uint64_t ul, long long llNow)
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

  void Redraw(long long llNow);
};

namespace {

// The line is on the screen. Process-wide, not the line's own: the clean-up
// reads it, maybe in a signal handler, and so does standard error's buffer.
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

void ProgressLine::State::Redraw(long long llNow) {
  llDrawnMs = llNow;
  strShown = ProgressText(ulDone, ulTotal, totals.ulFailedCommands, ulStarted - ulLinesDone,
                          static_cast<double>(llNow - llBeginMs) / 1000.0, TerminalColumns());
  Show(strShown);
}

ProgressLine::ProgressLine() = default;

ProgressLine::~ProgressLine() { End(); }

void ProgressLine::Begin(const RunTotals& totals, uint64_t ulTotal) {
  pState_ = std::make_unique<State>(totals, ulTotal, NowMs());
  std::cerr.rdbuf(&pState_->bufErr);
  ErrRegisterCleanup(ProgressEraseInHandler);
}

void ProgressLine::LineWeighs(uint64_t cItems) {
  if (pState_) pState_->ulNextWeight = cItems;
}

void ProgressLine::LineStarts(bool fErase) {
  if (!pState_) return;
  State& p = *pState_;
  ++p.ulStarted;
  p.ulWeight = p.ulNextWeight;
  p.ulNextWeight = 1;
  if (fErase) Erase();
}

uint64_t ProgressLine::LineWeight() const { return pState_ ? pState_->ulWeight : 1; }

void ProgressLine::LineEnds(uint64_t cDone) {
  if (!pState_) return;
  State& p = *pState_;
  if (cDone != 0) {
    ++p.ulLinesDone;
    p.ulDone += cDone;
  }
  const long long llNow = NowMs();
  if (llNow - p.llDrawnMs >= kRedrawMs) {
    p.Redraw(llNow);
  } else if (!g_fShown && !p.strShown.empty()) {
    Show(p.strShown);
  }
}

void ProgressLine::TotalKnown(uint64_t ulTotal) {
  if (pState_ && pState_->ulTotal == 0) pState_->ulTotal = ulTotal;
}

void ProgressLine::Erase() {
  if (!pState_ || !g_fShown) return;
  ProcFlushOutput();
  EraseNow();
}

void ProgressLine::End() {
  Erase();
  if (!pState_) return;
  std::cerr.rdbuf(pState_->bufErr.Next());
  pState_.reset();
}

void ProgressEraseInHandler() { EraseNow(); }

namespace {

void ProgressEraseFirst() {
  if (!g_fShown) return;
  // The stream's own writes are done by now: only C stdio may hold some.
  std::fflush(stderr);
  EraseNow();
}

}  // namespace

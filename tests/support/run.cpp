/*
 * Starts the program under test as a child, collects its output and status, and provides the
 * fixtures around such runs. RunXq builds the argument and environment arrays, spawns the child on
 * pipes, feeds its input from a thread while DrainPipes reads both outputs, and then reaps it.
 * InTree, InTreeWithOwnTmp and Unprivileged just prepare the options for it. The scoped types save
 * a piece of process or thread state when constructed and put it back when destroyed, so nested
 * ones unwind in reverse order. The text helpers split captured output at its summary line.
 */
#include "tests/support/run.h"

#include "platform/os2.h"

#include <csignal>
#include <dirent.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <poll.h>
#include <sstream>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace xqtest {

namespace fs = std::filesystem;

TempTree::TempTree() {
  std::string tmpl = (fs::temp_directory_path() / "xqtest-XXXXXX").string();
  if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
  // Resolves symbolic links in the temporary path, so that it matches what a program started there
  // gets from getcwd.
  root_ = fs::canonical(tmpl).string();
}

TempTree::~TempTree() {
  std::error_code ec;
  // Tests may leave directories without permissions behind.
  for (auto it = fs::recursive_directory_iterator(root_, fs::directory_options::skip_permission_denied, ec);
       !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    // The owner's bits are added when a directory is visited, before the increment descends into
    // it. Links are left out because permissions follows them and could change a directory outside
    // the tree.
    if (it->is_directory(ec) && !it->is_symlink(ec)) fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
  }
  fs::remove_all(root_, ec);
}

void TempTree::Add(const std::vector<std::string>& paths, const std::string& content) {
  for (const auto& rel : paths) {
    // "d/" makes the directory d, while "a/b" makes the directory a and the file b with the
    // content.
    if (!rel.empty() && rel.back() == '/') {
      fs::create_directories(Path(rel));
    } else {
      Write(rel, content);
    }
  }
}

void TempTree::Write(const std::string& rel, const std::string& content) {
  fs::path p = Path(rel);
  fs::create_directories(p.parent_path());
  std::ofstream f(p, std::ios::binary | std::ios::trunc);
  f << content;
}

void TempTree::WriteExecutable(const std::string& rel, const std::string& content) {
  WriteWithMode(rel, content, 0755);
}

void TempTree::WriteWithMode(const std::string& rel, const std::string& content, mode_t mode) {
  Write(rel, content);
  // A separate chmod sets the exact mode; one given at creation would be cut by the umask.
  if (chmod(Path(rel).c_str(), mode) != 0) throw std::runtime_error("chmod failed: " + rel);
}

// A file that cannot be opened reads as an empty string.
std::string TempTree::Read(const std::string& rel) const {
  std::ifstream f(Path(rel), std::ios::binary);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

bool TempTree::Exists(const std::string& rel) const {
  struct stat st;
  // lstat does not follow links, so a dangling symbolic link exists too.
  return lstat(Path(rel).c_str(), &st) == 0;
}

RunOptions InTree(const TempTree& t, const std::string& rel) {
  RunOptions o;
  o.cwd = rel.empty() ? t.Root() : t.Path(rel);
  o.closeStdin = true;
  return o;
}

RunOptions InTreeWithOwnTmp(const TempTree& t, const std::string& rel) {
  RunOptions o = InTree(t, rel);
  // Both lists are replaced whole, so a caller appends its own entries after this call.
  o.env = {"TMPDIR=" + t.Path("tmp"), "PATH=/usr/local/bin:/usr/bin:/bin"};
  o.unset = {"TEMP", "TMP", "ERROR_OUTPUT"};
  return o;
}

namespace {

// The capability sets of this thread, as capget(2) gives them (two words
// each in version 3).
struct Capabilities {
  struct __user_cap_header_struct header {
    _LINUX_CAPABILITY_VERSION_3, 0
  };
  struct __user_cap_data_struct data[2] {};
  bool Get() { return syscall(SYS_capget, &header, data) == 0; }
  bool Set() { return syscall(SYS_capset, &header, data) == 0; }
};

// The two capabilities are numbers 1 and 2, which gives the mask 2 | 4 = 6. Both lie below 32 and
// so in the first data word.
constexpr unsigned kDacBits = (1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH);

}  // namespace

ScopedWithoutDacOverride::ScopedWithoutDacOverride() {
  Capabilities caps;
  if (!caps.Get()) return;
  effective_[0] = caps.data[0].effective;
  effective_[1] = caps.data[1].effective;
  // Nothing to take away, as for an ordinary user: the condition already holds, and changed_ stays
  // false so that the destructor restores nothing.
  if ((caps.data[0].effective & kDacBits) == 0) {
    dropped_ = true;
    return;
  }
  caps.data[0].effective &= ~kDacBits;
  changed_ = caps.Set();
  dropped_ = changed_;
}

ScopedWithoutDacOverride::~ScopedWithoutDacOverride() {
  if (!changed_) return;
  Capabilities caps;
  // Reads the sets afresh, so that the permitted and inheritable words go back as they are now and
  // just the effective ones are replaced.
  if (!caps.Get()) return;
  caps.data[0].effective = effective_[0];
  caps.data[1].effective = effective_[1];
  caps.Set();
}

RunOptions Unprivileged(RunOptions o) {
  if (geteuid() == 0) o.wrapper = {"/usr/bin/setpriv", "--bounding-set=-dac_override,-dac_read_search"};
  return o;
}

// struct tm counts years from 1900 and months from 0: 2 January 1970 becomes 70, 0, 2 and yields
// 86400. timegm ignores the local time zone.
time_t UtcTime(int year, int month, int day, int hour, int minute, int second) {
  struct tm tmTime {};
  tmTime.tm_year = year - 1900;
  tmTime.tm_mon = month - 1;
  tmTime.tm_mday = day;
  tmTime.tm_hour = hour;
  tmTime.tm_min = minute;
  tmTime.tm_sec = second;
  return timegm(&tmTime);
}

std::vector<std::string> Entries(const std::string& dir) {
  std::vector<std::string> v;
  DIR* pdir = opendir(dir.c_str());
  // A directory that cannot be opened gives the same empty list as an empty one.
  if (pdir == nullptr) return v;
  while (struct dirent* pent = readdir(pdir)) {
    std::string name = pent->d_name;
    if (name != "." && name != "..") v.push_back(name);
  }
  closedir(pdir);
  return v;
}

ScopedEnv::ScopedEnv(const char* name, const char* value) : name_(name) {
  // The old value is copied before setenv can invalidate getenv's pointer. hadOld_ tells a
  // variable that was set but empty from one that was not set.
  if (const char* old = getenv(name)) {
    old_ = old;
    hadOld_ = true;
  }
  if (value)
    setenv(name, value, 1);
  else
    unsetenv(name);
}

ScopedEnv::~ScopedEnv() {
  if (hadOld_)
    setenv(name_.c_str(), old_.c_str(), 1);
  else
    unsetenv(name_.c_str());
}

ScopedLimit::ScopedLimit(int resource, rlim_t limit) : resource_(resource) {
  getrlimit(resource_, &old_);
  struct rlimit rl = old_;
  // The hard limit stays as it was, which lets the destructor raise the soft limit again without
  // privilege.
  rl.rlim_cur = limit;
  setrlimit(resource_, &rl);
}

ScopedLimit::~ScopedLimit() { setrlimit(resource_, &old_); }

ScopedCurrentDir::ScopedCurrentDir(const std::string& dir) {
  // With a null buffer getcwd allocates the result itself, so it has to be freed here.
  if (char* old = getcwd(nullptr, 0)) {
    old_ = old;
    free(old);
  }
  entered_ = DosSetCurrentDir(dir.c_str()) == NO_ERROR;
}

ScopedCurrentDir::~ScopedCurrentDir() { (void)DosSetCurrentDir(old_.c_str()); }

std::string XqBinary() {
  const char* p = getenv("XQ_BINARY");
  // An empty variable counts as unset. The fallback is made absolute because the child changes its
  // directory before the program is looked up.
  if (p && *p) return p;
  return fs::absolute("build/xq").string();
}

// Inherited entries come first, less those named in either list, then the added ones; a name in
// both lists is therefore set. Whole names are compared, so "TMP" leaves "TMPDIR" alone.
static std::vector<std::string> BuildEnvironment(const RunOptions& opts) {
  std::vector<std::string> env;
  auto overridden = [&](const std::string& entry) {
    std::string name = entry.substr(0, entry.find('='));
    for (const auto& u : opts.unset)
      if (u == name) return true;
    for (const auto& e : opts.env)
      if (e.substr(0, e.find('=')) == name) return true;
    return false;
  };
  for (char** e = environ; *e; ++e)
    if (!overridden(*e)) env.emplace_back(*e);
  for (const auto& e : opts.env) env.push_back(e);
  return env;
}

// Reads both pipes to their ends without deadlocking on a full pipe; sends
// the signal of the options to pid once their file exists.
static void DrainPipes(int outFd, int errFd, std::string& out, std::string& err, pid_t pid,
                       const RunOptions& opts) {
  pollfd fds[2] = {{outFd, POLLIN, 0}, {errFd, POLLIN, 0}};
  int open = 2;
  char buf[65536];
  bool signalPending = opts.signal != 0;
  while (open > 0) {
    if (signalPending && access(opts.signalWhen.c_str(), F_OK) == 0) {
      kill(pid, opts.signal);
      signalPending = false;
    }
    // While the signal is pending, poll wakes every 10 ms to look for the file; afterwards it
    // sleeps until a pipe has something.
    if (poll(fds, 2, signalPending ? 10 : -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      ssize_t n = read(fds[i].fd, buf, sizeof buf);
      if (n > 0) {
        (i == 0 ? out : err).append(buf, static_cast<size_t>(n));
      } else if (n == 0 || errno != EINTR) {
        close(fds[i].fd);
        // poll skips a negative descriptor, so the finished pipe keeps its slot and the indexes
        // still tell output from error.
        fds[i].fd = -1;
        --open;
      }
    }
  }
}

RunResult RunXq(const std::vector<std::string>& args, const RunOptions& opts) {
  // Done once per process. With SIGPIPE ignored, writing to a child that no longer reads fails
  // with EPIPE instead of killing the tests.
  static const bool ignoredPipe = [] {
    signal(SIGPIPE, SIG_IGN);
    return true;
  }();
  (void)ignoredPipe;
  const std::string xq = opts.binary.empty() ? XqBinary() : opts.binary;
  std::string bin = opts.wrapper.empty() ? xq : opts.wrapper.front();
  // With the wrapper {"/w", "-a"} and the argument "x", the child gets "/w", "-a", the xq path,
  // "x", and /w is what is started. The pointers in argv refer into argStore, which must not
  // change before the spawn.
  std::vector<std::string> argStore = opts.wrapper;
  argStore.push_back(xq);
  argStore.insert(argStore.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& a : argStore) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<std::string> envStore = BuildEnvironment(opts);
  std::vector<char*> envp;
  for (auto& e : envStore) envp.push_back(e.data());
  envp.push_back(nullptr);

  int inPipe[2], outPipe[2], errPipe[2];
  // O_CLOEXEC leaves the child just its duplicates on 0 to 2. If it inherited the write end of its
  // own input, it would never see the end of that input.
  if (pipe2(inPipe, O_CLOEXEC) || pipe2(outPipe, O_CLOEXEC) || pipe2(errPipe, O_CLOEXEC))
    throw std::runtime_error("pipe failed");

  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  if (opts.closeStdin) {
    posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
  } else {
    posix_spawn_file_actions_adddup2(&fa, inPipe[0], 0);
  }
  posix_spawn_file_actions_adddup2(&fa, outPipe[1], 1);
  posix_spawn_file_actions_adddup2(&fa, errPipe[1], 2);
  if (!opts.cwd.empty()) posix_spawn_file_actions_addchdir_np(&fa, opts.cwd.c_str());
  // A new session: the child has no controlling terminal, as under CI.
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  // The test process ignores SIGPIPE (a child may stop reading its input);
  // the child must start with every signal at its default.
  sigset_t defaults;
  sigfillset(&defaults);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

  pid_t pid;
  // The error comes back as the return value, not in errno.
  int rc = posix_spawn(&pid, bin.c_str(), &fa, &attr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&fa);
  posix_spawnattr_destroy(&attr);
  // The parent gives up the child's ends; if it kept the write ends, DrainPipes would never see
  // the outputs close.
  close(inPipe[0]);
  close(outPipe[1]);
  close(errPipe[1]);
  if (rc != 0) throw std::runtime_error(std::string("cannot start ") + bin + ": " + strerror(rc));

  // Feed the input from a thread while the pipes are drained, so a large
  // input and a large output cannot block each other.
  std::thread writer([fd = inPipe[1], &input = opts.input] {
    size_t off = 0;
    while (off < input.size()) {
      ssize_t n = write(fd, input.data() + off, input.size() - off);
      if (n < 0) {
        if (errno == EINTR) continue;
        break;  // the child stopped reading
      }
      off += static_cast<size_t>(n);
    }
    // This close is what gives the child the end of its input, also when the input is empty.
    close(fd);
  });

  RunResult r;
  DrainPipes(outPipe[0], errPipe[0], r.out, r.err, pid, opts);
  // The thread uses opts.input by reference, so it has to finish before this function returns.
  writer.join();
  int st = 0;
  while (waitpid(pid, &st, 0) < 0 && errno == EINTR) {
  }
  if (WIFEXITED(st)) {
    r.status = WEXITSTATUS(st);
  } else if (WIFSIGNALED(st)) {
    r.signal = WTERMSIG(st);
  }
  return r;
}

// "b\na\n" gives "a" and "b": the final line end adds no empty line.
std::vector<std::string> SortedLines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream s(text);
  std::string line;
  while (std::getline(s, line)) lines.push_back(line);
  std::sort(lines.begin(), lines.end());
  return lines;
}

// Where the summary line begins, or the end of the output without one.
static size_t SummaryStart(const std::string& out) {
  // Takes the last line that starts with "Total ": in "x\nTotal 1" the match is at 1 and the
  // summary begins at 2.
  size_t i = out.rfind("\nTotal ");
  if (i != std::string::npos) return i + 1;
  // Searching backwards from 0 can match just at 0, which covers output that is nothing but the
  // summary.
  return out.rfind("Total ", 0) == 0 ? 0 : out.size();
}

// The listing also holds ".", ".." and the descriptor opendir uses, a constant three that cancels
// out when two counts are compared.
int CountOpenFds() {
  int c = 0;
  DIR* d = opendir("/proc/self/fd");
  while (readdir(d) != nullptr) ++c;
  closedir(d);
  return c;
}

std::string SummaryOf(const std::string& out) { return out.substr(SummaryStart(out)); }

// Without a summary the whole output counts as command lines, and SummaryOf gives "".
std::vector<std::string> CommandLinesOf(const std::string& out) {
  return SortedLines(out.substr(0, SummaryStart(out)));
}

// {"a b", "c"} gives "[a b][c]" and {"a", "b c"} gives "[a][b c]", which joining with spaces would
// make equal.
std::string Bracketed(const std::vector<std::string>& vWords) {
  std::string str;
  for (const std::string& strWord : vWords) str += "[" + strWord + "]";
  return str;
}

}  // namespace xqtest

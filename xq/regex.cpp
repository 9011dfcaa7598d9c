#include "xq/regex.h"

#include <bitset>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "lib/cstring.h"

namespace {

// "_" travels as "/" in patterns and names: no name holds a "/", and glibc,
// which counts "_" as a word character, then sees the word set of our syntax.
constexpr unsigned char kUnderscoreAs = '/';
// A byte that no subject holds ("_" was moved, a-z upper-cased): a set that
// ends up empty is written as this byte.
constexpr char kNeverInSubject = '_';
// glibc's parser recurses once per open group and overflows the stack long
// before an argument's length limit; deeper nesting is refused.
constexpr size_t kMaxNesting = 1000;

constexpr size_t kInitialCodeBuffer = 80;

const char kUnmatchedOpen[] = "Unmatched \\(";
const char kUnmatchedClose[] = "Unmatched \\)";
const char kPrematureEnd[] = "Premature end of regular expression";
const char kNestingTooDeep[] = "Nesting too deep";

using ByteSet = std::bitset<256>;

// What the last piece of the current branch was, for the repetition
// operators that may follow it.
enum class Last {
  kNothing,    // start of a branch, or right after a "^" anchor: "*" is plain
  kItem,       // something that matches text
  kZeroWidth,  // "\<", "\>", "\b", "\B", "\`", "\'"
};

// The token before the current one, as far as the "^" rule cares.
enum class Prev { kStart, kOpenOrAlt, kNewline, kOther };

// One level of alternatives: the top level or an open group. The maps
// follow glibc's view of which groups a back-reference may name (those closed
// on the way to this point, not in a sibling alternative).
struct Level {
  size_t posOpen = 0;         // where the group's "\(" went in the output
  int iGroup = 0;             // its number (0 at the top level)
  unsigned mapAtStart = 0;    // closed groups when the level began
  unsigned mapOtherAlts = 0;  // closed in the level's earlier alternatives
};

class Translator {
 public:
  explicit Translator(const std::string& strIn) : s_(strIn) {}

  BOOL Run(std::string& strOut, std::string& strError) {
    out_.clear();
    out_.reserve(s_.size() * 2);
    levels_.push_back(Level{});
    while (i_ < s_.size()) {
      const char* pszError = Step();
      if (pszError) {
        strError = pszError;
        return FALSE;
      }
    }
    if (levels_.size() > 1) {
      strError = kUnmatchedOpen;
      return FALSE;
    }
    strOut.swap(out_);
    return TRUE;
  }

 private:
  const char* Step() {
    const char c = s_[i_];
    if (c == '\\') return Escape();
    switch (c) {
      case '^':
        ++i_;
        if (prev_ == Prev::kOther) return Literal('^');
        out_ += "\\`";
        last_ = Last::kNothing;  // a repetition right after it has nothing to repeat
        prev_ = Prev::kOther;
        return nullptr;
      case '$':
        ++i_;
        if (!DollarIsAnchor()) return Literal('$');
        out_ += "\\'";
        last_ = Last::kNothing;
        prev_ = Prev::kOther;
        return nullptr;
      case '*':
      case '+':
      case '?':
        if (last_ == Last::kNothing) {
          ++i_;
          return Literal(c);
        }
        Repetition();
        return nullptr;
      case '.':
        ++i_;
        BeginItem(Last::kItem);
        out_ += '.';
        return nullptr;
      case '[':
        ++i_;
        return BracketList();
      default:
        ++i_;
        return Literal(c);
    }
  }

  const char* Escape() {
    if (i_ + 1 >= s_.size()) {
      ++i_;
      return kPrematureEnd;
    }
    const char c = s_[i_ + 1];
    i_ += 2;
    switch (c) {
      case '(':
        return OpenGroup();
      case ')':
        return CloseGroup();
      case '|':
        Alternative();
        return nullptr;
      case 'w':
      case 'W':
        return GnuOperator(Last::kItem, c);
      case '<':
      case '>':
      case 'b':
      case 'B':
      case '`':
      case '\'':
        return GnuOperator(Last::kZeroWidth, c);
      default:
        if (c >= '1' && c <= '9') return BackReference(c - '0');
        // "\S", "\.", "\+", "\{", a backslash and a newline...: the character
        // itself.
        return Literal(c);
    }
  }

  // A "\" operator that glibc's syntax spells the same: a word character
  // class (an item) or an anchor (zero width).
  const char* GnuOperator(Last kind, char c) {
    BeginItem(kind);
    out_ += '\\';
    out_ += c;
    return nullptr;
  }

  const char* OpenGroup() {
    if (levels_.size() > kMaxNesting) return kNestingTooDeep;
    Level level;
    level.posOpen = out_.size();
    level.iGroup = ++cGroups_;
    level.mapAtStart = mapClosed_;
    levels_.push_back(level);
    out_ += "\\(";
    last_ = Last::kNothing;
    prev_ = Prev::kOpenOrAlt;
    return nullptr;
  }

  const char* CloseGroup() {
    if (levels_.size() == 1) return kUnmatchedClose;
    const Level level = levels_.back();
    levels_.pop_back();
    out_ += "\\)";
    mapClosed_ |= level.mapOtherAlts;
    if (level.iGroup <= 9) {
      mapClosed_ |= 1u << level.iGroup;
      mapEverClosed_ |= 1u << level.iGroup;
    }
    posItem_ = level.posOpen;
    last_ = Last::kItem;
    prev_ = Prev::kOther;
    return nullptr;
  }

  void Alternative() {
    Level& level = levels_.back();
    level.mapOtherAlts |= mapClosed_;
    mapClosed_ = level.mapAtStart;
    out_ += "\\|";
    last_ = Last::kNothing;
    prev_ = Prev::kOpenOrAlt;
  }

  const char* BackReference(int iGroup) {
    if (!(mapEverClosed_ & (1u << iGroup))) return Literal(static_cast<char>('0' + iGroup));
    BeginItem(Last::kItem);
    if (mapClosed_ & (1u << iGroup)) {
      out_ += '\\';
      out_ += static_cast<char>('0' + iGroup);
    } else {
      // Closed only in another alternative: that group took no part in a
      // match that reaches here, so the reference cannot match. glibc
      // refuses to compile it.
      out_ += kNeverInSubject;
    }
    return nullptr;
  }

  bool DollarIsAnchor() const {
    // i_ is past the "$".
    if (i_ == s_.size()) return true;
    if (s_[i_] == '\n') return true;
    if (s_[i_] == '\\' && i_ + 1 < s_.size()) {
      const char c = s_[i_ + 1];
      return c == ')' || c == '|' || c == '\n';
    }
    return false;
  }

  // Several operators in a row act as one: zero occurrences if any of them
  // is not "+", more than one if any of them is not "?".
  void Repetition() {
    bool fZero = false;
    bool fMany = false;
    while (i_ < s_.size() && (s_[i_] == '*' || s_[i_] == '+' || s_[i_] == '?')) {
      fZero = fZero || s_[i_] != '+';
      fMany = fMany || s_[i_] != '?';
      ++i_;
    }
    if (last_ == Last::kZeroWidth) {
      // An assertion repeated: zero times always succeeds, once or more is
      // the assertion itself.
      if (fZero) {
        out_.resize(posItem_);
        last_ = Last::kNothing;
      }
    } else if (fZero && fMany) {
      out_ += '*';
    } else if (fMany) {
      out_ += '+';
    } else {
      out_ += '?';
    }
    prev_ = Prev::kOther;
  }

  const char* Literal(char c) {
    BeginItem(Last::kItem);
    AppendLiteral(out_, static_cast<unsigned char>(c));
    prev_ = c == '\n' ? Prev::kNewline : Prev::kOther;
    return nullptr;
  }

  void BeginItem(Last kind) {
    posItem_ = out_.size();
    last_ = kind;
    prev_ = Prev::kOther;
  }

  // The list as the program always read it: "]" first (after an optional
  // "^") is a member, "X-Y" a range of codes unless Y is the closing "]",
  // any other "-" a member ("[a-c-e]"), a backslash an ordinary member, no
  // "[:", "[." or "[=" constructs.
  const char* BracketList() {
    ByteSet set;
    bool fNot = false;
    if (i_ < s_.size() && s_[i_] == '^') {
      fNot = true;
      ++i_;
    }
    const size_t iFirst = i_;
    for (;;) {
      if (i_ >= s_.size()) return kPrematureEnd;
      const unsigned char c = static_cast<unsigned char>(s_[i_++]);
      if (c == ']' && i_ - 1 != iFirst) break;
      if (i_ + 1 < s_.size() && s_[i_] == '-' && s_[i_ + 1] != ']') {
        const unsigned char cEnd = static_cast<unsigned char>(s_[i_ + 1]);
        i_ += 2;
        for (unsigned b = c; b <= cEnd; ++b) set.set(b);
      } else {
        set.set(c);
      }
    }
    if (fNot) set.flip();
    BeginItem(Last::kItem);
    AppendSet(out_, set);
    return nullptr;
  }

  static void AppendLiteral(std::string& out, unsigned char c) {
    if (c == '_') c = kUnderscoreAs;
    if (std::strchr(".*[]\\^$+?", c) && c != '\0') out += '\\';
    out += static_cast<char>(c);
  }

  // A canonical glibc list for the subject bytes that the set admits.
  static void AppendSet(std::string& out, const ByteSet& setPattern) {
    ByteSet set;
    for (unsigned b = 1; b < 256; ++b) {
      if (b >= 'a' && b <= 'z') continue;
      if (b == '_' || b == kUnderscoreAs) continue;
      if (setPattern.test(b)) set.set(b);
    }
    if (setPattern.test('_')) set.set(kUnderscoreAs);

    const size_t cMembers = set.count();
    if (cMembers == 0) {
      out += kNeverInSubject;
      return;
    }
    if (cMembers == 1) {
      for (unsigned b = 1; b < 256; ++b) {
        if (set.test(b)) AppendLiteral(out, static_cast<unsigned char>(b));
      }
      return;
    }
    // "]" must come first and "-" last; "^" must not come first; none of
    // them may end a range. Ascending order keeps "[" from being followed by
    // ".", "=" or ":".
    std::string strBody;
    if (set.test(']')) strBody += ']';
    for (unsigned b = 1; b < 256;) {
      if (!set.test(b) || b == ']' || b == '^' || b == '-') {
        ++b;
        continue;
      }
      unsigned e = b;
      while (e + 1 < 256 && set.test(e + 1) && e + 1 != ']' && e + 1 != '^' && e + 1 != '-') ++e;
      if (e - b >= 2) {
        strBody += static_cast<char>(b);
        strBody += '-';
        strBody += static_cast<char>(e);
      } else {
        for (unsigned x = b; x <= e; ++x) strBody += static_cast<char>(x);
      }
      b = e + 1;
    }
    if (set.test('^')) {
      if (strBody.empty()) strBody += kNeverInSubject;
      strBody += '^';
    }
    if (set.test('-')) strBody += '-';
    out += '[';
    out += strBody;
    out += ']';
  }

  const std::string& s_;
  size_t i_ = 0;
  std::string out_;
  std::vector<Level> levels_;
  int cGroups_ = 0;
  unsigned mapClosed_ = 0;      // glibc's view: closed on the way here
  unsigned mapEverClosed_ = 0;  // closed anywhere earlier in the text
  size_t posItem_ = 0;          // where the last item began in the output
  Last last_ = Last::kNothing;
  Prev prev_ = Prev::kStart;
};

// Runs re_compile_pattern with every syntax bit clear, leaving the process's
// setting as it was.
const char* CompileSyntaxZero(const std::string& strGlibc, PREGEX pExp) {
  const reg_syntax_t syntaxSaved = re_syntax_options;
  re_syntax_options = 0;
  const char* pszError = re_compile_pattern(strGlibc.data(), strGlibc.size(), pExp);
  re_syntax_options = syntaxSaved;
  return pszError;
}

}  // namespace

BOOL RegexTranslate(const std::string& strFull, std::string& strGlibc, std::string& strError) {
  Translator translator(strFull);
  return translator.Run(strGlibc, strError);
}

BOOL regexify(PCSZ pszPattern, PREGEX pExp, std::string& strError) {
  std::memset(static_cast<void*>(pExp), 0, sizeof *pExp);
  // In expression mode "/" separates the directory, which the walk handles.
  PCSZ pszName = std::strrchr(pszPattern, '/');
  pszName = pszName ? pszName + 1 : pszPattern;

  std::string strFull = "^";
  strFull += pszName;
  strFull += '$';
  StrUpperInSitu(strFull);

  std::string strGlibc;
  std::string strMessage;
  if (RegexTranslate(strFull, strGlibc, strMessage)) {
    // glibc reallocates and frees the code buffer, so it must come from
    // malloc.
    pExp->buffer = static_cast<struct re_dfa_t*>(std::malloc(kInitialCodeBuffer));
    pExp->allocated = pExp->buffer ? kInitialCodeBuffer : 0;
    const char* pszError = CompileSyntaxZero(strGlibc, pExp);
    if (!pszError) return TRUE;
    strMessage = pszError;
    // A failed compile has released the buffer; leave no dangling state.
    std::free(pExp->buffer);
    std::memset(static_cast<void*>(pExp), 0, sizeof *pExp);
  }
  strError = strMessage + " Compiling Regular Expression: " + strFull;
  return FALSE;
}

void RegexFree::operator()(PREGEX pExp) const {
  regfree(pExp);
  delete pExp;
}

CompiledRegex RegexCompile(PCSZ pszPattern, std::string& strError, BOOL* pfCompiled) {
  CompiledRegex pExp(new REGEX{});
  const BOOL fCompiled = regexify(pszPattern, pExp.get(), strError);
  if (pfCompiled) *pfCompiled = fCompiled;
  return pExp;
}

void RegexSubjectOf(PCSZ pszName, std::string& strSubject) {
  strSubject.assign(pszName);
  for (char& c : strSubject) {
    c = ChrUpperAscii(c);
    if (c == '_') c = static_cast<char>(kUnderscoreAs);
  }
}

BOOL RegexMatchSubject(PREGEX pExp, const std::string& strSubject) {
  if (!pExp || !pExp->buffer) return FALSE;
  if (strSubject.size() > static_cast<size_t>(INT_MAX)) return FALSE;
  const regoff_t iLength = static_cast<regoff_t>(strSubject.size());
  return re_match(pExp, strSubject.data(), iLength, 0, nullptr) >= 0 ? TRUE : FALSE;
}

BOOL RegexMatchName(PREGEX pExp, PCSZ pszName) {
  static std::string strSubject;  // one thread; keeps its storage between names
  RegexSubjectOf(pszName, strSubject);
  return RegexMatchSubject(pExp, strSubject);
}

// What xq knows of how /bin/sh reads a value: the places a value may stand
// in (as the scanner tells them, scanner.h), how it goes in there, and the
// bytes that mean nothing to the shell anywhere.
#ifndef XQ_SHELL_QUOTING_H
#define XQ_SHELL_QUOTING_H

#include <string>
#include <string_view>
#include <vector>

// The bytes that mean nothing to the shell, quoted or not, wherever they
// stand: [A-Za-z0-9_./,:+@%-] and bytes from 0x80 up, ordinary to dash and
// bash alike. Every byte of every value is tested: one look-up each.
struct ShellPlainBytes {
  bool af[256] = {};
  constexpr ShellPlainBytes() {
    for (int b = 0; b < 256; ++b) {
      af[b] = (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || (b >= '0' && b <= '9') ||
              b == '_' || b == '.' || b == '/' || b == ',' || b == ':' || b == '+' || b == '@' ||
              b == '%' || b == '-' || b >= 0x80;
    }
  }
};
inline constexpr ShellPlainBytes kShellPlainBytes;
inline bool ShellIsPlainByte(char c) { return kShellPlainBytes.af[static_cast<unsigned char>(c)]; }

// Where a variable stands as the shell will read the subcommand, which says
// how its value must be quoted to arrive as exactly its text.
enum class QuoteContext {
  Plain,         // outside quotes (also inside "$(...)", backquotes, "<(...)")
  DoubleQuoted,  // inside "..."
  SingleQuoted,  // inside '...'
  Comment,       // behind a "#" that begins a word: the shell never runs it
  // The word of "${name op word}" outside "...": like Plain, but a value is
  // always quoted, so that neither "}" nor "/" (bash's "${name/a/b}") nor a
  // pattern character ("#", "%") takes a meaning.
  ParamWord,
  // The same inside "...": the value goes in as a nested "...", the one
  // quoting that dash and bash both read there, also for patterns.
  ParamWordQuoted,
  // Arithmetic: "$((...))", "((...))", bash's "$[...]", and the subscript or
  // offset of "${...}". The shell evaluates names and, in bash, subscripts
  // that run commands, whatever the quoting: only a plain decimal number
  // (0, or no leading zero) goes in; any other value stops that command.
  Arithmetic,
};

struct ShellContext {
  QuoteContext eQuote = QuoteContext::Plain;
  // Inside `...`: the shell removes one level of backslashes before it reads
  // the inner command, so "\" and "`" need one more.
  bool fBackquoted = false;
  // The template's active "$" stands right before the variable. The variable
  // takes it over (CommandTemplate drops it from the text before) and writes
  // it escaped, so that no value, not even a name such as HOME, forms an
  // expansion with it.
  bool fAfterDollar = false;
  // "$NAME" stands right before: a value beginning with a name character
  // would lengthen the name, so the value is always quoted.
  bool fAfterName = false;
  // Even a plain value would change how the shell reads the command here,
  // so it is always referenced (even an empty one): an unquoted "~" stands
  // right before (a tilde prefix); the word holds an unquoted "{" (bash's
  // brace expansion, which "," and ".." would feed); the word is a "case"
  // command's word or a pattern, or stands inside bash's "[[ ... ]]" ("-n",
  // "=~" patterns); or a redirection operator follows right behind ("1>x":
  // a descriptor).
  bool fForceQuote = false;
  // The word stands where a command's name or a reserved word may ("esac",
  // "fi", "!", "time"): a value is referenced; an empty one adds nothing.
  bool fCommandWord = false;
  // The template's unquoted "\" stands right before the variable and takes
  // the value's first character as escaped.
  bool fAfterBackslash = false;
  // The variable stands in a here-document's delimiter or body. The shell
  // reads a body as raw lines up to the delimiter before any quoting counts,
  // so no quoting keeps a value from ending the body early and running what
  // follows: such a template is refused (TemplateCompile).
  bool fHereDoc = false;
  // Another place where no quoting holds for every shell /bin/sh can be
  // (the name of "${...}", bash's $'...', a second level of backquotes, a
  // "$" or "$NAME" right before a variable in arithmetic): what it is, for
  // the refusal. Null where the value can be quoted.
  const char* pszUnsupported = nullptr;
  // Where the grammar takes exactly one word, so that a list of words
  // (many files per command) would be a syntax error: what the place is, for
  // the refusal. Null elsewhere.
  const char* pszOneWord = nullptr;
};

// How a value stands in a command the shell reads. A value made only of
// [A-Za-z0-9_./,:+@%-] and bytes from 0x80 up goes in as typed where nothing
// of its place asks for more, so ordinary commands look as typed. Any other
// value never reaches the shell's parser: it is handed over out of band, in
// a variable of the shell's (the environment of "sh -c", an assignment in a
// script), and the command holds only a reference to that variable, quoted
// for the place. Read in a place other than the one the scanner saw, a
// reference gives a wrong value or a syntax error, never code.
enum class ValueForm {
  AsTyped,    // ValueAsTyped's text
  Reference,  // ValueReference's text; the variable holds ReferencedValue
  Refused,    // arithmetic and a value that is not a plain decimal number
};
ValueForm ShellValueForm(std::string_view svValue, const ShellContext& ctx);
// The text of a value AsTyped: the value, after the template's "$" that
// "$" escaped first (a line join after the template's "\" and no value).
std::string ValueAsTyped(std::string_view svValue, const ShellContext& ctx);
// The text that stands for the variable svName in the place.
std::string ValueReference(std::string_view svName, const ShellContext& ctx);
// What the referenced variable holds: the value, or after the template's
// "\" what the escape leaves of it in the place (the reference's line join
// takes the backslash).
std::string ReferencedValue(std::string_view svValue, const ShellContext& ctx);
// The same, appended to *pstr (after the "NAME=" of an environment entry).
void AppendReferencedValue(std::string* pstr, std::string_view svValue, const ShellContext& ctx);

// Holds ctx to the rule of arithmetic (ShellValueForm): for a variable whose
// place turned out to be arithmetic only after it
// (ShellScanner::LateArithmetic).
void MarkArithmetic(ShellContext& ctx);

// The assignments of referenced values ("XQ_V1='it'\''s' ", from vEnv's
// "NAME=value" entries) before strCommand: what the shell runs, as a user
// reads it and a script writes it.
std::string ShownWithValues(const std::vector<std::string>& vEnv, const std::string& strCommand);
// The same assignments, appended to *pstr (a script's pending block).
void AppendAssignments(std::string* pstr, const std::vector<std::string>& vEnv);

#endif

// The shell mode's stand-in start. Most subcommands ("gzip @n", "cp @n @r.bak")
// give /bin/sh nothing to do but split the line into words and start the
// program the first word names; such a line is started without the shell,
// with exactly what the shell would have given the program. Everything else
// goes to the shell.
//
// The test works on the line as the shell would read it, values already
// quoted for their place, so it holds whatever quoting the template uses:
// anything but plain word characters, blanks and the quoting that only makes
// text literal ('...', "..." without "$" or "`", "\" before a character other
// than a line end) needs the shell.
#ifndef XQ_STANDIN_H
#define XQ_STANDIN_H

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/process.h"

// Splits svLine into the words /bin/sh would make of it, quotes removed, when
// the shell would do nothing else with it: no redirection, pipe, list,
// expansion, globbing, tilde, comment, brace, subshell or line end outside
// quotes, and no "$" or "`" inside double quotes. Words are separated by
// blanks and tabs; quotes make a word even when they hold nothing ("''").
// False, *pvWords unspecified, for any other line.
// A reference "${NAME}" inside double quotes to a variable of pvEnv
// ("NAME=value" entries: the values the line's shell would get in its
// environment) gives its value; any other expansion needs the shell.
bool ShellSimpleWords(std::string_view svLine, std::vector<std::string>* pvWords,
                      const std::vector<std::string>* pvEnv = nullptr);

// Whether the shell would treat svWord, standing first, as its own: a
// reserved word or a builtin of dash, of bash or of POSIX, an assignment (an
// "=" anywhere in the word), or an empty name.
bool ShellOwnsCommandWord(std::string_view svWord);

// svWord as a shell would read it back as one word, for showing a word
// that is passed to a program as it is: bare when it holds only plain word
// characters (letters, digits, "_ . / , : + @ % -", bytes from 0x80; "="
// too, unless fFirst, where it would make an assignment) and, standing
// first, is no reserved word; else between single quotes (StrShellQuote).
std::string ShellWordShown(std::string_view svWord, bool fFirst);

// Runs strLine without the shell when /bin/sh would only split it into words
// and start a program (ShellSimpleWords, ShellOwnsCommandWord,
// ProcSpawnLikeShell): the status the shell would have returned; 0 for a line
// without a word, which the shell ends at once. Nothing when the line is the
// shell's to run; then nothing has run. place as for ProcShell, its
// directory the current one; its pvEnv the line's referenced values.
std::optional<long> StartWithoutShell(const std::string& strLine, const ProcPlace& place);
// As StartWithoutShell, without waiting (ProcStartLikeShell), in place,
// which must be the current directory: TRUE when started so, *ppid the
// child (0 for a line without a word); FALSE when the line is the shell's,
// nothing started.
bool StartedWithoutShell(const std::string& strLine, const ProcPlace& place, pid_t* ppid);

#endif

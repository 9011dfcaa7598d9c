// The simple command: a line the shell would only cut into words, and how
// a word is shown so that a shell reads it back as itself.
#ifndef XQ_SHELL_WORDS_H
#define XQ_SHELL_WORDS_H

#include <string>
#include <string_view>
#include <vector>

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
// As ShellSimpleWords, for a line whose program is to start without the
// shell: also false as soon as the first word is the shell's own
// (ShellOwnsCommandWord), without reading the rest of the line, which may
// hold thousands of files.
bool ShellProgramWords(std::string_view svLine, std::vector<std::string>* pvWords,
                       const std::vector<std::string>* pvEnv);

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

#endif

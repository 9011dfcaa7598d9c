// The platform layer's public surface, used by programs other than xq as well.
//
// The terminal: one-key reads from the controlling terminal, and the restore
// of its mode on every way out.
#ifndef XQ_PLATFORM_CONSOLE_H
#define XQ_PLATFORM_CONSOLE_H

#include <string>
#include <string_view>

// Returned by ConReadKey when no key can be read from a terminal.
constexpr int CON_NO_KEY = -1;

// Opens the controlling terminal (/dev/tty, once per process, close-on-exec)
// and switches it to key mode: ICANON and ECHO cleared, ISIG kept so ^C still
// interrupts, VMIN 1. Called before a question is written, so that a key
// typed while the question appears is not echoed by the terminal as well.
// FALSE, changing nothing, when there is no controlling terminal.
bool ConBeginKey();

// Reads one key: one read of up to 32 bytes, of which the first counts (the
// rest of a function key's sequence is dropped). Begins key mode itself when
// ConBeginKey was not called, and leaves it on: a caller that waits for
// another key (one that was no answer) must not have the terminal echo it in
// between; ConRestoreTerminal ends it. A stop and continue while it waits
// re-applies key mode. Returns the byte (0-255), or CON_NO_KEY when there is
// no terminal or it reports the end (hang-up).
int ConReadKey();

// Rings the terminal's bell (BEL written to it), telling that a key was not
// taken; nothing without a terminal. Standard output is left alone: it may
// be a file.
void ConBell();

// Writes the text to the controlling terminal, whole (a write cut short by a
// signal goes on). FALSE when there is no terminal or it refuses the write.
bool ConWriteText(std::string_view sv);

// Reads one line typed at the controlling terminal, in the terminal's own
// line mode, up to and with its line end (the caller drops it, and a CR
// before it, by the rule it applies to every line). False when there is no
// terminal or it reports the end before any character (hang-up, ^D).
bool ConReadLine(std::string& strLine);

// Puts back the mode saved by ConBeginKey; nothing when key mode is not on.
// Async-signal-safe: it is one of the clean-ups of every way out.
void ConRestoreTerminal();

// TRUE when there is a controlling terminal to read keys from.
bool ConHaveTerminal();

// TRUE when the descriptor is a terminal.
bool ConIsTerminal(int fd);

#endif

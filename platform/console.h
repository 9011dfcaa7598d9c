// The terminal: one-key reads from the controlling terminal and the restore
// of its mode on every way out.
#ifndef XQ_PLATFORM_CONSOLE_H
#define XQ_PLATFORM_CONSOLE_H

// Returned by ConReadKey when no key can be read from a terminal.
constexpr int CON_NO_KEY = -1;

// Reads one key from /dev/tty without waiting for Return and without echo
// (ICANON and ECHO cleared, ISIG kept so ^C still interrupts, VMIN 1): one
// read of up to 32 bytes, of which the first counts (the rest of a function
// key's sequence is dropped). The terminal's mode is restored before it
// returns, and by ErrRunCleanups on any other way out; a stop and continue
// during the read re-applies the key mode. Returns the byte (0-255), or
// CON_NO_KEY when there is no controlling terminal or it reports the end.
int ConReadKey();

// TRUE when a controlling terminal can be opened for keys.
bool ConHaveTerminal();

// TRUE when the descriptor is a terminal.
bool ConIsTerminal(int fd);

// Puts back the terminal mode saved by a key read in progress; nothing when
// none is. Async-signal-safe.
void ConRestoreTerminal();

#endif

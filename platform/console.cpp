#include "platform/console.h"

#include <unistd.h>

int ConReadKey() { return CON_NO_KEY; }
bool ConHaveTerminal() { return false; }
bool ConIsTerminal(int fd) { return isatty(fd) == 1; }
void ConRestoreTerminal() {}

// The usage screen (xq without arguments, or --help or -h alone) and the
// version line (--version).
#ifndef XQ_USAGE_H
#define XQ_USAGE_H

// The help text, one line feed after every line (xq/xq.msg).
extern const char xqHelp[];

// The banner, then the help text on standard output, a page at a time when
// standard output is a terminal and a key can be read from one (whole
// otherwise). Returns the exit status of the run: 0 whatever the answers,
// 255 when the banner's system version check fails (nothing more is shown).
int ShowUsage();

// "xq VERSION" and a line end on standard output.
void ShowVersion();

#endif

// The run's control: reads the command line into the run settings, refuses
// what cannot run, picks one file source and finishes the run.
#ifndef XQ_CMDLINE_H
#define XQ_CMDLINE_H

// The whole program behind main(); returns the exit status of a run that
// ends normally.
int XqMain(int argc, char** argv);

// Reads one argument after the template into the run settings (by its
// first two characters).
void ReadArgument(char* pszArg);

// TRUE when an argument beginning with "/" is one of the slash options that
// stay on Linux ("/s", "/q", "/d", "/x", "/b", "/r", "/v[N]"): every other
// argument beginning with "/" is a path.
bool IsSlashOption(const char* pszArg);

// Reads a decimal number as the runtime's atol did (leading blanks, a sign,
// digits up to the first non-digit, none giving 0), saturating at the range.
long long ReadDecimal(const char* psz);

#endif

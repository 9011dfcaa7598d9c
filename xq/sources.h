// The file sources that drive the walker: the command line's file
// specifications, or the directories of an environment variable's list.
#ifndef XQ_SOURCES_H
#define XQ_SOURCES_H

#include <string>
#include <vector>

#include "platform/os2.h"

// Walks every file specification of the command line, in order.
APIRET WorkByScan();
// Walks the file specifications in every directory of the ":"-separated
// list held by the environment variable pszEnvVar.
BOOL WorkByPath(PCSZ pszEnvVar);
// The walker's callback: tests one entry and works it.
APIRET WorkAFile(PFILEFINDBUF3 pFileData, PCSZ pszDirectory, PVOID pData);

// The specification WorkByScan walks for an expression-mode pattern: the text
// before the last "/" (cut off in pszPattern itself) followed by "/*.*",
// or "*.*" when there is no "/".
std::string RegexWalkSpec(PSZ pszPattern);
// The ":"-separated elements of a search list: an empty element means ".",
// a separator at the very end ends the list.
std::vector<std::string> SplitPathList(const std::string& strList);

#endif

/*
 * Builds message texts in layers and, in one function, ends the run with one. The start and
 * temporary directory messages pass through XqSystemError, which adds the system's text for the
 * code and hands over to XqMessage. Escaping happens there, once, and covers only svWhat: the
 * problem and the way out go in as given.
 */
#include "xq/message.h"

#include <ostream>

#include "lib/cerror.h"
#include "lib/cstring.h"
#include "platform/process.h"

std::string XqMessage(std::string_view svWhat, std::string_view svProblem,
                      std::string_view svWayOut) {
  std::string str = "xq: " + StrShowable(svWhat);
  str += ": ";
  str += svProblem;
  if (!svWayOut.empty()) {
    str += "; ";
    str += svWayOut;
  }
  return str;
}

std::string XqNote(std::string_view svProblem) {
  std::string str = "xq: ";
  str += svProblem;
  return str;
}

std::string XqSystemError(std::string_view svWhat, std::string_view svAction, APIRET rc,
                          std::string_view svWayOut) {
  std::string strProblem(svAction);
  strProblem += ": ";
  strProblem += DosGetMessage(rc);
  return XqMessage(svWhat, strProblem, svWayOut);
}

std::string XqCannotStart(std::string_view svName, APIRET rc) {
  return XqSystemError(svName, "cannot start", rc);
}

std::string XqTempDirError(std::string_view svAction, APIRET rc) {
  const char* pszVar = DosTempDirectoryVariable();
  const std::string strDir = DosTempDirectory();
  // With no variable set, the directory stands alone as the subject, yet the way out still needs a
  // name to set, hence TMPDIR below.
  const std::string strWhat = pszVar != nullptr ? std::string(pszVar) + "=" + strDir : strDir;
  const std::string strWayOut =
      std::string("set ") + (pszVar != nullptr ? pszVar : "TMPDIR") + " to a directory xq can write to";
  return XqSystemError(strWhat, svAction, rc, strWayOut);
}

void XqExitIfError(APIRET rc, const std::string& strMessage) {
  if (rc == NO_ERROR) return;
  ProcFlushOutput();
  std::ostream* os = ErrStreamOpen();
  *os << strMessage << '\n';
  os->flush();
  ErrEndRun(static_cast<int>(rc));
}

#include "xq/message.h"

#include "lib/cstring.h"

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

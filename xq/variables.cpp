#include "xq/variables.h"

#include "lib/cstring.h"
#include "platform/os2.h"

namespace {

std::string Upper(std::string_view sv) {
  std::string str(sv);
  return StrUpperInSitu(str);
}

}  // namespace

VarValues FileVariables(std::string_view svFullSpec, unsigned uVarsWanted) {
  // Each pair of forms is made when either is wanted; the upper-case one
  // only when it is.
  auto wants = [uVarsWanted](int iVar) { return (uVarsWanted & (3u << iVar)) != 0; };
  VarValues values;
  if (wants(VAR_FULL)) values[VAR_FULL] = std::string(svFullSpec);
  if (wants(VAR_DRIVE)) values[VAR_DRIVE] = std::string();
  if (wants(VAR_NAME) || wants(VAR_ROOT) || wants(VAR_EXT) || wants(VAR_PATH)) {
    const std::string strFullSpec(svFullSpec);
    std::string strDir, strRoot, strExt;
    _splitpath(strFullSpec.c_str(), nullptr, &strDir, &strRoot, &strExt);
    if (!strDir.empty()) strDir.pop_back();  // the "/" that ends it
    // The name is its root and its extension with the dot ("name." keeps it).
    if (wants(VAR_NAME)) values[VAR_NAME] = strRoot + strExt;
    if (!strExt.empty()) strExt.erase(0, 1);  // "@e" goes without the dot
    if (wants(VAR_ROOT)) values[VAR_ROOT] = std::move(strRoot);
    if (wants(VAR_EXT)) values[VAR_EXT] = std::move(strExt);
    if (wants(VAR_PATH)) values[VAR_PATH] = std::move(strDir);
  }
  for (int i = VAR_NAME; i < VAR_COUNT; i += 2)
    if (values[i] && (uVarsWanted & (1u << (i + 1)))) values[i + 1] = Upper(*values[i]);
  return values;
}

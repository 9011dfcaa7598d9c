#include "xq/stdin.h"

#include <cstdlib>
#include <cstring>
#include <iostream>

#include "lib/cstring.h"
#include "xq/execline.h"

bool StdinReadNulItem(FILE* pfile, std::string& strItem) {
  char* pszItem = nullptr;
  size_t cbAlloc = 0;
  ssize_t cb;
  do {
    cb = getdelim(&pszItem, &cbAlloc, '\0', pfile);
  } while (cb == 1 && pszItem[0] == '\0');  // an empty item
  if (cb <= 0) {
    std::free(pszItem);
    return false;
  }
  strItem.assign(pszItem, static_cast<size_t>(cb));
  std::free(pszItem);
  if (strItem.back() == '\0') strItem.pop_back();
  return true;
}

VarValues StdinVariables(const CommandTemplate& tmpl, std::string_view svLine) {
  VarValues values;
  for (int iVar : {VAR_NAME, VAR_NAME_UP, VAR_FULL, VAR_FULL_UP}) {
    if (!tmpl.Uses(iVar)) continue;
    std::string str(svLine);
    if (iVar == VAR_NAME_UP || iVar == VAR_FULL_UP) StrUpperInSitu(str);
    values[iVar] = std::move(str);
    break;
  }
  return values;
}

void WorkByStdin(const RunContext& run) {
  // Standard input holds the items: a question must not take one as a key.
  StrSetKeysFromStdin(FALSE);
  // Nor may an item become the answer to a prompt: that is command text.
  StrSetLinesFromStdin(FALSE);
  const CommandTemplate& tmpl = run.tmpl;
  std::string strLine;
  const auto ReadItem = run.settings.NulItems ? StdinReadNulItem : StrReadLine;
  while (ReadItem(stdin, strLine)) {
    // No argument can carry a NUL: the command would get a different name
    // than the line holds.
    if (strLine.find('\0') != std::string::npos) {
      std::cerr << "xq: input line holds a NUL byte, skipped: " << StrShowable(strLine) << "\n"
                << std::flush;
      run.totals.Problem();
      continue;
    }
    if (run.pGroup) {
      run.pGroup->Add(StdinVariables(tmpl, strLine), 0);
      continue;  // counted when its group is worked
    }
    const RenderedLine line = tmpl.Render(StdinVariables(tmpl, strLine));
    if (ReportRefusedValue(line, strLine)) {
      run.totals.Problem();
      continue;
    }
    ExecALine(line, run.settings, run.totals);
    run.totals.Worked(0);
  }
}

// The template compiler and renderer with hostile values. The input is
// template, separators, answer and the twelve values, cut at NUL bytes
// (none of them can hold one). What a value inserts is never read again:
// rendered with the hostile values or with harmless stand-ins of the same
// emptiness, a line has the same subcommands, prefixes, template text and
// words.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz.h"
#include "xq/template.h"

namespace {

// The shape of a rendered line that no value may change.
std::string Shape(const RenderedLine& line, const std::string& strAnswer) {
  std::string str;
  for (const RenderedSub& sub : line.vSubs) {
    str += "<";
    if (sub.cPrefix) str += sub.cPrefix;
    for (const RenderedPart& part : sub.vParts) {
      switch (part.eKind) {
        case RenderedPart::Text: str += "[" + part.strShell + "]"; break;
        case RenderedPart::Value: str += "{v}"; break;
        case RenderedPart::List: str += "{list}"; break;
        case RenderedPart::Prompt: str += "{p}"; break;
        case RenderedPart::LastAnswer: str += "{l}"; break;
      }
    }
    str += " words " + std::to_string(sub.Finish(&strAnswer).vWords.size()) + ">";
  }
  return str;
}

bool IsOneOf(std::string_view sv, const VarValues& values) {
  for (const auto& value : values) {
    if (value && *value == sv) return true;
  }
  return false;
}

// What a value part carries for the direct start's words: one of the values,
// after the template's "$" when the variable took that "$" over ("$@n").
bool IsValueWord(std::string_view sv, const VarValues& values) {
  return IsOneOf(sv, values) || (!sv.empty() && sv[0] == '$' && IsOneOf(sv.substr(1), values));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<std::string> v = fuzz::Split(fuzz::Text(data, size), '\0');
  v.resize(3 + VAR_COUNT);
  const std::string& strTemplate = v[0];
  const std::string& strSeparators = v[1];
  const std::string& strAnswer = v[2];
  VarValues values, standIns;
  for (int i = 0; i < VAR_COUNT; ++i) {
    values[i] = v[3 + i];
    standIns[i] = v[3 + i].empty() ? "" : "v";
  }
  // Values that are not given leave their variables as typed.
  if (v[3].empty()) values[VAR_DRIVE].reset(), standIns[VAR_DRIVE].reset();

  const CommandTemplate tmpl(strTemplate, strSeparators);
  (void)tmpl.Dump();
  (void)tmpl.UnsupportedPlace();
  for (int i = 0; i < VAR_COUNT; ++i) (void)tmpl.Uses(i);

  const RenderedLine line = tmpl.Render(values);
  for (const RenderedSub& sub : line.vSubs) {
    (void)sub.Shown();
    (void)sub.PromptText();
    (void)sub.Finish(nullptr);
    for (const RenderedPart& part : sub.vParts) {
      if (part.eKind == RenderedPart::Value && !IsValueWord(part.strRaw, values)) {
        fuzz::Fail("a value part that is no value: [" + fuzz::Shown(part.strRaw) + "]");
      }
    }
  }
  const std::string strShape = Shape(line, strAnswer);
  const std::string strExpected = Shape(tmpl.Render(standIns), strAnswer);
  if (strShape != strExpected) {
    fuzz::Fail("values changed the line of [" + fuzz::Shown(strTemplate) + "]:\n  " +
               fuzz::Shown(strShape) + "\nwith stand-ins:\n  " + fuzz::Shown(strExpected));
  }
  (void)FileVariables(v[3]);
  return 0;
}

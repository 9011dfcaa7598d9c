// Helpers shared by the fuzz targets: input splitting and the failure report.
#ifndef XQ_FUZZ_FUZZ_H
#define XQ_FUZZ_FUZZ_H

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace fuzz {

// The input as text.
inline std::string_view Text(const uint8_t* data, size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

// The text cut at every occurrence of svSep.
inline std::vector<std::string> SplitAt(std::string_view sv, std::string_view svSep) {
  std::vector<std::string> v;
  for (;;) {
    size_t pos = sv.find(svSep);
    v.emplace_back(sv.substr(0, pos));
    if (pos == std::string_view::npos) break;
    sv.remove_prefix(pos + svSep.size());
  }
  return v;
}

// The input cut at every byte cSep: several texts from one input, so the
// fuzzer can grow each of them.
inline std::vector<std::string> Split(std::string_view sv, char cSep) {
  return SplitAt(sv, std::string_view(&cSep, 1));
}

// A C string: the text up to its first NUL.
inline std::string CString(std::string_view sv) { return std::string(sv.substr(0, sv.find('\0'))); }

// Printable form for a failure report.
inline std::string Shown(std::string_view sv) {
  std::string str;
  for (unsigned char c : sv) {
    if (c >= 0x20 && c < 0x7F && c != '\\') {
      str += static_cast<char>(c);
    } else {
      char sz[8];
      std::snprintf(sz, sizeof sz, "\\x%02x", c);
      str += sz;
    }
  }
  return str;
}

// A broken property: the report, then abort, which libFuzzer records as a
// crash with its input.
[[noreturn]] inline void Fail(const std::string& strWhat) {
  std::fprintf(stderr, "\nFUZZ PROPERTY BROKEN: %s\n", strWhat.c_str());
  std::abort();
}

}  // namespace fuzz

#endif

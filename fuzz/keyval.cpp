// KeyValFetch, both forms: the word behind a key and its operator. The
// buffer form writes within cbValue bytes (a heap block of exactly that
// size) and gives the string form's word cut to fit.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz/fuzz.h"
#include "lib/cstring.h"

// The input: one byte for the buffer size, then key and arena cut at NUL.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const size_t cbValue = data[0] % 40;
  std::vector<std::string> v = fuzz::Split(fuzz::Text(data + 1, size - 1), '\0');
  v.resize(2);
  const std::string& strKey = v[0];
  const std::string& strArena = v[1];

  std::string strWord = "untouched";
  const bool fFound = KeyValFetch(strKey.c_str(), strArena.c_str(), strWord);

  std::vector<char> vBuffer(cbValue + 1, '#');  // one byte more, to see it stay
  if (cbValue > 0) vBuffer[0] = '\0';
  PSZ psz = KeyValFetch(strKey.c_str(), strArena.c_str(), vBuffer.data(), cbValue);
  if ((psz != nullptr) != fFound) fuzz::Fail("the two forms disagree on finding the key");
  if (vBuffer[cbValue] != '#') fuzz::Fail("wrote past cbValue bytes");
  if (fFound && cbValue > 0 && strWord != "untouched") {
    const std::string strCut = strWord.substr(0, cbValue - 1);
    if (strCut != vBuffer.data()) {
      fuzz::Fail("key [" + fuzz::Shown(strKey) + "] arena [" + fuzz::Shown(strArena) +
                 "]: buffer [" + fuzz::Shown(vBuffer.data()) + "], word [" +
                 fuzz::Shown(strWord) + "]");
    }
  }
  if (fFound != (strArena.find(strKey) != std::string::npos)) {
    fuzz::Fail("key [" + fuzz::Shown(strKey) + "] found where the arena does not hold it, or not "
               "found where it does: [" + fuzz::Shown(strArena) + "]");
  }
  return 0;
}

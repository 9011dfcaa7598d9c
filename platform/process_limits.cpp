/*
 * Works out the argument budget by walking the live environment, so the result changes as
 * variables are set.
 */
#include "platform/process_limits.h"

#include <unistd.h>

#include <cstring>

size_t ProcArgumentSpace() {
  constexpr long kHeadroom = 2048;
  constexpr size_t kFloor = 4096;
  long lMax = sysconf(_SC_ARG_MAX);
  if (lMax <= kHeadroom) return kFloor;
  size_t cbSpace = static_cast<size_t>(lMax - kHeadroom);
  size_t cbEnv = sizeof(char*);  // the vector's final null
  for (char** ppsz = environ; ppsz != nullptr && *ppsz != nullptr; ++ppsz) {
    cbEnv += ProcArgumentCost(std::strlen(*ppsz));
  }
  // Compared as a sum, since subtracting first could wrap size_t.
  return cbSpace > cbEnv + kFloor ? cbSpace - cbEnv : kFloor;
}

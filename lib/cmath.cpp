/*
 * Divides longs as C++ does, after settling the two cases the language leaves undefined.
 */
#include "lib/cmath.h"

#include <climits>

DIV MathDivideLong(long numerator, long denominator) {
  if (denominator == 0) return DIV{0, 0};
  if (numerator == LONG_MIN && denominator == -1) return DIV{LONG_MAX, 0};
  return DIV{numerator / denominator, numerator % denominator};
}

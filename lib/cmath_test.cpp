/*
 * Runs a table of divisions through MathDivideLong, with mixed signs, zero divisors and the limits
 * of long, and compares both parts of each result.
 */
#include "lib/cmath.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>

namespace {

TEST(MathDivideLong, TruncatesTowardZeroAndNeverOverflows) {
  struct Case {
    long lNumerator, lDenominator, lQuotient, lRemainder;
  };
  // A remainder takes the numerator's sign: -7 / 2 gives -3 with -1 left, as -3 * 2 - 1 = -7.
  const Case aCases[] = {
      {7, 2, 3, 1},
      {-7, 2, -3, -1},
      {7, -2, -3, 1},
      {-7, -2, 3, -1},
      {0, 5, 0, 0},
      {7, 0, 0, 0},
      {LONG_MIN, 0, 0, 0},
      {LONG_MIN, -1, LONG_MAX, 0},  // the one quotient that does not fit saturates
      {LONG_MIN, 1, LONG_MIN, 0},
      {LONG_MAX, -1, -LONG_MAX, 0},
      {LONG_MIN, LONG_MAX, -1, -1},
  };
  for (const Case& c : aCases) {
    SCOPED_TRACE(std::to_string(c.lNumerator) + " / " + std::to_string(c.lDenominator));
    const DIV div = MathDivideLong(c.lNumerator, c.lDenominator);
    EXPECT_EQ(div.Quotient, c.lQuotient);
    EXPECT_EQ(div.Remainder, c.lRemainder);
  }
}

}  // namespace

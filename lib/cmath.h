// The library's public surface, used by programs other than xq as well.
//
// Small arithmetic helpers of the library.
#ifndef XQ_LIB_CMATH_H
#define XQ_LIB_CMATH_H

// The result of a division: quotient and remainder, in this order.
struct DIV {
  long Quotient;
  long Remainder;
};

// Signed division truncating toward zero. A denominator of 0 gives quotient 0
// and remainder 0; the one quotient that does not fit (LONG_MIN / -1)
// saturates to LONG_MAX, remainder 0.
DIV MathDivideLong(long numerator, long denominator);

#endif

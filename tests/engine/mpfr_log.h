#pragma once

// Correctly rounded natural logarithms from MPFR, the yardstick of the engine's own, and how near
// a logarithm lies to a rounding midpoint.

#include <mpfr.h>

namespace kep::engine::testing {

// ln x rounded to the nearest double by MPFR, for any double x.
inline double MpfrLog(double x) {
  mpfr_t value;
  mpfr_init2(value, 53);
  mpfr_set_d(value, x, MPFR_RNDN);
  const int inexact = mpfr_log(value, value, MPFR_RNDN);
  // A double's exponent range holds every ln x, so the 53-bit result needs no subnormal fix-up.
  (void)inexact;
  const double result = mpfr_get_d(value, MPFR_RNDN);
  mpfr_clear(value);
  return result;
}

// How many bits past the rounding bit ln x agrees with a midpoint between two doubles:
// -log2(distance to the nearest midpoint in units of the result's last place). A random x gives
// about 1.4; the hardest cases for rounding give 40 and more. Not for x = 1.
inline double MidpointCloseness(double x) {
  constexpr mpfr_prec_t kPrecision = 320;
  mpfr_t exact, rounded, distance;
  mpfr_inits2(kPrecision, exact, distance, static_cast<mpfr_ptr>(nullptr));
  mpfr_init2(rounded, 53);
  mpfr_set_d(exact, x, MPFR_RNDN);
  mpfr_log(exact, exact, MPFR_RNDN);
  mpfr_set(rounded, exact, MPFR_RNDN);
  mpfr_sub(distance, exact, rounded, MPFR_RNDN);  // exact at 320 bits
  mpfr_abs(distance, distance, MPFR_RNDN);
  // t = distance in units of the last place (at most 1/2); 1 - 2t is the gap to the midpoint in
  // units of half the last place.
  mpfr_mul_2si(distance, distance, 54 - mpfr_get_exp(rounded), MPFR_RNDN);
  mpfr_ui_sub(distance, 1, distance, MPFR_RNDN);
  mpfr_log2(distance, distance, MPFR_RNDN);
  const double closeness = -mpfr_get_d(distance, MPFR_RNDN);
  mpfr_clears(exact, rounded, distance, static_cast<mpfr_ptr>(nullptr));
  return closeness;
}

}  // namespace kep::engine::testing

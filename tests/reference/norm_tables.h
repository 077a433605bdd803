#pragma once

// The built-in norm tables, typed out independently of the engine's header so that a changed
// value there is noticed: reference mean and standard deviation of ln(1000 / RMSSD) per age band.

namespace kep_test {

struct NormRow {
  double mu;
  double sd;
};

// Six bands: 19 and below, 20-29, ..., 50-59, 60 and above.
inline constexpr NormRow kKepNorms[6] = {{3.209303, 0.47866},  {3.740639, 0.481592},
                                         {3.946681, 0.456381}, {4.074828, 0.512707},
                                         {4.253924, 0.619627}, {4.39557, 0.76533}};

// Eight bands: 19 and below, 20-29, ..., 70-79, 80 and above.
inline constexpr NormRow kHeartMathNorms[8] = {
    {3.24671, 0.46742}, {3.53055, 0.54867}, {3.7059, 0.60428},  {3.85194, 0.59359},
    {4.09882, 0.59665}, {4.27412, 0.6093},  {4.24359, 0.63136}, {4.43323, 0.64858}};

}  // namespace kep_test

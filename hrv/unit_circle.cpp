// Sine and cosine of whole fractions of a turn from a fixed sequence of IEEE operations. The C
// library's sin and cos differ in their last bit between targets (with and without fused
// multiply-add, for one); these do not, so the spectrum is the same everywhere.

#include <cstdint>

#include "hrv/measures_internal.h"

namespace kep::hrv {
namespace {

constexpr double kTwoPi = 6.283185307179586476925286766559;
constexpr int kTaylorTerms = 10;  // x^19 / 19! < 1e-19 for x <= π/4

// sin x and cos x for 0 <= x <= π/4 by their Taylor series, in Horner form.
void OctantSinCos(double x, double& cosine, double& sine) {
  const double xx = x * x;
  double s = 1;
  double c = 1;
  for (int n = kTaylorTerms - 1; n >= 1; --n) {
    s = 1 - s * xx / ((2 * n) * (2 * n + 1));
    c = 1 - c * xx / ((2 * n - 1) * (2 * n));
  }
  sine = x * s;
  cosine = c;
}

}  // namespace

void UnitPhasor(std::uint64_t steps, std::uint64_t turn, double& cosine, double& sine) {
  const std::uint64_t quarter = turn / 4;
  steps %= turn;
  const std::uint64_t quadrant = steps / quarter;
  std::uint64_t inQuadrant = steps % quarter;
  // Past the octant, the angle's complement in the quadrant swaps sine and cosine.
  const bool complement = 2 * inQuadrant > quarter;
  if (complement) {
    inQuadrant = quarter - inQuadrant;
  }
  double c = 0;
  double s = 0;
  OctantSinCos(kTwoPi * static_cast<double>(inQuadrant) / static_cast<double>(turn), c, s);
  if (complement) {
    const double swapped = c;
    c = s;
    s = swapped;
  }
  switch (quadrant) {
    case 0:
      cosine = c, sine = s;
      break;
    case 1:
      cosine = -s, sine = c;
      break;
    case 2:
      cosine = -c, sine = -s;
      break;
    default:
      cosine = s, sine = -c;
      break;
  }
}

}  // namespace kep::hrv

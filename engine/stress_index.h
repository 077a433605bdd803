#pragma once

#include <array>

namespace kep::engine {

// CalcStressScore clamps a score to [-kScoreLimit, kScoreLimit].
inline constexpr double kScoreLimit = 3.0;

// Where the stress index bands meet on the score axis, ascending. Index 1 lies below the first
// edge, index i + 1 from edge i (included) up to the next one, index 5 from the last edge up.
inline constexpr std::array<double, 4> kIndexBandEdges = {-2.0, -1.0, 1.0, 2.0};

}  // namespace kep::engine

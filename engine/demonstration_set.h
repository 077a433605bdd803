#pragma once

#include <array>

namespace kep::engine {

// Demonstration set 0 in ms, in the order CKEPStressAnalyzer::AddDummyData(0) feeds it. Its total
// stays below the default window, so a fresh analyzer stores it unfiltered.
inline constexpr std::array<unsigned, 35> kDemonstrationSet = {
    895, 841, 815, 848, 867, 823, 974, 974, 827, 820, 811, 766, 792, 757, 792, 830, 854, 800,
    843, 916, 849, 810, 820, 852, 866, 871, 877, 883, 845, 884, 926, 902, 896, 898, 887};

}  // namespace kep::engine

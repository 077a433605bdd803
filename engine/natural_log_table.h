#pragma once

// The reduction table of the engine's natural logarithm (natural_log.cpp), for that file and for
// the tests that check every entry. Not installed with the engine.

#include <cstdint>

namespace kep::engine::natural_log_table {

// A signed fixed-point number: a 256-bit two's complement integer over 2^192, least significant
// limb first. It holds every ln x of a double (|ln x| < 745) with 192 fraction bits.
struct Fixed {
  std::uint64_t limb[4];
};

constexpr int kFractionBits = 192;
constexpr int kScaleBits = 9;  // r = R / 2^9
constexpr int kIntervalBits = 8;

// One interval of the significand: R, and T = -ln r (or -ln 2r when wrapped) three ways.
struct ReductionEntry {
  std::uint64_t r;  // R
  double high;      // T rounded to a double
  double low;       // T - high rounded to a double
  Fixed fixed;      // T rounded to a multiple of 2^-192
};

#include "engine/natural_log_table.inc"

}  // namespace kep::engine::natural_log_table

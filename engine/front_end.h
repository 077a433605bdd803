#pragma once

// What the front ends (the C interface, the Python package, the analysis) need of an analyzer
// beyond its own operations, built on its public state. Not part of the JNI or the C library's
// exports: a static library of its own, linked by the front ends only.

#include <cstddef>
#include <cstdint>

#include "engine/demonstration_set.h"
#include "engine/stress_analyzer.h"

namespace kep::engine {

// Exact total of the stored intervals in ms, also beyond the 2147483647 at which GetSumOfRRIs
// saturates: constant time below that, a sum over the series past it.
[[nodiscard]] std::uint64_t StoredTotalMs(const CKEPStressAnalyzer& analyzer) noexcept;

// Makes room for `more` intervals beyond those stored, so that AddRRI, which ends the process
// when the series cannot grow, never has to grow it. Grows geometrically, so that a stream of
// single additions costs amortised constant time. False, changing nothing, when it cannot grow.
[[nodiscard]] bool ReserveFor(CKEPStressAnalyzer& analyzer, std::size_t more) noexcept;

}  // namespace kep::engine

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

// The exact total of one analyzer's stored series, kept up to date by each interval added
// through it, for a front end that reads the total after every interval: constant time when the
// outlier pass removed nothing older than the new interval, otherwise StoredTotalMs, which costs
// no more than the pass that removed them.
class StoredTotal {
 public:
  // Starts from the series as it is; again after any change made other than through Add.
  void Restart(const CKEPStressAnalyzer& analyzer) noexcept { m_ms = StoredTotalMs(analyzer); }
  // analyzer.AddRRI(rri) and its result, with the total brought up to date.
  int Add(CKEPStressAnalyzer& analyzer, unsigned rri) noexcept;
  [[nodiscard]] std::uint64_t Ms() const noexcept { return m_ms; }

 private:
  std::uint64_t m_ms = 0;
};

// Makes room for `more` intervals beyond those stored, so that AddRRI, which ends the process
// when the series cannot grow, never has to grow it. Grows geometrically, so that a stream of
// single additions costs amortised constant time. False, changing nothing, when it cannot grow.
[[nodiscard]] bool ReserveFor(CKEPStressAnalyzer& analyzer, std::size_t more) noexcept;

}  // namespace kep::engine

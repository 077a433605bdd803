// The four sums of the Lomb-Scargle periodogram at every grid frequency f_k = k * 0.0005 Hz.
//
// The unit phasors e^{iω_k t} of one point for k = 1, 2, ... are successive rotations by
// e^{iω_1 t}; rotating instead of calling sin and cos for every term is what makes a long
// recording affordable. Every kAnchorEvery steps the phasor is set anew from the exact phase, so
// rounding cannot drift. The phase is exact because times are whole ms: ω_k t is k * t_ms turns of
// 2,000,000 ms, reduced in integers. The grid thus falls into kChains chains of kAnchorEvery
// frequencies, each starting from exact phasors: the chains are independent, and they are what
// the threads share out and what the vector lanes hold, one chain to a lane.
//
// Why the bits cannot change with the threads or the lanes: each frequency's sums are formed by
// the same IEEE operations in the same order whatever computes them. Its phasors come from its
// own chain; the points are taken in blocks of kBlockSize, in order; within a block each residue
// of the point's index mod kResidues is summed in order, the four partial sums are combined as
// (r0 + r1) + (r2 + r3) and the block's total is added to the frequency's sum. A lane holds one
// frequency and never part of another's sum, and GCC and Clang vector arithmetic is element-wise
// IEEE arithmetic, rounded to nearest; -ffp-contract=off keeps every product rounded before it is
// added (no fused multiply-add), so a lane computes exactly what the scalar code does. A thread
// takes whole chains and writes only their frequencies, so the thread does not matter either.

#include <array>
#include <cstddef>
#include <cstdint>
#include <utility>

#include "hrv/measures_internal.h"

#if defined(__GNUC__)
#define KEP_HRV_ALWAYS_INLINE inline __attribute__((always_inline))
#else
#define KEP_HRV_ALWAYS_INLINE inline
#endif

namespace kep::hrv::internal {
namespace {

constexpr std::uint64_t kTurnMs = 2'000'000;  // 1 / 0.0005 Hz
constexpr std::uint64_t kCoarseSteps = 1000;  // phase table: kTurnMs = kCoarseSteps * kFineSteps
constexpr std::uint64_t kFineSteps = kTurnMs / kCoarseSteps;
constexpr std::size_t kAnchorEvery = 32;  // rotations between exact phasors: a chain's length
constexpr std::size_t kChains = (kGridSize + kAnchorEvery - 1) / kAnchorEvery;
constexpr std::size_t kBlockSize = 256;  // points whose phasors stay in the L1 cache together
constexpr std::size_t kResidues = 4;     // partial sums per frequency and block
constexpr std::size_t kPerResidue = kBlockSize / kResidues;
// Fewer points than this are summed on the caller's thread alone: waking others would cost more.
constexpr std::size_t kPointsWorthThreads = 64;

// e^{2πi r / kTurnMs} for any whole r in [0, kTurnMs), as the product of a coarse and a fine
// phasor from tables: as accurate as sin and cos, at the cost of one complex product.
class PhasorTable {
 public:
  PhasorTable() {
    for (std::uint64_t a = 0; a < kCoarseSteps; ++a) {
      UnitPhasor(a, kCoarseSteps, m_coarseCos[a], m_coarseSin[a]);
    }
    for (std::uint64_t b = 0; b < kFineSteps; ++b) {
      UnitPhasor(b, kTurnMs, m_fineCos[b], m_fineSin[b]);
    }
  }

  void Phasor(std::uint64_t turnFraction, double& cosine, double& sine) const {
    const std::uint64_t a = turnFraction / kFineSteps;
    const std::uint64_t b = turnFraction % kFineSteps;
    cosine = m_coarseCos[a] * m_fineCos[b] - m_coarseSin[a] * m_fineSin[b];
    sine = m_coarseSin[a] * m_fineCos[b] + m_coarseCos[a] * m_fineSin[b];
  }

 private:
  std::array<double, kCoarseSteps> m_coarseCos{}, m_coarseSin{};
  std::array<double, kFineSteps> m_fineCos{}, m_fineSin{};
};

const PhasorTable& Phasors() {
  static const PhasorTable table;
  return table;
}

// A block of points in slots grouped by residue (the point's index mod kResidues), each group in
// order: centred value, t_ms mod kTurnMs (ω_1 t in turns) and e^{iω_1 t}, the rotation from one
// grid frequency to the next.
struct Block {
  std::size_t count = 0;
  std::array<double, kBlockSize> y{}, stepCos{}, stepSin{};
  std::array<std::uint64_t, kBlockSize> phase{};

  static std::size_t FirstSlot(std::size_t residue) { return residue * kPerResidue; }
  [[nodiscard]] std::size_t CountOf(std::size_t residue) const {
    return (count + kResidues - 1 - residue) / kResidues;
  }
};

// Appends a point to a block that has room for it.
void AddPoint(Block& block, double y, std::uint64_t endMs, const PhasorTable& phasors) {
  const std::size_t slot = Block::FirstSlot(block.count % kResidues) + block.count / kResidues;
  ++block.count;
  block.y[slot] = y;
  block.phase[slot] = endMs % kTurnMs;
  phasors.Phasor(block.phase[slot], block.stepCos[slot], block.stepSin[slot]);
}

// W frequencies side by side: a GCC/Clang vector of W doubles, plain double for one.
template <std::size_t W>
struct LaneType;
template <>
struct LaneType<1> {
  using Type = double;
};
template <>
struct LaneType<2> {
  using Type = double __attribute__((vector_size(2 * sizeof(double))));
};
template <>
struct LaneType<4> {
  using Type = double __attribute__((vector_size(4 * sizeof(double))));
};
template <>
struct LaneType<8> {
  using Type = double __attribute__((vector_size(8 * sizeof(double))));
};
template <std::size_t W>
using Lanes = typename LaneType<W>::Type;

template <std::size_t W>
KEP_HRV_ALWAYS_INLINE double LaneOf(const Lanes<W>& lanes, std::size_t lane) {
  if constexpr (W == 1) {
    return lanes;
  } else {
    return lanes[lane];
  }
}

template <std::size_t W>
KEP_HRV_ALWAYS_INLINE void SetLane(Lanes<W>& lanes, std::size_t lane, double value) {
  if constexpr (W == 1) {
    lanes = value;
  } else {
    lanes[lane] = value;
  }
}

// The value in every lane: lane 0 shuffled into all, one broadcast instruction (adding the value
// to zeros would turn -0 into +0; GCC forms a vector of copies of a value one lane at a time
// where the width is chosen by a target attribute). An out parameter: a function of the
// baseline target may not return an AVX vector.
template <std::size_t W, std::size_t... Lane>
KEP_HRV_ALWAYS_INLINE void Broadcast(const Lanes<W>& first, Lanes<W>& lanes,
                                     std::index_sequence<Lane...> /*lanes*/) {
  lanes = __builtin_shufflevector(first, first, ((void)Lane, 0)...);
}

template <std::size_t W>
KEP_HRV_ALWAYS_INLINE void Splat(double value, Lanes<W>& lanes) {
  if constexpr (W == 1) {
    lanes = value;
  } else {
    Lanes<W> first{};
    first[0] = value;
    Broadcast<W>(first, lanes, std::make_index_sequence<W>{});
  }
}

enum Quantity : std::size_t { kYCos, kYSin, kCos2, kHalfSin2, kQuantities };

// W chains, one to a lane: every point's current phasors, and each quantity's sum over the blocks
// so far at each step of the chains.
template <std::size_t W>
struct Chains {
  std::array<Lanes<W>, kBlockSize> cos{}, sin{};
  std::array<std::array<Lanes<W>, kQuantities>, kAnchorEvery> sums{};
};

// The grid index k - 1 that a chain's step computes; kGridSize and more past the grid's end.
constexpr std::size_t GridIndex(std::size_t chain, std::size_t step) {
  return chain * kAnchorEvery + step;
}

// Sets the phasors to e^{iω_k t} exactly for the first frequency of each lane's chain.
template <std::size_t W>
KEP_HRV_ALWAYS_INLINE void Anchor(const Block& block, std::size_t firstChain, Chains<W>& chains) {
  const PhasorTable& phasors = Phasors();
  for (std::size_t residue = 0; residue < kResidues; ++residue) {
    const std::size_t first = Block::FirstSlot(residue);
    for (std::size_t slot = first; slot < first + block.CountOf(residue); ++slot) {
      for (std::size_t lane = 0; lane < W; ++lane) {
        const std::uint64_t k = GridIndex(firstChain + lane, 0) + 1;
        double cosine = 0;
        double sine = 0;
        phasors.Phasor(k * block.phase[slot] % kTurnMs, cosine, sine);
        SetLane<W>(chains.cos[slot], lane, cosine);
        SetLane<W>(chains.sin[slot], lane, sine);
      }
    }
  }
}

template <std::size_t W>
struct Terms {
  std::array<Lanes<W>, kQuantities> sum{};
};

// Adds the terms of one residue's points at the lanes' current frequencies and rotates their
// phasors on to the next ones.
template <std::size_t W>
KEP_HRV_ALWAYS_INLINE void AddResidue(const Block& block, std::size_t residue, Chains<W>& chains,
                                      Terms<W>& terms) {
  Lanes<W> yCos = terms.sum[kYCos];
  Lanes<W> ySin = terms.sum[kYSin];
  Lanes<W> cos2 = terms.sum[kCos2];
  Lanes<W> halfSin2 = terms.sum[kHalfSin2];
  const std::size_t first = Block::FirstSlot(residue);
  const std::size_t count = block.CountOf(residue);
  const double* const values = block.y.data() + first;
  const double* const stepCosines = block.stepCos.data() + first;
  const double* const stepSines = block.stepSin.data() + first;
  Lanes<W>* const cosines = chains.cos.data() + first;
  Lanes<W>* const sines = chains.sin.data() + first;
  for (std::size_t i = 0; i < count; ++i) {
    const Lanes<W> c = cosines[i];
    const Lanes<W> s = sines[i];
    Lanes<W> y, stepCos, stepSin;
    Splat<W>(values[i], y);
    Splat<W>(stepCosines[i], stepCos);
    Splat<W>(stepSines[i], stepSin);
    yCos += y * c;
    ySin += y * s;
    cos2 += c * c - s * s;
    halfSin2 += c * s;
    cosines[i] = c * stepCos - s * stepSin;
    sines[i] = s * stepCos + c * stepSin;
  }
  terms.sum = {yCos, ySin, cos2, halfSin2};
}

// Steps the lanes take: a chain's length, fewer where even the first lane's runs past the grid.
constexpr std::size_t StepsOf(std::size_t firstChain) {
  const std::size_t end = GridIndex(firstChain, kAnchorEvery);
  return end <= kGridSize ? kAnchorEvery : kGridSize - GridIndex(firstChain, 0);
}

// Adds a block's terms to the sums of every frequency of the lanes' chains.
template <std::size_t W>
KEP_HRV_ALWAYS_INLINE void AddBlockInLanes(const Block& block, std::size_t firstChain,
                                           Chains<W>& chains) {
  Anchor<W>(block, firstChain, chains);
  for (std::size_t step = 0; step < StepsOf(firstChain); ++step) {
    std::array<Terms<W>, kResidues> partial{};
    for (std::size_t residue = 0; residue < kResidues; ++residue) {
      AddResidue<W>(block, residue, chains, partial[residue]);
    }
    for (std::size_t q = 0; q < kQuantities; ++q) {
      chains.sums[step][q] +=
          (partial[0].sum[q] + partial[1].sum[q]) + (partial[2].sum[q] + partial[3].sum[q]);
    }
  }
}

template <std::size_t W>
using AddBlockFunction = void (*)(const Block&, std::size_t, Chains<W>&);

// Each width compiled for the instructions it needs; AVX2 and AVX-512 only where the processor
// has them (the baseline of x86-64 is SSE2).
void AddBlockPlain(const Block& block, std::size_t firstChain, Chains<1>& chains) {
  AddBlockInLanes<1>(block, firstChain, chains);
}

void AddBlockPairs(const Block& block, std::size_t firstChain, Chains<2>& chains) {
  AddBlockInLanes<2>(block, firstChain, chains);
}

#if defined(__x86_64__) && defined(__GNUC__)
#define KEP_HRV_AVX2 1
__attribute__((target("avx2"))) void AddBlockAvx2(const Block& block, std::size_t firstChain,
                                                  Chains<4>& chains) {
  AddBlockInLanes<4>(block, firstChain, chains);
}

__attribute__((target("avx512f"))) void AddBlockAvx512(const Block& block, std::size_t firstChain,
                                                       Chains<8>& chains) {
  AddBlockInLanes<8>(block, firstChain, chains);
}
#endif

// Writes the sums of the lanes' frequencies that lie on the grid.
template <std::size_t W>
void Store(const Chains<W>& chains, std::size_t firstChain, FrequencySums& sums) {
  for (std::size_t step = 0; step < kAnchorEvery; ++step) {
    for (std::size_t lane = 0; lane < W; ++lane) {
      const std::size_t k = GridIndex(firstChain + lane, step);
      if (k < kGridSize) {
        const auto& total = chains.sums[step];
        sums.yCos[k] = LaneOf<W>(total[kYCos], lane);
        sums.ySin[k] = LaneOf<W>(total[kYSin], lane);
        sums.cos2[k] = LaneOf<W>(total[kCos2], lane);
        sums.halfSin2[k] = LaneOf<W>(total[kHalfSin2], lane);
      }
    }
  }
}

struct SumsJob {
  const IntervalSeries* series;
  double mean;
  FrequencySums* sums;
};

// Unit u of a job: the chains u * W .. u * W + W - 1 over every point.
template <std::size_t W, AddBlockFunction<W> AddBlock>
void SumChains(void* context, std::size_t unit) {
  const SumsJob& job = *static_cast<const SumsJob*>(context);
  const PhasorTable& phasors = Phasors();
  const std::size_t firstChain = unit * W;
  Chains<W> chains;
  Block block;
  job.series->ForEach([&](std::uint32_t intervalMs, std::uint64_t endMs) {
    AddPoint(block, intervalMs - job.mean, endMs, phasors);
    if (block.count == kBlockSize) {
      AddBlock(block, firstChain, chains);
      block.count = 0;
    }
  });
  if (block.count > 0) {
    AddBlock(block, firstChain, chains);
  }
  Store<W>(chains, firstChain, *job.sums);
}

struct LaneWidth {
  std::size_t lanes;
  UnitTask sumChains;
  bool (*runsHere)();
};

bool Always() {
  return true;
}

#ifdef KEP_HRV_AVX2
bool HasAvx2() {
  return __builtin_cpu_supports("avx2");
}

bool HasAvx512() {
  return __builtin_cpu_supports("avx512f");
}
#endif

// Narrowest first. Each divides kChains, so that a unit holds whole chains.
constexpr LaneWidth kLaneWidths[] = {
    {1, &SumChains<1, &AddBlockPlain>, &Always},
    {2, &SumChains<2, &AddBlockPairs>, &Always},
#ifdef KEP_HRV_AVX2
    {4, &SumChains<4, &AddBlockAvx2>, &HasAvx2},
    {8, &SumChains<8, &AddBlockAvx512>, &HasAvx512},
#endif
};

const LaneWidth& Widest() {
  static const LaneWidth* const widest = [] {
    const LaneWidth* found = &kLaneWidths[0];
    for (const LaneWidth& width : kLaneWidths) {
      if (width.runsHere()) {
        found = &width;
      }
    }
    return found;
  }();
  return *widest;
}

const LaneWidth& WidthOf(std::size_t lanes) {
  for (const LaneWidth& width : kLaneWidths) {
    if (width.lanes == lanes && width.runsHere()) {
      return width;
    }
  }
  return Widest();
}

static_assert(kChains % 8 == 0, "every width takes whole chains");

}  // namespace

bool RunsLanes(std::size_t lanes) {
  for (const LaneWidth& width : kLaneWidths) {
    if (width.lanes == lanes) {
      return width.runsHere();
    }
  }
  return false;
}

void SumFrequencies(const IntervalSeries& series, double mean, unsigned threads, std::size_t lanes,
                    FrequencySums& sums) {
  const LaneWidth& width = lanes == kWidestLanes ? Widest() : WidthOf(lanes);
  SumsJob job{&series, mean, &sums};
  RunUnits(kChains / width.lanes, series.Size() < kPointsWorthThreads ? 1 : threads,
           width.sumChains, &job);
}

}  // namespace kep::hrv::internal

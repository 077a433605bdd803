// The four sums of the Lomb-Scargle periodogram at every grid frequency f_k = k * 0.0005 Hz.
//
// The unit phasors e^{iω_k t} of one point for k = 1, 2, ... are successive rotations by
// e^{iω_1 t}; rotating instead of calling sin and cos for every term is what makes a long
// recording affordable. Every kAnchorEvery steps the phasor is set anew from the exact phase, so
// rounding cannot drift. The phase is exact because times are whole ms: ω_k t is k * t_ms turns of
// 2,000,000 ms, reduced in integers. The grid thus falls into kChains chains of kAnchorEvery
// frequencies, each starting from exact phasors: the chains are independent, and they are what
// the threads share out. The vector lanes hold either several chains' frequencies for one point
// (plain code and pairs) or four successive points, one of each residue below, for one or two
// chains (AVX2, AVX-512): the second gives the threads twice or four times as many groups of
// chains to share out as a chain to a lane would.
//
// Why the bits cannot change with the threads or the lanes: each frequency's sums are formed by
// the same IEEE operations in the same order whatever computes them. Its phasors come from its
// own chain; the points are taken in blocks of kBlockSize, in order; within a block each residue
// of the point's index mod kResidues is summed in order, the four partial sums are combined as
// (r0 + r1) + (r2 + r3) and the block's total is added to the frequency's sum. A lane holds one
// residue's partial sum of one frequency and never part of another's, and GCC and Clang vector
// arithmetic is element-wise IEEE arithmetic, rounded to nearest; -ffp-contract=off keeps every
// product rounded before it is added (no fused multiply-add), so a lane computes exactly what the
// scalar code does. A thread takes whole chains and writes only their frequencies, so the thread
// does not matter either.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <thread>
#include <utility>

#include "hrv/kernels.h"
#include "hrv/measures_internal.h"

#if defined(__GNUC__)
#define KEP_HRV_ALWAYS_INLINE inline __attribute__((always_inline))
#else
#define KEP_HRV_ALWAYS_INLINE inline
#endif

namespace kep::hrv::internal {
namespace {

constexpr std::uint64_t kTurnMs = kGridTurnMs;
constexpr std::uint64_t kCoarseSteps = 1000;  // phase table: kTurnMs = kCoarseSteps * kFineSteps
constexpr std::uint64_t kFineSteps = kTurnMs / kCoarseSteps;
constexpr std::size_t kAnchorEvery = 32;  // rotations between exact phasors: a chain's length
constexpr std::size_t kChains = (kGridSize + kAnchorEvery - 1) / kAnchorEvery;
constexpr std::size_t kBlockSize = 256;  // points whose phasors stay in the L1 cache together
constexpr std::size_t kResidues = 4;     // partial sums per frequency and block
// The least work worth a unit of its own, in points times chains (about 90 µs of one core): handing
// a unit to another thread costs a few µs, waking a sleeping one tens, and far more when the
// machine is busy; a 5-minute segment is summed on the caller's thread.
constexpr std::size_t kPointChainsPerUnit = 8192;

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

// A block of points in order: centred value, t_ms mod kTurnMs (ω_1 t in turns) and e^{iω_1 t},
// the rotation from one grid frequency to the next. Point i belongs to residue i mod kResidues.
struct Block {
  const PhasorTable* phasors = nullptr;  // looked up once, not at every anchor
  std::size_t serial = 0;                // numbers the blocks of a unit from 1
  std::size_t count = 0;
  std::array<double, kBlockSize> y{}, stepCos{}, stepSin{};
  std::array<std::uint64_t, kBlockSize> phase{};
};

// Appends a point to a block that has room for it.
void AddPoint(Block& block, double y, std::uint64_t endMs, const PhasorTable& phasors) {
  const std::size_t i = block.count++;
  block.y[i] = y;
  block.phase[i] = endMs % kTurnMs;
  phasors.Phasor(block.phase[i], block.stepCos[i], block.stepSin[i]);
}

// W doubles side by side: a GCC/Clang vector, plain double for one.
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

// Lane 0 of from in every lane, and lanes 0 .. From - 1 of from repeated: one shuffle each
// (setting one lane at a time, GCC chains W dependent instructions where a target attribute
// chooses the width).
template <std::size_t W, std::size_t From, std::size_t... Lane>
KEP_HRV_ALWAYS_INLINE void Broadcast(const Lanes<From>& from, Lanes<W>& lanes,
                                     std::index_sequence<Lane...> /*lanes*/) {
  lanes = __builtin_shufflevector(from, from, ((void)Lane, 0)...);
}

template <std::size_t W, std::size_t From, std::size_t... Lane>
KEP_HRV_ALWAYS_INLINE void Repeat(const Lanes<From>& from, Lanes<W>& lanes,
                                  std::index_sequence<Lane...> /*lanes*/) {
  lanes = __builtin_shufflevector(from, from, (Lane % From)...);
}

// The value in every lane (adding it to zeros would turn -0 into +0). Out parameters here and
// below: a function of the baseline target may not return an AVX vector.
template <std::size_t W>
KEP_HRV_ALWAYS_INLINE void Splat(double value, Lanes<W>& lanes) {
  if constexpr (W == 1) {
    lanes = value;
  } else {
    Lanes<W> first{};
    first[0] = value;
    Broadcast<W, W>(first, lanes, std::make_index_sequence<W>{});
  }
}

// The four values from `values` on, repeated in every group of four lanes.
template <std::size_t W>
KEP_HRV_ALWAYS_INLINE void LoadFour(const double* values, Lanes<W>& lanes) {
  Lanes<4> four;
  std::memcpy(&four, values, sizeof four);
  if constexpr (W == 4) {
    lanes = four;
  } else {
    Repeat<W, 4>(four, lanes, std::make_index_sequence<W>{});
  }
}

enum Quantity : std::size_t { kYCos, kYSin, kCos2, kHalfSin2, kQuantities };

// The grid index k - 1 that a chain's step computes; kGridSize and more past the grid's end.
constexpr std::size_t GridIndex(std::size_t chain, std::size_t step) {
  return chain * kAnchorEvery + step;
}

// Steps the chains from firstChain on take: a chain's length, fewer where even the first one runs
// past the grid.
constexpr std::size_t StepsOf(std::size_t firstChain) {
  const std::size_t end = GridIndex(firstChain, kAnchorEvery);
  return end <= kGridSize ? kAnchorEvery : kGridSize - GridIndex(firstChain, 0);
}

// The phasor e^{iω_k t_i} for the first frequency k of a chain, exactly.
KEP_HRV_ALWAYS_INLINE void AnchorPhasor(const Block& block, std::size_t i, std::size_t chain,
                                        double& cosine, double& sine) {
  const std::uint64_t k = GridIndex(chain, 0) + 1;
  block.phasors->Phasor(k * block.phase[i] % kTurnMs, cosine, sine);
}

// ---- Frequencies side by side: W chains, one to a lane, each point's phasors in one vector.

template <std::size_t W>
struct FrequencyLanes {
  static constexpr std::size_t kChainsPerGroup = W;
  // The phasors of every point of the block at the lanes' current frequencies.
  struct Phasors {
    std::array<Lanes<W>, kBlockSize> cos{}, sin{};
  };
  // Each quantity's sum over the blocks so far at each step of the chains.
  using Sums = std::array<std::array<Lanes<W>, kQuantities>, kAnchorEvery>;
};

template <std::size_t W>
struct Terms {
  std::array<Lanes<W>, kQuantities> sum{};
};

// Adds the terms of one residue's points at the lanes' current frequencies and rotates their
// phasors on to the next ones.
template <std::size_t W>
KEP_HRV_ALWAYS_INLINE void AddResidue(const Block& block, std::size_t residue,
                                      typename FrequencyLanes<W>::Phasors& phasors,
                                      Terms<W>& terms) {
  Lanes<W> yCos = terms.sum[kYCos];
  Lanes<W> ySin = terms.sum[kYSin];
  Lanes<W> cos2 = terms.sum[kCos2];
  Lanes<W> halfSin2 = terms.sum[kHalfSin2];
  for (std::size_t i = residue; i < block.count; i += kResidues) {
    const Lanes<W> c = phasors.cos[i];
    const Lanes<W> s = phasors.sin[i];
    Lanes<W> y, stepCos, stepSin;
    Splat<W>(block.y[i], y);
    Splat<W>(block.stepCos[i], stepCos);
    Splat<W>(block.stepSin[i], stepSin);
    yCos += y * c;
    ySin += y * s;
    cos2 += c * c - s * s;
    halfSin2 += c * s;
    phasors.cos[i] = c * stepCos - s * stepSin;
    phasors.sin[i] = s * stepCos + c * stepSin;
  }
  terms.sum = {yCos, ySin, cos2, halfSin2};
}

// Adds a block's terms to the sums of every frequency of the lanes' chains.
template <std::size_t W>
KEP_HRV_ALWAYS_INLINE void AddBlockInFrequencyLanes(const Block& block, std::size_t group,
                                                    typename FrequencyLanes<W>::Phasors& phasors,
                                                    typename FrequencyLanes<W>::Sums& sums) {
  const std::size_t firstChain = group * W;
  for (std::size_t i = 0; i < block.count; ++i) {
    for (std::size_t lane = 0; lane < W; ++lane) {
      double cosine = 0;
      double sine = 0;
      AnchorPhasor(block, i, firstChain + lane, cosine, sine);
      SetLane<W>(phasors.cos[i], lane, cosine);
      SetLane<W>(phasors.sin[i], lane, sine);
    }
  }
  for (std::size_t step = 0; step < StepsOf(firstChain); ++step) {
    std::array<Terms<W>, kResidues> partial{};
    for (std::size_t residue = 0; residue < kResidues; ++residue) {
      AddResidue<W>(block, residue, phasors, partial[residue]);
    }
    for (std::size_t q = 0; q < kQuantities; ++q) {
      sums[step][q] +=
          (partial[0].sum[q] + partial[1].sum[q]) + (partial[2].sum[q] + partial[3].sum[q]);
    }
  }
}

template <std::size_t W>
void StoreFrequencyLanes(const typename FrequencyLanes<W>::Sums& sums, std::size_t group,
                         FrequencySums& out) {
  for (std::size_t step = 0; step < kAnchorEvery; ++step) {
    for (std::size_t lane = 0; lane < W; ++lane) {
      const std::size_t k = GridIndex(group * W + lane, step);
      if (k < kGridSize) {
        out.yCos[k] = LaneOf<W>(sums[step][kYCos], lane);
        out.ySin[k] = LaneOf<W>(sums[step][kYSin], lane);
        out.cos2[k] = LaneOf<W>(sums[step][kCos2], lane);
        out.halfSin2[k] = LaneOf<W>(sums[step][kHalfSin2], lane);
      }
    }
  }
}

// ---- Points side by side: lane 4c + r holds residue r of chain c of the group, so that a vector
// holds four successive points at C chains' current frequencies. Each lane sums its residue's
// points in order, as the residue's partial sum does; the partial sums are then combined as
// (r0 + r1) + (r2 + r3). Lanes past the block's last point hold zero phasors, whose terms are
// zeros: adding a zero of either sign leaves a sum that started at +0 unchanged (such a sum is
// never -0).

template <std::size_t C>
struct PointLanes {
  static constexpr std::size_t kChainsPerGroup = C;
  static constexpr std::size_t W = kResidues * C;
  struct Phasors {
    std::array<Lanes<W>, kBlockSize / kResidues> cos{}, sin{};
    // With two chains or more, the block's values and rotations with each four points repeated
    // for every chain, formed once a block for all the unit's groups: one load each in the inner
    // loop instead of a load and a shuffle.
    std::array<Lanes<W>, kBlockSize / kResidues> y{}, stepCos{}, stepSin{};
    std::size_t preparedBlock = 0;  // the serial of the block they are of; 0: none
  };
  using Sums = std::array<std::array<std::array<double, kQuantities>, kAnchorEvery>, C>;
};

template <std::size_t C>
KEP_HRV_ALWAYS_INLINE void AddBlockInPointLanes(const Block& block, std::size_t group,
                                                typename PointLanes<C>::Phasors& phasors,
                                                typename PointLanes<C>::Sums& sums) {
  constexpr std::size_t W = PointLanes<C>::W;
  const std::size_t firstChain = group * C;
  const std::size_t fours = (block.count + kResidues - 1) / kResidues;
  if constexpr (C > 1) {
    if (phasors.preparedBlock != block.serial) {
      phasors.preparedBlock = block.serial;
      for (std::size_t j = 0; j < fours; ++j) {
        LoadFour<W>(block.y.data() + j * kResidues, phasors.y[j]);
        LoadFour<W>(block.stepCos.data() + j * kResidues, phasors.stepCos[j]);
        LoadFour<W>(block.stepSin.data() + j * kResidues, phasors.stepSin[j]);
      }
    }
  }
  for (std::size_t j = 0; j < fours; ++j) {
    for (std::size_t lane = 0; lane < W; ++lane) {
      const std::size_t i = j * kResidues + lane % kResidues;
      double cosine = 0;
      double sine = 0;
      if (i < block.count) {
        AnchorPhasor(block, i, firstChain + lane / kResidues, cosine, sine);
      }
      SetLane<W>(phasors.cos[j], lane, cosine);
      SetLane<W>(phasors.sin[j], lane, sine);
    }
  }
  for (std::size_t step = 0; step < StepsOf(firstChain); ++step) {
    Lanes<W> yCos{}, ySin{}, cos2{}, halfSin2{};
    for (std::size_t j = 0; j < fours; ++j) {
      const Lanes<W> c = phasors.cos[j];
      const Lanes<W> s = phasors.sin[j];
      Lanes<W> y, stepCos, stepSin;
      if constexpr (C > 1) {
        y = phasors.y[j];
        stepCos = phasors.stepCos[j];
        stepSin = phasors.stepSin[j];
      } else {
        LoadFour<W>(block.y.data() + j * kResidues, y);
        LoadFour<W>(block.stepCos.data() + j * kResidues, stepCos);
        LoadFour<W>(block.stepSin.data() + j * kResidues, stepSin);
      }
      yCos += y * c;
      ySin += y * s;
      cos2 += c * c - s * s;
      halfSin2 += c * s;
      phasors.cos[j] = c * stepCos - s * stepSin;
      phasors.sin[j] = s * stepCos + c * stepSin;
    }
    const Lanes<W> partial[kQuantities] = {yCos, ySin, cos2, halfSin2};
    for (std::size_t chain = 0; chain < C; ++chain) {
      const std::size_t r0 = chain * kResidues;
      for (std::size_t q = 0; q < kQuantities; ++q) {
        sums[chain][step][q] +=
            (partial[q][r0] + partial[q][r0 + 1]) + (partial[q][r0 + 2] + partial[q][r0 + 3]);
      }
    }
  }
}

template <std::size_t C>
void StorePointLanes(const typename PointLanes<C>::Sums& sums, std::size_t group,
                     FrequencySums& out) {
  for (std::size_t chain = 0; chain < C; ++chain) {
    for (std::size_t step = 0; step < kAnchorEvery; ++step) {
      const std::size_t k = GridIndex(group * C + chain, step);
      if (k < kGridSize) {
        out.yCos[k] = sums[chain][step][kYCos];
        out.ySin[k] = sums[chain][step][kYSin];
        out.cos2[k] = sums[chain][step][kCos2];
        out.halfSin2[k] = sums[chain][step][kHalfSin2];
      }
    }
  }
}

// Each width compiled for the instructions it needs; AVX2 and AVX-512 only where the processor
// has them (the baseline of x86-64 is SSE2).
void AddBlockPlain(const Block& block, std::size_t group, FrequencyLanes<1>::Phasors& phasors,
                   FrequencyLanes<1>::Sums& sums) {
  AddBlockInFrequencyLanes<1>(block, group, phasors, sums);
}

void AddBlockPairs(const Block& block, std::size_t group, FrequencyLanes<2>::Phasors& phasors,
                   FrequencyLanes<2>::Sums& sums) {
  AddBlockInFrequencyLanes<2>(block, group, phasors, sums);
}

#ifdef KEP_HRV_X86_KERNELS
__attribute__((target("avx2"))) void AddBlockAvx2(const Block& block, std::size_t group,
                                                  PointLanes<1>::Phasors& phasors,
                                                  PointLanes<1>::Sums& sums) {
  AddBlockInPointLanes<1>(block, group, phasors, sums);
}

__attribute__((target("avx512f"))) void AddBlockAvx512(const Block& block, std::size_t group,
                                                       PointLanes<2>::Phasors& phasors,
                                                       PointLanes<2>::Sums& sums) {
  AddBlockInPointLanes<2>(block, group, phasors, sums);
}
#endif

struct SumsJob {
  const IntervalSeries* series;
  double mean;
  std::size_t groups;         // of chains, kChains / chains a group
  std::size_t groupsPerUnit;  // the last unit may have fewer
  FrequencySums* sums;
};

// The most groups a unit holds: all, when one thread sums them.
constexpr std::size_t kMostGroups = kChains;

// Unit u of a job: its groups of chains over every point, each block of points formed once for
// all of them.
template <typename Layout,
          void (*AddBlock)(const Block&, std::size_t, typename Layout::Phasors&,
                           typename Layout::Sums&),
          void (*StoreGroup)(const typename Layout::Sums&, std::size_t, FrequencySums&)>
void SumGroups(void* context, std::size_t unit) {
  const SumsJob& job = *static_cast<const SumsJob*>(context);
  const PhasorTable& phasors = Phasors();
  const std::size_t first = unit * job.groupsPerUnit;
  const std::size_t count = std::min(job.groupsPerUnit, job.groups - first);
  std::array<typename Layout::Sums, kMostGroups / Layout::kChainsPerGroup> sums{};
  typename Layout::Phasors current;
  Block block;
  block.phasors = &phasors;
  auto addBlock = [&] {
    ++block.serial;
    for (std::size_t g = 0; g < count; ++g) {
      AddBlock(block, first + g, current, sums[g]);
    }
    block.count = 0;
  };
  job.series->ForEach([&](std::uint32_t intervalMs, std::uint64_t endMs) {
    AddPoint(block, intervalMs - job.mean, endMs, phasors);
    if (block.count == kBlockSize) {
      addBlock();
    }
  });
  if (block.count > 0) {
    addBlock();
  }
  for (std::size_t g = 0; g < count; ++g) {
    StoreGroup(sums[g], first + g, *job.sums);
  }
}

// The sums' code of each kernel's width (kernels.h says which kernel needs what).
struct LaneWidth {
  std::size_t lanes;
  std::size_t chainsPerGroup;
  UnitTask sumGroups;
};

constexpr LaneWidth kLaneWidths[] = {
    {1, 1, &SumGroups<FrequencyLanes<1>, &AddBlockPlain, &StoreFrequencyLanes<1>>},
    {2, 2, &SumGroups<FrequencyLanes<2>, &AddBlockPairs, &StoreFrequencyLanes<2>>},
#ifdef KEP_HRV_X86_KERNELS
    {4, 1, &SumGroups<PointLanes<1>, &AddBlockAvx2, &StorePointLanes<1>>},
    {8, 2, &SumGroups<PointLanes<2>, &AddBlockAvx512, &StorePointLanes<2>>},
#endif
};

// The width of lanes if a kernel of it runs here, else the selected kernel's.
const LaneWidth& WidthOf(std::size_t lanes) {
  if (lanes == kSelectedLanes || !RunsLanes(lanes)) {
    lanes = SelectedKernel().sumLanes;
  }
  for (const LaneWidth& width : kLaneWidths) {
    if (width.lanes == lanes) {
      return width;
    }
  }
  return kLaneWidths[0];
}

static_assert(kChains % 2 == 0, "every width takes whole chains");

}  // namespace

bool RunsLanes(std::size_t lanes) {
  for (const Kernel* kernel = KernelsBegin(); kernel != KernelsEnd(); ++kernel) {
    if (kernel->sumLanes == lanes && RunsHere(*kernel)) {
      return true;
    }
  }
  return false;
}

void SumFrequencies(const IntervalSeries& series, double mean, unsigned threads, std::size_t lanes,
                    FrequencySums& sums) {
  const LaneWidth& width = WidthOf(lanes);
  static const std::size_t cores = std::max(1u, std::thread::hardware_concurrency());
  const std::size_t groups = kChains / width.chainsPerGroup;
  const std::size_t worthUnits =
      std::max<std::size_t>(1, series.Size() * kChains / kPointChainsPerUnit);
  // As many units as threads, each of whole groups (a unit forms each block of points once for
  // all of them), and no more than the work is worth.
  const std::size_t units = std::min({threads == 0 ? cores : threads, groups, worthUnits});
  const std::size_t perUnit = (groups + units - 1) / units;
  SumsJob job{&series, mean, groups, perUnit, &sums};
  RunUnits((groups + perUnit - 1) / perUnit, threads, width.sumGroups, &job);
}

}  // namespace kep::hrv::internal

namespace kep::hrv {

void GridPhasor(std::uint64_t turnFraction, double& cosine, double& sine) {
  internal::Phasors().Phasor(turnFraction, cosine, sine);
}

}  // namespace kep::hrv

#pragma once

// The one registry of the spectrum's vector kernels: each computes the frequency sums some lanes
// at a time and the PSD from them, needs some instruction sets, and gives the same bits as every
// other. One selection for the whole library: the widest kernel this processor runs, or the one
// that the environment variable KEP_HRV_KERNEL names (plain, pairs, avx2, avx512), so that a test
// or a benchmark can pin a kernel. Not installed with the library.

#include <cstddef>

#include "hrv/hrv.h"

namespace kep::hrv::internal {

// Instruction sets beyond the target's baseline (SSE2 on x86-64, NEON on arm64), as bits.
enum InstructionSet : unsigned {
  kAvx2 = 1u << 0,
  kAvx512f = 1u << 1,
};

using PsdFunction = void (*)(double durationS, double count, const PeriodogramSums& sums,
                             double* psd);

struct Kernel {
  const char* name;
  unsigned needs;        // InstructionSet bits
  std::size_t sumLanes;  // lanes of the frequency sums (SumFrequencies)
  PsdFunction psd;
};

inline constexpr const char* kKernelVariable = "KEP_HRV_KERNEL";

// Every kernel of this build, narrowest first.
[[nodiscard]] const Kernel* KernelsBegin();
[[nodiscard]] const Kernel* KernelsEnd();

// Whether this processor has every instruction set the kernel needs.
[[nodiscard]] bool RunsHere(const Kernel& kernel);

// The kernel named by pin if there is one of that name that runs here, else the widest that runs
// here (pin null or empty, an unknown name or one this processor cannot run).
[[nodiscard]] const Kernel& SelectKernel(const char* pin);

// SelectKernel of KEP_HRV_KERNEL, read once: the kernel every spectrum of this process uses.
[[nodiscard]] const Kernel& SelectedKernel();

}  // namespace kep::hrv::internal

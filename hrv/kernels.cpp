/*
 * Table of the PSD kernels and the choice among them: the processor's instruction sets become
 * bits, each row's needs are tested against them, and one row is kept for the whole process.
 */
#include "hrv/kernels.h"

#include <cstdlib>
#include <cstring>
#include <iterator>

#include "hrv/periodogram_lanes.h"

namespace kep::hrv::internal {
namespace {

// SelectKernel relies on this order, narrowest first, and on a first row that needs nothing.
constexpr Kernel kKernels[] = {
    {"plain", 0, 1, &PsdInBaselineLanes},
    {"pairs", 0, 2, &PsdInBaselineLanes},
#ifdef KEP_HRV_X86_KERNELS
    {"avx2", kAvx2, 4, &PsdInAvx2Lanes},
    {"avx512", kAvx2 | kAvx512f, 8, &PsdInAvx512Lanes},
#endif
};

unsigned ProcessorSets() {
  unsigned sets = 0;
#ifdef KEP_HRV_X86_KERNELS
  sets |= __builtin_cpu_supports("avx2") ? kAvx2 : 0u;
  sets |= __builtin_cpu_supports("avx512f") ? kAvx512f : 0u;
#endif
  return sets;
}

}  // namespace

const Kernel* KernelsBegin() {
  return std::begin(kKernels);
}

const Kernel* KernelsEnd() {
  return std::end(kKernels);
}

bool RunsHere(const Kernel& kernel) {
  static const unsigned sets = ProcessorSets();
  // With only kAvx2 present, avx512 needs 3, and 3 & ~1 leaves 2, so it is refused.
  return (kernel.needs & ~sets) == 0;
}

const Kernel& SelectKernel(const char* pin) {
  const Kernel* widest = KernelsBegin();
  for (const Kernel* kernel = KernelsBegin(); kernel != KernelsEnd(); ++kernel) {
    if (!RunsHere(*kernel)) {
      continue;
    }
    if (pin != nullptr && std::strcmp(pin, kernel->name) == 0) {
      return *kernel;
    }
    // Later rows are wider, so the last one that runs wins unless a pin matches.
    widest = kernel;
  }
  return *widest;
}

const Kernel& SelectedKernel() {
  static const Kernel& selected = SelectKernel(std::getenv(kKernelVariable));
  return selected;
}

}  // namespace kep::hrv::internal

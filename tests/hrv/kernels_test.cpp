// The one registry of the spectrum's kernels and its selection: narrowest first, each named once
// and each the width its sums claim; a pin picks its kernel where it runs and nothing else, and the
// process's kernel is the one KEP_HRV_KERNEL pins (CI runs the suite once per kernel) or else the
// widest this processor runs.
#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <string>

#include "hrv/kernels.h"
#include "hrv/measures_internal.h"

namespace kep::hrv::internal {
namespace {

const Kernel& WidestHere() {
  const Kernel* widest = KernelsBegin();
  for (const Kernel* kernel = KernelsBegin(); kernel != KernelsEnd(); ++kernel) {
    if (RunsHere(*kernel)) {
      widest = kernel;
    }
  }
  return *widest;
}

TEST(HrvKernels, RegistryRunsNarrowestFirstWithOneNameEachAndPlainCodeEverywhere) {
  ASSERT_NE(KernelsBegin(), KernelsEnd());
  EXPECT_STREQ(KernelsBegin()->name, "plain");
  EXPECT_EQ(KernelsBegin()->needs, 0u);
  std::set<std::string> names;
  std::size_t lanes = 0;
  for (const Kernel* kernel = KernelsBegin(); kernel != KernelsEnd(); ++kernel) {
    EXPECT_TRUE(names.insert(kernel->name).second) << kernel->name;
    EXPECT_GT(kernel->sumLanes, lanes) << kernel->name;
    lanes = kernel->sumLanes;
    EXPECT_EQ(RunsLanes(kernel->sumLanes), RunsHere(*kernel)) << kernel->name;
  }
}

TEST(HrvKernels, APinPicksItsKernelWhereItRunsAndTheWidestOtherwise) {
  for (const Kernel* kernel = KernelsBegin(); kernel != KernelsEnd(); ++kernel) {
    const Kernel& picked = SelectKernel(kernel->name);
    EXPECT_EQ(&picked, RunsHere(*kernel) ? kernel : &WidestHere()) << kernel->name;
  }
  for (const char* pin : {static_cast<const char*>(nullptr), "", "avx1024", "PLAIN", "plain "}) {
    EXPECT_EQ(&SelectKernel(pin), &WidestHere()) << (pin ? pin : "(none)");
  }
}

TEST(HrvKernels, TheProcessUsesThePinnedKernelOrTheWidest) {
  const char* pin = std::getenv(kKernelVariable);
  if (pin != nullptr && *pin != '\0') {
    EXPECT_STREQ(SelectedKernel().name, pin) << "KEP_HRV_KERNEL names no kernel that runs here";
  } else {
    EXPECT_EQ(&SelectedKernel(), &WidestHere());
  }
}

}  // namespace
}  // namespace kep::hrv::internal

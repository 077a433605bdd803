// Lists the spectrum's kernels of this build, one a line: its name and "runs" or "cannot run"
// on this processor. The kernels CI leg runs the suite once for each that runs.
#include <cstdio>

#include "hrv/kernels.h"

int main() {
  using kep::hrv::internal::Kernel;
  for (const Kernel* kernel = kep::hrv::internal::KernelsBegin();
       kernel != kep::hrv::internal::KernelsEnd(); ++kernel) {
    std::printf("%s %s\n", kernel->name,
                kep::hrv::internal::RunsHere(*kernel) ? "runs" : "cannot run");
  }
  return 0;
}

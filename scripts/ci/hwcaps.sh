#!/usr/bin/env bash
# CI leg: glibc picks some functions' code at run time by the processor's features (FMA, AVX2).
# The tool's traces, sliding rows and JSON reports of the recordings in tests/data with those
# forms turned off (GLIBC_TUNABLES=glibc.cpu.hwcaps=-FMA,-AVX2) must equal the default run's byte
# for byte: no result may depend on which form the processor gets. A probe shows that the tunable
# takes effect (the C library's own log gives other bits under it); on a processor without FMA
# there is nothing to turn off, so the leg compares anyway, says so and exits with KEP_CI_PARTIAL.
#   scripts/ci/hwcaps.sh        (build dir: build-ci-hwcaps)
# shellcheck source=scripts/ci/lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
kep_require_packages "${KEP_TOOL_PACKAGES[@]}"

build="$KEP_ROOT/build-ci-hwcaps"
plain="glibc.cpu.hwcaps=-FMA,-AVX2"

kep_ci_say "the tool, native GCC ($build)"
kep_ci_build_tool "$build/project"
tool="$build/project/cli/stressanalyzer"

g++ -O2 -std=c++17 -o "$build/log_probe" "$KEP_ROOT/scripts/ci/log_probe.cpp"
tunable_works=1
if [ "$("$build/log_probe")" = "$(GLIBC_TUNABLES="$plain" "$build/log_probe")" ]; then
  tunable_works=0
fi

kep_ci_compare_tool "under GLIBC_TUNABLES=$plain" "$tool" -- env GLIBC_TUNABLES="$plain" "$tool"
if [ "$tunable_works" -eq 0 ]; then
  echo "SKIPPED: the C library's log gives the same bits with and without the tunable here (no FMA" \
    "to turn off?), so the comparison above could not show a processor-dependent result."
  exit "$KEP_CI_PARTIAL"
fi
echo "the C library's own log gives other bits under the tunable: it took effect"

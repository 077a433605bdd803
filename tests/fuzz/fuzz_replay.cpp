// Replays the analyzer corpus through the operation checks, with any compiler.
//
//   fuzz_replay PATH...    (files, or directories whose regular files are inputs)

#include "tests/fuzz/fuzz_ops.h"
#include "tests/fuzz/replay_main.h"

int main(int argc, char** argv) {
  return kep_fuzz::ReplayMain(argc, argv, "fuzz_replay", &kep_fuzz::RunOperations);
}

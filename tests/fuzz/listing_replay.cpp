// Replays the folder listing's corpus through its checks, with any compiler.
//
//   fuzz_listing_replay PATH...

#include "tests/fuzz/listing_checks.h"
#include "tests/fuzz/replay_main.h"

int main(int argc, char** argv) {
  return kep_fuzz::ReplayMain(argc, argv, "fuzz_listing_replay", &kep_fuzz::CheckFolderListing);
}

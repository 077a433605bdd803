// Replays a reader's corpus through its checks, with any compiler.
//
//   fuzz_readers_replay text|wfdb|hrm|fit|header|wfdb_signal|pmd|edf|ecg_text|stream PATH...

#include <cstdio>
#include <cstring>

#include "tests/fuzz/reader_checks.h"
#include "tests/fuzz/replay_main.h"
#include "tests/fuzz/stream_checks.h"

int main(int argc, char** argv) {
  struct Reader {
    const char* name;
    kep_fuzz::Check check;
  };
  // Each name is the word main matches against argv[1], so an entry added here needs its name in
  // the usage text below as well.
  static constexpr Reader kReaders[] = {
      {"text", &kep_fuzz::CheckTextReader},   {"wfdb", &kep_fuzz::CheckWfdbReader},
      {"hrm", &kep_fuzz::CheckHrmReader},     {"fit", &kep_fuzz::CheckFitReader},
      {"header", &kep_fuzz::CheckWfdbHeader}, {"wfdb_signal", &kep_fuzz::CheckWfdbSignals},
      {"pmd", &kep_fuzz::CheckPmdEcgFrame},   {"edf", &kep_fuzz::CheckEdfReader},
      {"ecg_text", &kep_fuzz::CheckEcgText},  {"stream", &kep_fuzz::CheckEcgStream}};
  if (argc >= 2) {
    for (const Reader& reader : kReaders) {
      if (std::strcmp(argv[1], reader.name) == 0) {
        // Shifting by one puts the reader's name in the slot of the program name, which ReplayMain
        // skips, so its loop from 1 sees just the paths.
        return kep_fuzz::ReplayMain(argc - 1, argv + 1, "fuzz_readers_replay", reader.check);
      }
    }
  }
  // Reached with no argument or an unknown reader name; status 2 sets this apart from the 1
  // ReplayMain returns for unreadable or missing inputs.
  std::fprintf(stderr,
               "usage: fuzz_readers_replay "
               "text|wfdb|hrm|fit|header|wfdb_signal|pmd|edf|ecg_text|stream PATH...\n");
  return 2;
}

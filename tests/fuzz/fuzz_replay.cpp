// Runs inputs through the fuzzer's checks without libFuzzer, so the regular test suite replays
// the committed corpus with any compiler.
//
//   fuzz_replay PATH...    (files, or directories whose regular files are inputs)
//
// A difference aborts inside the checks. Exits 1 if a path cannot be read or no input was found,
// so an empty or misplaced corpus does not pass unnoticed.

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "tests/fuzz/fuzz_ops.h"

namespace {

bool Replay(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "fuzz_replay: cannot read %s\n", file.c_str());
    return false;
  }
  const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                   std::istreambuf_iterator<char>());
  kep_fuzz::RunOperations(bytes.data(), bytes.size());
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::filesystem::path> inputs;
  for (int i = 1; i < argc; ++i) {
    const std::filesystem::path path(argv[i]);
    std::error_code error;
    if (!std::filesystem::is_directory(path, error)) {
      inputs.push_back(path);
      continue;
    }
    for (const auto& entry : std::filesystem::directory_iterator(path)) {
      if (entry.is_regular_file()) {
        inputs.push_back(entry.path());
      }
    }
  }
  for (const auto& input : inputs) {
    if (!Replay(input)) {
      return 1;
    }
  }
  std::printf("fuzz_replay: %zu inputs replayed\n", inputs.size());
  return inputs.empty() ? 1 : 0;
}

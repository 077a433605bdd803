#pragma once

// Runs inputs through a fuzzer's checks without libFuzzer, so the regular test suite replays a
// committed corpus with any compiler. PATHs are files, or folders whose regular files are inputs.
// A difference aborts inside the checks. Returns 1 if a path cannot be read or no input was
// found, so that an empty or misplaced corpus does not pass unnoticed.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

namespace kep_fuzz {

using Check = void (*)(const std::uint8_t* data, std::size_t size);

inline int ReplayMain(int argc, char** argv, const char* name, Check check) {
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
    std::ifstream in(input, std::ios::binary);
    if (!in) {
      std::fprintf(stderr, "%s: cannot read %s\n", name, input.c_str());
      return 1;
    }
    const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                          std::istreambuf_iterator<char>());
    check(bytes.data(), bytes.size());
  }
  std::printf("%s: %zu inputs replayed\n", name, inputs.size());
  return inputs.empty() ? 1 : 0;
}

}  // namespace kep_fuzz

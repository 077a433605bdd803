// Reads a list of RR intervals, one whole number of ms a line ('#' lines and blank lines skipped).
#pragma once

#include <cstdint>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

inline std::optional<std::vector<std::int64_t>> ReadValues(const char* path) {
  std::ifstream file(path);
  std::vector<std::int64_t> values;
  std::string line;
  for (std::size_t number = 1; file && std::getline(file, line); ++number) {
    std::istringstream fields(line);
    std::int64_t value = 0;
    std::string rest;
    if (line.find_first_not_of(" \t\r") == std::string::npos || line[0] == '#') {
      continue;
    }
    if (!(fields >> value) || (fields >> rest)) {
      std::cerr << path << ":" << number << ": not a whole number of ms: " << line << "\n";
      return std::nullopt;
    }
    values.push_back(value);
  }
  if (!file.eof()) {
    std::cerr << path << ": cannot read\n";
    return std::nullopt;
  }
  return values;
}

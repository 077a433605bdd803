#pragma once

// The tables of cases that the C++ tests share with the Java tests: one case a line, columns
// separated by '|', the first column a value in hex bytes ('' for the empty value), lines
// starting with '#' and empty lines skipped.

#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace kep_readers_test {

struct TableCase {
  int line = 0;                      // in the table, for the failure's trace
  std::vector<std::uint8_t> value;   // the first column's bytes
  std::vector<std::string> columns;  // after the value
};

inline std::string Trim(const std::string& text) {
  const auto first = text.find_first_not_of(' ');
  if (first == std::string::npos) {
    return "";
  }
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

inline std::vector<std::string> Split(const std::string& text, char delimiter) {
  std::vector<std::string> parts;
  std::stringstream stream(text);
  for (std::string part; std::getline(stream, part, delimiter);) {
    parts.push_back(Trim(part));
  }
  return parts;
}

inline std::vector<TableCase> ReadCaseTable(const std::string& path) {
  std::ifstream file(path);
  std::vector<TableCase> cases;
  int number = 0;
  for (std::string line; std::getline(file, line);) {
    ++number;
    if (line.empty() || line[0] == '#') {
      continue;
    }
    std::vector<std::string> columns = Split(line, '|');
    TableCase row{number, {}, {columns.begin() + 1, columns.end()}};
    if (columns[0] != "''") {
      for (const std::string& byte : Split(columns[0], ' ')) {
        row.value.push_back(static_cast<std::uint8_t>(std::stoul(byte, nullptr, 16)));
      }
    }
    cases.push_back(row);
  }
  return cases;
}

}  // namespace kep_readers_test

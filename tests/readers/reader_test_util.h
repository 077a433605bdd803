#pragma once

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "readers/byte_source.h"
#include "readers/signal.h"
#include "tests/readers/annotation_builder.h"

namespace kep_readers_test {

// Hands out one byte per read, so that every word, SKIP and AUX of a decoded file straddles the
// reader's buffer refills.
class TrickleSource final : public kep::readers::ByteSource {
 public:
  explicit TrickleSource(std::string bytes) : m_bytes(std::move(bytes)) {}
  std::size_t Read(char* into, std::size_t capacity) override {
    if (capacity == 0 || m_next == m_bytes.size()) {
      return 0;
    }
    *into = m_bytes[m_next++];
    return 1;
  }
  [[nodiscard]] bool Failed() const override { return false; }
  [[nodiscard]] std::string FailureReason() const override { return {}; }

 private:
  std::string m_bytes;
  std::size_t m_next = 0;
};

// Files held in memory, each handed out a byte a read so that every sample straddles a refill.
class MemoryFiles final : public kep::readers::SignalFiles {
 public:
  explicit MemoryFiles(std::map<std::string, std::string> files) : m_files(std::move(files)) {}
  std::unique_ptr<kep::readers::ByteSource> Open(const std::string& name,
                                                 std::string& error) override {
    const auto found = m_files.find(name);
    if (found == m_files.end()) {
      error = name + ": No such file or directory";
      return nullptr;
    }
    return std::make_unique<TrickleSource>(found->second);
  }

 private:
  std::map<std::string, std::string> m_files;
};

inline std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    throw std::runtime_error("cannot open " + path);
  }
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

inline std::string DataPath(const std::string& relative) {
  return std::string(KEP_TEST_DATA_DIR) + "/" + relative;
}

// The values of a one-interval-per-line RR list.
inline std::vector<std::int64_t> ReadRrList(const std::string& relative) {
  std::istringstream lines(ReadFile(DataPath(relative)));
  std::vector<std::int64_t> values;
  for (std::int64_t value = 0; lines >> value;) {
    values.push_back(value);
  }
  return values;
}

}  // namespace kep_readers_test

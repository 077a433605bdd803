#include "readers/format.h"

#include <algorithm>

#include "readers/text.h"

namespace kep::readers {
namespace {

constexpr std::string_view kHrmSuffix = ".hrm";
constexpr std::string_view kHrmOpening = "[Params]";

bool EndsWithIgnoringCase(std::string_view text, std::string_view suffix) {
  if (text.size() < suffix.size()) {
    return false;
  }
  return std::equal(suffix.begin(), suffix.end(), text.end() - static_cast<long>(suffix.size()),
                    [](char a, char b) { return a == (b >= 'A' && b <= 'Z' ? b | 0x20 : b); });
}

bool IsBinary(char c) {
  const auto byte = static_cast<unsigned char>(c);
  return (byte < 0x20 && (byte < '\t' || byte > '\r')) || byte == 0x7F;
}

}  // namespace

Format RecogniseFormat(std::string_view name, std::string_view firstBytes) {
  if (EndsWithIgnoringCase(name, kHrmSuffix)) {
    return Format::kHrm;
  }
  if (std::any_of(firstBytes.begin(), firstBytes.end(), IsBinary)) {
    return Format::kWfdb;
  }
  std::string_view text = firstBytes;
  if (text.substr(0, kByteOrderMark.size()) == kByteOrderMark) {
    text.remove_prefix(kByteOrderMark.size());
  }
  const std::size_t start = text.find_first_not_of(" \t\r\n");
  if (start != std::string_view::npos && text.substr(start, kHrmOpening.size()) == kHrmOpening) {
    return Format::kHrm;
  }
  return Format::kText;
}

ProbedSource::ProbedSource(ByteSource& source, std::size_t probeBytes) : m_source(source) {
  m_probe.resize(probeBytes);
  std::size_t got = 0;
  while (got < probeBytes) {
    const std::size_t step = m_source.Read(m_probe.data() + got, probeBytes - got);
    if (step == 0) {
      break;
    }
    got += step;
  }
  m_probe.resize(got);
}

std::size_t ProbedSource::Read(char* into, std::size_t capacity) {
  if (m_next < m_probe.size()) {
    const std::size_t count = std::min(capacity, m_probe.size() - m_next);
    std::copy_n(m_probe.data() + m_next, count, into);
    m_next += count;
    return count;
  }
  return m_source.Read(into, capacity);
}

}  // namespace kep::readers

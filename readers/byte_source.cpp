#include "byte_source.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace kep_readers {

std::size_t FileSource::Read(char* into, std::size_t capacity) {
  if (m_errno != 0) {
    return 0;
  }
  const std::size_t got = std::fread(into, 1, capacity, m_file);
  if (got == 0 && std::ferror(m_file)) {
    m_errno = errno != 0 ? errno : EIO;
  }
  return got;
}

std::string FileSource::FailureReason() const {
  return m_errno != 0 ? std::strerror(m_errno) : std::string();
}

std::size_t MemorySource::Read(char* into, std::size_t capacity) {
  const std::size_t count = std::min(capacity, m_bytes.size());
  std::copy_n(m_bytes.data(), count, into);
  m_bytes.remove_prefix(count);
  return count;
}

bool ChunkedBytes::Refill() {
  m_next = 0;
  m_end = m_source.Read(m_buffer.data(), m_buffer.size());
  return m_end > 0;
}

std::size_t ChunkedBytes::Skip(std::size_t count) {
  std::size_t skipped = 0;
  while (skipped < count) {
    if (m_next == m_end && !Refill()) {
      break;
    }
    const std::size_t step = std::min(count - skipped, m_end - m_next);
    m_next += step;
    skipped += step;
  }
  m_offset += skipped;
  return skipped;
}

bool LineSplitter::Next(std::string_view& line) {
  if (m_ended) {
    return false;
  }
  m_line.clear();
  std::uint8_t byte = 0;
  bool any = false;
  while (m_bytes.Next(byte)) {
    any = true;
    if (byte == '\n') {
      break;
    }
    m_line.push_back(static_cast<char>(byte));
  }
  if (!any) {
    m_ended = true;
    return false;
  }
  if (!m_line.empty() && m_line.back() == '\r') {
    m_line.pop_back();
  }
  ++m_number;
  line = m_line;
  return true;
}

}  // namespace kep_readers

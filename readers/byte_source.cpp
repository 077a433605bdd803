/*
 * Brings bytes from a file or from memory to the readers, in blocks, runs or lines. A ByteSource
 * fills the fixed buffer of ChunkedBytes, which hands out runs that point into it, and
 * LineSplitter joins those runs into lines. Runs and lines are views that hold only until the next
 * call. A failed read looks like the end of input to the upper layers, so whoever owns the source
 * asks it for Failed() afterwards.
 */
#include "readers/byte_source.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "readers/message_text.h"
#include "readers/text.h"

namespace kep::readers {

std::size_t FileSource::Read(char* into, std::size_t capacity) {
  // A failure is final: later calls return 0 without trying the stream again.
  if (m_errno != 0) {
    return 0;
  }
  const std::size_t got = std::fread(into, 1, capacity, m_file);
  if (got == 0 && std::ferror(m_file)) {
    // m_errno also serves as the failure flag, so it must not stay 0 when the system left no error
    // number; EIO stands in.
    m_errno = errno != 0 ? errno : EIO;
  }
  return got;
}

std::string FileSource::FailureReason() const {
  return m_errno != 0 ? std::strerror(m_errno) : std::string();
}

RegularFile OpenRegularFile(const std::string& path) {
  RegularFile opened;
  // O_NONBLOCK keeps open itself from waiting, as it would on a pipe without a writer. The fstat
  // below looks at the descriptor, not the path, so the file judged is the one that will be read.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    opened.errorNumber = errno;
    return opened;
  }
  struct stat info {};
  if (::fstat(fd, &info) != 0) {
    opened.errorNumber = errno;
  } else if (!S_ISREG(info.st_mode)) {
    opened.notRegular = true;
  } else if ((opened.file = ::fdopen(fd, "rb")) == nullptr) {
    opened.errorNumber = errno;
  }
  // After a successful fdopen the stream owns the descriptor and fclose will close it; closing it
  // here is right only when no stream was made.
  if (opened.file == nullptr) {
    ::close(fd);
  }
  return opened;
}

std::size_t MemorySource::Read(char* into, std::size_t capacity) {
  const std::size_t count = std::min(capacity, m_bytes.size());
  std::copy_n(m_bytes.data(), count, into);
  m_bytes.remove_prefix(count);
  return count;
}

std::string LineTooLong(std::string_view line) {
  return "line longer than " + std::to_string(kLongestLine) + " bytes: " + QuoteInput(line);
}

bool ChunkedBytes::Refill() {
  m_next = 0;
  m_end = m_source.Read(m_buffer.data(), m_buffer.size());
  return m_end > 0;
}

bool ChunkedBytes::NextRun(char stop, std::string_view& run, bool& stopped) {
  if (m_next == m_end && !Refill()) {
    return false;
  }
  const char* begin = m_buffer.data() + m_next;
  // A run also ends where the buffer does. If "ab" closes one buffer and "\ncd" opens the next,
  // the first call gives "ab" with stopped false and the second an empty run with stopped true.
  const auto* found = static_cast<const char*>(std::memchr(begin, stop, m_end - m_next));
  stopped = found != nullptr;
  const std::size_t length = stopped ? static_cast<std::size_t>(found - begin) : m_end - m_next;
  run = std::string_view(begin, length);
  const std::size_t passed = length + (stopped ? 1 : 0);
  m_next += passed;
  m_offset += passed;
  return true;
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
  // A line that lies whole in the buffer is handed out in place; one that spans refills is
  // gathered in m_line.
  m_line.clear();
  m_cut = false;
  std::string_view run;
  bool stopped = false;
  while (m_restToSkip && m_bytes.NextRun('\n', run, stopped)) {
    m_restToSkip = !stopped;
  }
  m_restToSkip = false;
  // Tells an empty line from the end of input: "\n" gives one empty run and thus a line, while
  // "a\n" gives no second line after "a".
  bool any = false;
  bool inPlace = false;
  while (m_bytes.NextRun('\n', run, stopped)) {
    any = true;
    if (stopped && m_line.empty() && run.size() <= m_longestLine) {
      inPlace = true;
      break;
    }
    // m_line never grows past m_longestLine, so this cannot wrap. With a limit of 4, "abcdefg\n"
    // gives "abcd" and m_cut; its '\n' is already passed, so nothing is left to skip.
    const std::size_t room = m_longestLine - m_line.size();
    m_cut = run.size() > room;
    m_line.append(run.substr(0, room));
    // A cut line is handed out at once: its end may never come (/dev/zero), and a reader that
    // takes it as an error reads no further. The rest is passed over only if another line is
    // asked for.
    m_restToSkip = m_cut && !stopped;
    if (stopped || m_cut) {
      break;
    }
  }
  if (!any) {
    m_ended = true;
    return false;
  }
  std::string_view text = inPlace ? run : std::string_view(m_line);
  // A NextRun that returns false leaves stopped as the last run set it, so false here without a
  // cut means that the input ended without '\n'.
  const bool endsTheInput = !stopped && !m_cut;
  if (endsTheInput && !text.empty() && text.back() == kDosEndOfFile) {
    text.remove_suffix(1);
  }
  if (!text.empty() && text.back() == '\r') {
    text.remove_suffix(1);
  }
  ++m_number;
  line = text;
  return true;
}

}  // namespace kep::readers

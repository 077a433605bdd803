/*
 * Lets one input be read twice, whether or not it can be sought back. A regular file is rewound to
 * the offset where it was found; other inputs pass through a source that writes what it hands out
 * to a temporary file, and the second pass reads that file. Callers check Error() after
 * construction, read FirstPass() to its end, call Rewind(), and take SecondPass() only if that
 * succeeded. Failures on the way are kept as a reason and an error number.
 */
#include "analysis/two_pass_input.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace kep::analysis {
namespace {

using readers::ByteSource;
using readers::FileSource;

// Hands out the bytes of a source and keeps a copy of them in a file, for a second pass over an
// input that cannot be read twice.
class CopyingSource final : public ByteSource {
 public:
  CopyingSource(ByteSource& from, std::FILE* copy) : m_from(from), m_copy(copy) {}
  std::size_t Read(char* into, std::size_t capacity) override {
    const std::size_t got = m_from.Read(into, capacity);
    // The write comes before the errno test, so copying goes on after a failure, but only the
    // first failure's number is kept.
    if (got > 0 && std::fwrite(into, 1, got, m_copy) != got && m_copyErrno == 0) {
      // A short write need not set errno; EIO stands in, since 0 would make Failed() miss it.
      m_copyErrno = errno != 0 ? errno : EIO;
    }
    return got;
  }
  [[nodiscard]] bool Failed() const override { return m_from.Failed() || m_copyErrno != 0; }
  [[nodiscard]] std::string FailureReason() const override {
    return m_from.Failed() ? m_from.FailureReason()
                           : std::string("cannot keep a copy: ") + std::strerror(m_copyErrno);
  }

 private:
  ByteSource& m_from;
  std::FILE* m_copy;
  int m_copyErrno = 0;
};

// Read at once from standard input while looking ahead: what a pipe holds, up to a line's worth.
constexpr std::size_t kAheadStep = 4096;

}  // namespace

std::size_t ArrivingInput::ReadNow(char* into, std::size_t capacity) {
  // An interrupted read is tried again. After any other error the loop is not entered again, so
  // later calls return 0, and Failed() tells that from the end of input.
  while (m_errno == 0) {
    const ssize_t got = ::read(STDIN_FILENO, into, capacity);
    if (got >= 0) {
      return static_cast<std::size_t>(got);
    }
    if (errno != EINTR) {
      m_errno = errno;
    }
  }
  return 0;
}

std::size_t ArrivingInput::Read(char* into, std::size_t capacity) {
  // Bytes read ahead are returned alone, even if fewer than asked for, so that the call does not
  // wait for more. With 10 ahead and a capacity of 4, the calls give 4, 4 and 2.
  if (m_next < m_ahead.size()) {
    const std::size_t count = std::min(capacity, m_ahead.size() - m_next);
    std::copy_n(m_ahead.data() + m_next, count, into);
    m_next += count;
    return count;
  }
  return ReadNow(into, capacity);
}

bool ArrivingInput::ReadAhead() {
  const std::size_t had = m_ahead.size();
  // Grown for a full step, then cut to what came: 100 bytes held and 20 arriving leave 120.
  // Resizing may move the bytes, so an earlier Ahead() view must not be used afterwards.
  m_ahead.resize(had + kAheadStep);
  const std::size_t got = ReadNow(m_ahead.data() + had, kAheadStep);
  m_ahead.resize(had + got);
  return got > 0;
}

std::string ArrivingInput::FailureReason() const {
  return std::strerror(m_errno);
}

TwoPassInput::TwoPassInput(std::unique_ptr<ArrivingInput> arrived)
    : m_isStdin(true), m_arrived(std::move(arrived)) {
  // Bytes already taken from the descriptor cannot be sought back to through stdio, so a copy is
  // made even where standard input is a regular file.
  MakeCopy();
}

void TwoPassInput::MakeCopy() {
  m_copy = std::tmpfile();
  if (m_copy == nullptr) {
    Fail(errno, std::string("cannot make a temporary copy: ") + std::strerror(errno));
  }
}

TwoPassInput::TwoPassInput(const std::string& path, bool regularOnly)
    : m_isStdin(path == "-" && !regularOnly) {
  if (regularOnly) {
    const readers::RegularFile opened = readers::OpenRegularFile(path);
    m_file = opened.file;
    m_notRegular = opened.notRegular;
    if (m_file == nullptr) {
      Fail(opened.errorNumber,
           m_notRegular ? "not a regular file" : std::strerror(opened.errorNumber));
      return;
    }
  } else {
    m_file = m_isStdin ? stdin : std::fopen(path.c_str(), "rb");
    if (m_file == nullptr) {
      Fail(errno, std::strerror(errno));
      return;
    }
  }
  // Standard input may be a file that the caller has read partly: both passes start where the
  // tool found it.
  struct stat status {};
  m_start = std::ftell(m_file);
  // A device may report a position without being able to give its bytes again, so the file type is
  // tested as well as the offset.
  if (::fstat(fileno(m_file), &status) != 0 || !S_ISREG(status.st_mode) || m_start < 0) {
    MakeCopy();
  }
}

void TwoPassInput::Fail(int errorNumber, std::string reason) {
  m_errorNumber = errorNumber;
  m_error = std::move(reason);
}

TwoPassInput::~TwoPassInput() {
  // Standard input belongs to the process and stays open.
  if (m_file != nullptr && !m_isStdin) {
    std::fclose(m_file);
  }
  if (m_copy != nullptr) {
    std::fclose(m_copy);
  }
}

std::string_view TwoPassInput::Probe() {
  // The probe is built once; later calls return the same bytes. Arrived input is tested first
  // because m_file is null for it.
  if (!m_probed && m_arrived) {
    m_probed = std::make_unique<readers::ProbedSource>(*m_arrived, readers::kFormatProbeBytes);
    if (m_arrived->Failed()) {
      Fail(m_arrived->ErrorNumber(), m_arrived->FailureReason());
    }
  } else if (!m_probed) {
    m_fileSource = std::make_unique<FileSource>(m_file);
    m_probed = std::make_unique<readers::ProbedSource>(*m_fileSource, readers::kFormatProbeBytes);
    if (m_fileSource->Failed()) {
      Fail(m_fileSource->ErrorNumber(), m_fileSource->FailureReason());
    }
  }
  return m_probed->Probe();
}

ByteSource& TwoPassInput::FirstPass() {
  (void)Probe();
  if (m_copy == nullptr) {
    return *m_probed;
  }
  // Wraps the probed source, not the one beneath it, so that the probed bytes reach the copy too.
  m_source = std::make_unique<CopyingSource>(*m_probed, m_copy);
  return *m_source;
}

bool TwoPassInput::Rewind() {
  std::FILE* again = m_copy != nullptr ? m_copy : m_file;
  // The copy begins with the first byte handed out, hence 0; a file found at offset 120 goes back
  // to 120.
  const long start = m_copy != nullptr ? 0 : m_start;
  // Flushing can bring out a write error that buffering hid during the first pass.
  if (std::fflush(again) != 0 || std::fseek(again, start, SEEK_SET) != 0) {
    Fail(errno, std::strerror(errno));
    return false;
  }
  // This destroys the copying source, so a reference FirstPass() gave to it ends here.
  m_source = std::make_unique<FileSource>(again);
  return true;
}

}  // namespace kep::analysis

#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace kep::readers {

// Where the readers get their bytes from: a file, standard input or memory.
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  // Copies up to `capacity` bytes into `into` and returns how many; 0 at the end or after a
  // failure, which Failed() then tells apart.
  virtual std::size_t Read(char* into, std::size_t capacity) = 0;
  [[nodiscard]] virtual bool Failed() const = 0;
  // The system's reason for a failure, empty otherwise.
  [[nodiscard]] virtual std::string FailureReason() const = 0;
};

// Reads an open stream; the caller keeps ownership of it.
class FileSource final : public ByteSource {
 public:
  explicit FileSource(std::FILE* file) : m_file(file) {}
  std::size_t Read(char* into, std::size_t capacity) override;
  [[nodiscard]] bool Failed() const override { return m_errno != 0; }
  [[nodiscard]] std::string FailureReason() const override;
  // The system's error number of the failure, 0 without one.
  [[nodiscard]] int ErrorNumber() const { return m_errno; }

 private:
  std::FILE* m_file;
  int m_errno = 0;
};

// A file opened for reading only if it is a regular file: opened without waiting and looked at
// (fstat) before anything is read, so that a pipe, socket or device, which could block a run or
// never end, is not read. `file` is null when it is not opened: `errorNumber` says why, or
// `notRegular` that it is no regular file.
struct RegularFile {
  std::FILE* file = nullptr;  // the caller's to close
  int errorNumber = 0;
  bool notRegular = false;
};
[[nodiscard]] RegularFile OpenRegularFile(const std::string& path);

// Reads bytes held by the caller, which must outlive the source.
class MemorySource final : public ByteSource {
 public:
  explicit MemorySource(std::string_view bytes) : m_bytes(bytes) {}
  std::size_t Read(char* into, std::size_t capacity) override;
  [[nodiscard]] bool Failed() const override { return false; }
  [[nodiscard]] std::string FailureReason() const override { return {}; }

 private:
  std::string_view m_bytes;
};

// Hands out the bytes of a source one at a time through a buffer of fixed size, so that a
// reader's memory does not depend on the size of its input.
class ChunkedBytes {
 public:
  static constexpr std::size_t kChunkBytes = 1 << 16;

  explicit ChunkedBytes(ByteSource& source) : m_source(source), m_buffer(kChunkBytes) {}

  // The next byte, or false at the end of the input (or when reading failed).
  bool Next(std::uint8_t& byte) {
    if (m_next == m_end && !Refill()) {
      return false;
    }
    byte = static_cast<std::uint8_t>(m_buffer[m_next++]);
    ++m_offset;
    return true;
  }

  // The buffered bytes up to the next `stop` (all of them if there is none), passed over together
  // with the `stop` if found; `run` stays valid until the next call. False at the end of input.
  bool NextRun(char stop, std::string_view& run, bool& stopped);

  // Passes over up to `count` bytes; returns how many there were.
  std::size_t Skip(std::size_t count);

  // Bytes handed out or skipped so far: the offset of the next byte in the input.
  [[nodiscard]] std::uint64_t Offset() const { return m_offset; }

 private:
  bool Refill();

  ByteSource& m_source;
  std::vector<char> m_buffer;
  std::size_t m_next = 0;
  std::size_t m_end = 0;
  std::uint64_t m_offset = 0;
};

// No text line of a recording needs to be this long: a longer one is an error, so that no line
// can take memory in proportion to the file.
constexpr std::size_t kLongestLine = 1 << 16;

// The message for a line cut at kLongestLine.
[[nodiscard]] std::string LineTooLong(std::string_view line);

// Splits the bytes of a source into lines at '\n', dropping a '\r' before it. The line's text
// is held until the next call, in storage that grows only to the longest line, or to
// `longestLine` bytes: a longer line is handed out cut to that length.
class LineSplitter {
 public:
  static constexpr std::size_t kNoLimit = static_cast<std::size_t>(-1);

  explicit LineSplitter(ByteSource& source, std::size_t longestLine = kNoLimit)
      : m_bytes(source), m_longestLine(longestLine) {}

  // The next line, or false at the end of the input. Line numbers count from 1.
  bool Next(std::string_view& line);
  [[nodiscard]] std::size_t LineNumber() const { return m_number; }
  // The line last handed out was longer than the limit and is cut to it. It is handed out as
  // soon as the limit is passed; the rest of it is read (and passed over) only by the next call.
  [[nodiscard]] bool Cut() const { return m_cut; }

 private:
  ChunkedBytes m_bytes;
  std::size_t m_longestLine;
  std::string m_line;
  std::size_t m_number = 0;
  bool m_cut = false;
  bool m_restToSkip = false;  // the rest of a cut line, still to be passed over
  bool m_ended = false;
};

}  // namespace kep::readers

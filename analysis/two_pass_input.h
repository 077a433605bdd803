#pragma once

#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "readers/byte_source.h"
#include "readers/format.h"

namespace kep::analysis {

// Standard input as it arrives: each read hands out what is there, at least a byte, rather than
// waiting for a full buffer as a stdio stream does. What was read ahead is handed out first.
class ArrivingInput final : public readers::ByteSource {
 public:
  std::size_t Read(char* into, std::size_t capacity) override;
  [[nodiscard]] bool Failed() const override { return m_errno != 0; }
  [[nodiscard]] std::string FailureReason() const override;
  [[nodiscard]] int ErrorNumber() const { return m_errno; }

  // Reads what arrives next and keeps it, to be handed out again; false at the end or on failure.
  bool ReadAhead();
  [[nodiscard]] std::string_view Ahead() const { return m_ahead; }

 private:
  std::size_t ReadNow(char* into, std::size_t capacity);

  std::string m_ahead;
  std::size_t m_next = 0;  // first byte read ahead not yet handed out
  int m_errno = 0;
};

// An input read through a fixed buffer, its first bytes ahead to recognise its format. A list or
// table is read in two passes: a regular file again from its start; standard input or a pipe is
// copied to a temporary file during the first pass.
class TwoPassInput {
 public:
  // `path` "-" is standard input. With `regularOnly` a file that is not a regular file is not
  // opened (NotRegular()): a pipe or device found in a folder could block the run.
  explicit TwoPassInput(const std::string& path, bool regularOnly = false);
  // Standard input, part of which `arrived` has read ahead: both passes start with those bytes.
  explicit TwoPassInput(std::unique_ptr<ArrivingInput> arrived);
  TwoPassInput(const TwoPassInput&) = delete;
  TwoPassInput& operator=(const TwoPassInput&) = delete;
  ~TwoPassInput();

  // The system's reason if the input cannot be read, and its error number.
  [[nodiscard]] const std::optional<std::string>& Error() const { return m_error; }
  [[nodiscard]] int ErrorNumber() const { return m_errorNumber; }
  [[nodiscard]] bool NotRegular() const { return m_notRegular; }

  // The input's first bytes, which the first pass hands out again. Error() is set if even they
  // cannot be read (a folder, say).
  std::string_view Probe();

  readers::ByteSource& FirstPass();

  // False, with Error() set, if the input cannot be read again.
  bool Rewind();

  readers::ByteSource& SecondPass() { return *m_source; }

 private:
  void Fail(int errorNumber, std::string reason);
  void MakeCopy();

  bool m_isStdin;
  std::FILE* m_file = nullptr;
  std::FILE* m_copy = nullptr;
  long m_start = 0;  // where the input was found, for the second pass
  std::unique_ptr<readers::FileSource> m_fileSource;
  std::unique_ptr<ArrivingInput> m_arrived;
  std::unique_ptr<readers::ProbedSource> m_probed;
  std::unique_ptr<readers::ByteSource> m_source;
  std::optional<std::string> m_error;
  int m_errorNumber = 0;
  bool m_notRegular = false;
};

}  // namespace kep::analysis

#pragma once

#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "readers/byte_source.h"
#include "readers/format.h"

namespace kep::analysis {

// An input read through a fixed buffer, its first bytes ahead to recognise its format. A list or
// table is read in two passes: a regular file again from its start; standard input or a pipe is
// copied to a temporary file during the first pass.
class TwoPassInput {
 public:
  // `path` "-" is standard input. With `regularOnly` a file that is not a regular file is not
  // opened (NotRegular()): a pipe or device found in a folder could block the run.
  explicit TwoPassInput(const std::string& path, bool regularOnly = false);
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

  bool m_isStdin;
  std::FILE* m_file = nullptr;
  std::FILE* m_copy = nullptr;
  long m_start = 0;  // where the input was found, for the second pass
  std::unique_ptr<readers::FileSource> m_fileSource;
  std::unique_ptr<readers::ProbedSource> m_probed;
  std::unique_ptr<readers::ByteSource> m_source;
  std::optional<std::string> m_error;
  int m_errorNumber = 0;
  bool m_notRegular = false;
};

}  // namespace kep::analysis

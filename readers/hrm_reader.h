#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "readers/byte_source.h"
#include "readers/reading.h"

namespace kep::readers {

struct HrmInterval {
  std::string ms;  // the value as written, a whole number of any size without leading zeros
  std::size_t line = 0;
};

struct HrmError {
  std::size_t line = 0;  // 0 when the fault is the file as a whole
  std::string message;
};

// Reads the R-R intervals of a Polar HRM file as it streams in: `[Params]` must say
// `Interval=238` (R-R recording) before `[HRData]`, whose lines up to the next section each hold
// one interval in ms. Other sections are read past; blank lines are skipped; CRLF or LF. A line
// longer than kLongestLine is an error.
class HrmReader {
 public:
  explicit HrmReader(ByteSource& source) : m_lines(source, kLongestLine) {}

  // The next interval; false at the end of `[HRData]`'s last line or at an error.
  bool Next(HrmInterval& interval);

  [[nodiscard]] const std::optional<HrmError>& Error() const { return m_error; }

 private:
  enum class Section { kOther, kParams, kHrData };

  bool TakeParam(std::string_view line);
  bool EnterSection(std::string_view name);
  bool TakeValue(std::string_view line, HrmInterval& interval);
  bool Finish();
  bool Fail(std::size_t line, std::string message);

  LineSplitter m_lines;
  Section m_section = Section::kOther;
  bool m_rrMode = false;  // Interval=238 was read
  bool m_sawHrData = false;
  bool m_finished = false;
  std::optional<HrmError> m_error;
};

// The intervals of an HRM file as readings located by their lines. A source that fails to read is
// reported as such.
class HrmReadings final : public ReadingSource {
 public:
  explicit HrmReadings(ByteSource& source) : m_source(source), m_decoder(source) {}
  bool Next(Reading& reading) override;
  [[nodiscard]] const std::optional<ReadError>& Error() const override { return m_error; }

 private:
  ByteSource& m_source;
  HrmReader m_decoder;
  std::optional<ReadError> m_error;
};

}  // namespace kep::readers

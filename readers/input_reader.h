#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "readers/byte_source.h"
#include "readers/decimal.h"
#include "readers/message_text.h"
#include "readers/reading.h"

namespace kep::readers {

enum class Unit { kAuto, kMilliseconds, kSeconds };

// What a comma is where it could be either a decimal comma or the delimiter of a table.
enum class Comma { kAuto, kDecimal, kDelimiter };

// Which field of a delimited line holds the interval.
struct ColumnChoice {
  enum class Kind { kOnly, kIndex, kName };
  Kind kind = Kind::kOnly;  // kOnly: every data line must hold exactly one field
  std::size_t index = 0;    // 1-based, for kIndex
  std::string name;         // header name, for kName
};

struct ReadOptions {
  Unit unit = Unit::kAuto;
  ColumnChoice column;
  Comma comma = Comma::kAuto;
};

enum class Delimiter { kTab, kSemicolon, kComma, kBlanks };

// How a text input is laid out: found by a first pass over all of it, so that a malformed line
// anywhere is known before anything is analysed, and the unit is decided by all values.
struct TextLayout {
  std::size_t firstDataLine = 0;  // line of the first value; 0 without any
  std::size_t skippedLines = 0;   // lines before it that are neither blank nor '#' comments
  std::size_t headerLine = 0;     // the last of them, taken as the header; 0 without
  std::string headerText;
  Delimiter delimiter = Delimiter::kBlanks;
  bool oneField = true;         // every data line holds just the value
  std::size_t columnIndex = 0;  // 0-based field of the value otherwise
  bool decimalComma = false;    // values are written with decimal commas
  std::uint64_t values = 0;
  std::uint64_t valuesBelowTen = 0;
  bool seconds = false;          // values are read as seconds
  bool secondsDetected = false;  // ... because most are below 10 and no unit was given
  // The first pass saw the whole input. False for a plain list read as it arrives, whose faults
  // are found by the one pass there is.
  bool scanned = true;
  std::optional<ReadError> error;
};

// The layout of a plain list read as it arrives, without a first pass: one value a line from line
// 1 (blank and '#' lines skipped), decimal points, in seconds only with Unit::kSeconds.
[[nodiscard]] TextLayout PlainListLayout(Unit unit);

// The first pass. Blank lines, lines starting with '#' and a UTF-8 byte-order mark are skipped.
// Lines before the first value that look like text (a field starting with a letter, none a
// number) are a preamble whose last line is the header. The first value's line decides the
// delimiter: tab, then ';', then ',', else runs of blanks; a comma that can only be a decimal
// comma is one, and one that could be either is an error unless the header, the options or a
// single-value line settle it. Without a unit, values are seconds when most are below 10.
[[nodiscard]] TextLayout ScanText(ByteSource& source, const ReadOptions& options);

// The second pass: the values of the same input, laid out as the first pass found.
class TextReader final : public ReadingSource {
 public:
  TextReader(ByteSource& source, const TextLayout& layout);
  bool Next(Reading& reading) override;
  [[nodiscard]] const std::optional<ReadError>& Error() const override { return m_error; }

 private:
  [[nodiscard]] std::string Unforeseen() const;

  LineSplitter m_lines;
  const TextLayout& m_layout;
  std::vector<std::string_view> m_fields;
  std::optional<ReadError> m_error;
};

// Both passes over text in memory.
struct ReadResult {
  std::vector<Reading> readings;
  TextLayout layout;
  bool seconds = false;
  bool secondsDetected = false;
  std::optional<ReadError> error;
};
[[nodiscard]] ReadResult ReadIntervals(std::string_view content, const ReadOptions& options);

}  // namespace kep::readers

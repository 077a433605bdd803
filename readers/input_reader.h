#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "decimal.h"

namespace kep_readers {

enum class Unit { kAuto, kMilliseconds, kSeconds };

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
};

// One interval of the input: where it was and its value in whole milliseconds.
struct Reading {
  std::size_t line = 0;              // 1-based line number in the input
  MillisecondsText ms;               // rounded value, any size or sign
  std::optional<std::uint32_t> rri;  // the value for the engine; none if negative or too large
};

struct ReadError {
  std::size_t line = 0;  // 0 when the error concerns no particular line
  std::string message;   // says what is wrong and quotes the offending text
};

struct ReadResult {
  std::vector<Reading> readings;
  bool seconds = false;          // values were read as seconds
  bool secondsDetected = false;  // ... because none reached 10 and no unit was given
  std::optional<ReadError> error;
};

// Reads a whole input before anything is analysed, so a malformed line anywhere means no report.
// Blank lines and lines starting with '#' are skipped. The first other line decides the delimiter
// (tab, then ';', then ',', else runs of blanks) and is a header if it has a field that starts
// with a letter (not spelling nan or inf) and none that is a number; with a column name it must be
// the header.
[[nodiscard]] ReadResult ReadIntervals(std::string_view content, const ReadOptions& options);

// Text for an error message: quoted, control bytes escaped, long text shortened.
[[nodiscard]] std::string Quote(std::string_view text);

}  // namespace kep_readers

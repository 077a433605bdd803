#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "readers/decimal.h"

namespace kep::readers {

// Where a reading came from: a line of a text file, or an annotation of a beat file.
struct Location {
  enum class Kind { kLine, kAnnotation };
  Kind kind = Kind::kLine;
  std::uint64_t line = 0;        // kLine: 1-based line number
  std::uint64_t annotation = 0;  // kAnnotation: index of the annotation from 0
  std::int64_t timeMs = 0;       // kAnnotation: time of the beat from the start of the file

  static Location Line(std::uint64_t number) {
    Location at;
    at.line = number;
    return at;
  }
};

// A reading's value as a number, decoded from its text by Reading::Value() alone.
struct MsValue {
  bool negative = false;
  std::uint64_t magnitude = 0;  // saturated at the largest uint64
  // The value, saturated at the ends of the int64 range (where such values are rejected all the
  // same): for columns of int64 and for drawing.
  [[nodiscard]] std::int64_t Clamped() const;
  // The value when int64 holds it exactly.
  [[nodiscard]] std::optional<std::int64_t> Exact() const;
  // The time the value takes: none when negative, saturated when beyond 64 bits.
  [[nodiscard]] std::uint64_t Duration() const { return negative ? 0 : magnitude; }
};

// One interval of an input: where it was and its value in whole milliseconds.
struct Reading {
  Location at;
  MillisecondsText ms;               // rounded value, any size or sign
  std::optional<std::uint32_t> rri;  // the value for the engine; none if negative or too large
  // Time just before the value that no reading covers: the intervals a reader's selection left
  // out since the previous reading, each negative one as 0. It still passed in the recording.
  std::uint64_t leftOutMs = 0;

  [[nodiscard]] MsValue Value() const;
};

// a + b, or the largest uint64 where the sum would wrap round: times that saturate.
[[nodiscard]] constexpr std::uint64_t SaturatingAdd(std::uint64_t a, std::uint64_t b) {
  return a > UINT64_MAX - b ? UINT64_MAX : a + b;
}

// What a front end may suggest after an error, in its own terms (an option, an argument).
enum class ReadHint {
  kNone,
  kChooseColumn,  // a table with several columns: name the column that holds the values
  kChooseComma,   // a comma that could be a decimal comma or a delimiter: say which
  kIgnoreCrc,     // a CRC that does not match: the data are read all the same if asked
};

struct ReadError {
  std::size_t line = 0;  // 0 when the error concerns no particular line
  std::string message;   // says what is wrong and quotes the offending text
  // Where in a binary file, when no line is to blame: "annotation 5 at 1.25 s", empty otherwise.
  std::string where;
  ReadHint hint = ReadHint::kNone;

  static ReadError AtLine(std::size_t line, std::string message) {
    ReadError error;
    error.line = line;
    error.message = std::move(message);
    return error;
  }
};

// Any input format: hands out its intervals one at a time, in order, holding only a fixed amount
// of the input at once.
class ReadingSource {
 public:
  virtual ~ReadingSource() = default;
  // The next reading; false at the end of the input or at an error, which Error() then holds.
  virtual bool Next(Reading& reading) = 0;
  [[nodiscard]] virtual const std::optional<ReadError>& Error() const = 0;
};

// Hands out readings held in memory.
class ReadingList final : public ReadingSource {
 public:
  explicit ReadingList(std::vector<Reading> readings) : m_readings(std::move(readings)) {}
  bool Next(Reading& reading) override;
  [[nodiscard]] const std::optional<ReadError>& Error() const override { return m_error; }

 private:
  std::vector<Reading> m_readings;
  std::size_t m_next = 0;
  std::optional<ReadError> m_error;  // never set
};

// Sets `reading` from a whole number of ms written as decimal text, so that a format's reader
// hands its values on exactly as the text reader does.
void SetMilliseconds(Reading& reading, MillisecondsText ms);

}  // namespace kep::readers

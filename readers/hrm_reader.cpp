/*
 * Pulls R-R intervals out of an HRM file one per call, tracking the current section as lines
 * arrive. Lines in [Params] establish the recording mode, which entering [HRData] then requires;
 * lines in [HRData] become intervals. The end of input or the first error finishes the reader for
 * good. HrmReadings wraps it, turning intervals into located readings and errors into read errors.
 */
#include "readers/hrm_reader.h"

#include <string_view>

#include "readers/message_text.h"
#include "readers/text.h"

namespace kep::readers {
namespace {

constexpr std::string_view kBlanks = " \t";
constexpr std::string_view kRrInterval = "238";  // `Interval` of a file recorded in R-R mode

}  // namespace

bool HrmReader::Next(HrmInterval& interval) {
  std::string_view line;
  while (!m_finished) {
    if (!m_lines.Next(line)) {
      return Finish();
    }
    if (m_lines.Cut()) {
      return Fail(m_lines.LineNumber(), LineTooLong(line));
    }
    const std::string_view text = Trim(line, kBlanks);
    if (text.empty()) {
      continue;
    }
    // A single character cannot match both brackets, so the text has at least two and size() - 2
    // cannot wrap.
    if (text.front() == '[' && text.back() == ']') {
      if (!EnterSection(text.substr(1, text.size() - 2))) {
        return false;
      }
      continue;
    }
    if (m_section == Section::kParams && !TakeParam(text)) {
      return false;
    }
    if (m_section == Section::kHrData) {
      return TakeValue(text, interval);
    }
  }
  return false;
}

// Returns false so that callers can record the error and stop in one statement.
bool HrmReader::Fail(std::size_t line, std::string message) {
  m_error = HrmError{line, std::move(message)};
  m_finished = true;
  return false;
}

bool HrmReader::Finish() {
  m_finished = true;
  // An [HRData] section without values is a normal end; only its absence is an error.
  if (!m_sawHrData) {
    return Fail(0, "no [HRData] section");
  }
  return false;
}

// The name is compared exactly, so different case or blanks inside the brackets select kOther,
// whose lines are skipped.
bool HrmReader::EnterSection(std::string_view name) {
  m_section = name == "Params"   ? Section::kParams
              : name == "HRData" ? Section::kHrData
                                 : Section::kOther;
  if (m_section != Section::kHrData) {
    return true;
  }
  m_sawHrData = true;
  if (!m_rrMode) {
    return Fail(m_lines.LineNumber(),
                "[HRData] without Interval=238 in [Params] before it: cannot tell R-R intervals "
                "from heart rates");
  }
  return true;
}

// Only `Interval` matters: 238 marks R-R recording, any other value the seconds between
// heart-rate samples.
bool HrmReader::TakeParam(std::string_view line) {
  const std::size_t equals = line.find('=');
  if (equals == std::string_view::npos || Trim(line.substr(0, equals), kBlanks) != "Interval") {
    return true;
  }
  const std::string_view value = Trim(line.substr(equals + 1), kBlanks);
  if (value == kRrInterval) {
    m_rrMode = true;
    return true;
  }
  if (AllDigits(value)) {
    return Fail(m_lines.LineNumber(), "recorded in heart-rate mode (Interval=" +
                                          std::string(value) + "): [HRData] holds heart rates " +
                                          "every " + std::string(value) + " s, not RR intervals");
  }
  return Fail(m_lines.LineNumber(), "Interval is not a whole number: " + QuoteInput(value));
}

// The digits stay text, so no value can overflow here. Leading zeros go: "0812" becomes "812", and
// "000", having no other digit, becomes "0".
bool HrmReader::TakeValue(std::string_view line, HrmInterval& interval) {
  if (!AllDigits(line)) {
    return Fail(m_lines.LineNumber(), "not a whole number of ms: " + QuoteInput(line));
  }
  const std::size_t first = line.find_first_not_of('0');
  interval.ms = first == std::string_view::npos ? "0" : std::string(line.substr(first));
  interval.line = m_lines.LineNumber();
  return true;
}

bool HrmReadings::Next(Reading& reading) {
  HrmInterval interval;
  if (!m_decoder.Next(interval)) {
    // The source is asked first: input cut off by a read failure could otherwise be reported as a
    // missing [HRData]. With neither error, m_error stays empty and false means a normal end.
    if (m_source.Failed()) {
      m_error = ReadError::AtLine(0, "cannot read: " + m_source.FailureReason());
    } else if (const std::optional<HrmError>& error = m_decoder.Error()) {
      m_error = ReadError::AtLine(error->line, error->message);
    }
    return false;
  }
  reading.at = Location::Line(interval.line);
  SetMilliseconds(reading, std::move(interval.ms));
  return true;
}

}  // namespace kep::readers

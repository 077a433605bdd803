#include "input_reader.h"

#include <algorithm>
#include <cstdio>

namespace kep_readers {
namespace {

enum class Delimiter { kTab, kSemicolon, kComma, kBlanks };

constexpr std::string_view kBlanks = " \t\r\v\f";
constexpr std::size_t kQuotedTextLimit = 60;

std::string_view Trim(std::string_view text) {
  const std::size_t first = text.find_first_not_of(kBlanks);
  if (first == std::string_view::npos) {
    return {};
  }
  return text.substr(first, text.find_last_not_of(kBlanks) - first + 1);
}

// A field may be wrapped in double quotes, as spreadsheet exports write header names.
std::string_view Unquote(std::string_view field) {
  if (field.size() >= 2 && field.front() == '"' && field.back() == '"') {
    return field.substr(1, field.size() - 2);
  }
  return field;
}

Delimiter DetectDelimiter(std::string_view line) {
  if (line.find('\t') != std::string_view::npos) {
    return Delimiter::kTab;
  }
  if (line.find(';') != std::string_view::npos) {
    return Delimiter::kSemicolon;
  }
  if (line.find(',') != std::string_view::npos) {
    return Delimiter::kComma;
  }
  return Delimiter::kBlanks;
}

// Splits a trimmed line into unquoted fields. A character delimiter keeps empty fields; blanks
// separate fields in runs.
void Split(std::string_view line, Delimiter delimiter, std::vector<std::string_view>& fields) {
  fields.clear();
  if (delimiter == Delimiter::kBlanks) {
    for (std::size_t start = line.find_first_not_of(kBlanks); start != std::string_view::npos;) {
      const std::size_t end = std::min(line.find_first_of(kBlanks, start), line.size());
      fields.push_back(Unquote(line.substr(start, end - start)));
      start = line.find_first_not_of(kBlanks, end);
    }
    return;
  }
  const char separator = delimiter == Delimiter::kTab         ? '\t'
                         : delimiter == Delimiter::kSemicolon ? ';'
                                                              : ',';
  for (std::size_t start = 0;;) {
    const std::size_t end = line.find(separator, start);
    fields.push_back(Unquote(Trim(line.substr(start, end - start))));
    if (end == std::string_view::npos) {
      return;
    }
    start = end + 1;
  }
}

bool IsLetter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// "nan" or "inf" must be reported as not a number, not mistaken for a column name.
bool SpellsNonFinite(std::string_view field) {
  std::string lower(field);
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](char c) { return IsLetter(c) ? static_cast<char>(c | 0x20) : c; });
  return lower == "nan" || lower == "inf" || lower == "infinity";
}

bool IsHeader(const std::vector<std::string_view>& fields) {
  bool named = false;
  for (std::string_view field : fields) {
    if (ParseDecimal(field)) {
      return false;
    }
    named = named || (!field.empty() && IsLetter(field.front()) && !SpellsNonFinite(field));
  }
  return named;
}

// Reads the lines of one input; the first error stops it.
class LineReader {
 public:
  explicit LineReader(const ReadOptions& options) : m_options(options) {}

  // Returns false after recording an error.
  bool Take(std::size_t number, std::string_view line) {
    if (!m_delimiter) {
      m_delimiter = DetectDelimiter(line);
      Split(line, *m_delimiter, m_fields);
      if (m_options.column.kind == ColumnChoice::Kind::kName) {
        return FindNamedColumn(number, line);
      }
      if (IsHeader(m_fields)) {
        return true;
      }
    } else {
      Split(line, *m_delimiter, m_fields);
    }
    return TakeValue(number, line);
  }

  std::vector<std::pair<std::size_t, Decimal>>& Values() { return m_values; }
  std::optional<ReadError>& Error() { return m_error; }

 private:
  bool Fail(std::size_t number, std::string message) {
    m_error = ReadError{number, std::move(message)};
    return false;
  }

  bool FindNamedColumn(std::size_t number, std::string_view line) {
    const std::string& name = m_options.column.name;
    const auto found = std::find(m_fields.begin(), m_fields.end(), name);
    if (found == m_fields.end()) {
      return Fail(number, "no column named " + Quote(name) + " in the header line " + Quote(line));
    }
    if (std::find(found + 1, m_fields.end(), name) != m_fields.end()) {
      return Fail(number, "column name " + Quote(name) + " appears more than once in the header " +
                              "line " + Quote(line));
    }
    m_columnIndex = static_cast<std::size_t>(found - m_fields.begin());
    return true;
  }

  bool TakeValue(std::size_t number, std::string_view line) {
    std::size_t index = 0;
    if (m_options.column.kind == ColumnChoice::Kind::kOnly) {
      if (m_fields.size() != 1) {
        return Fail(number, std::to_string(m_fields.size()) + " fields in " + Quote(line) +
                                "; choose the column with --column NAME|N");
      }
    } else {
      index = m_options.column.kind == ColumnChoice::Kind::kIndex ? m_options.column.index - 1
                                                                  : m_columnIndex;
      if (index >= m_fields.size()) {
        return Fail(number, "no column " + std::to_string(index + 1) + " in " + Quote(line) + " (" +
                                std::to_string(m_fields.size()) + " fields)");
      }
    }
    const std::string_view field = m_fields[index];
    if (field.empty()) {
      return Fail(number,
                  "empty value in column " + std::to_string(index + 1) + " of " + Quote(line));
    }
    std::optional<Decimal> value = ParseDecimal(field);
    if (!value) {
      return Fail(number, "not a number: " + Quote(field));
    }
    m_values.emplace_back(number, std::move(*value));
    return true;
  }

  const ReadOptions& m_options;
  std::optional<Delimiter> m_delimiter;  // set by the first line that is not blank or a comment
  std::size_t m_columnIndex = 0;         // 0-based index of a named column
  std::vector<std::string_view> m_fields;
  std::vector<std::pair<std::size_t, Decimal>> m_values;
  std::optional<ReadError> m_error;
};

}  // namespace

std::string Quote(std::string_view text) {
  const bool shortened = text.size() > kQuotedTextLimit;
  if (shortened) {
    text = text.substr(0, kQuotedTextLimit - 3);
  }
  std::string quoted = "\"";
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      quoted += '\\';
      quoted += c;
    } else if (byte < 0x20 || byte == 0x7f) {
      char escaped[5];
      std::snprintf(escaped, sizeof escaped, "\\x%02x", byte);
      quoted += escaped;
    } else {
      quoted += c;
    }
  }
  return quoted + (shortened ? "...\"" : "\"");
}

ReadResult ReadIntervals(std::string_view content, const ReadOptions& options) {
  LineReader reader(options);
  ReadResult result;
  std::size_t number = 0;
  for (std::size_t start = 0; start < content.size();) {
    const std::size_t end = std::min(content.find('\n', start), content.size());
    const std::string_view line = Trim(content.substr(start, end - start));
    start = end + 1;
    ++number;
    if (line.empty() || line.front() == '#') {
      continue;
    }
    if (!reader.Take(number, line)) {
      result.error = std::move(reader.Error());
      return result;
    }
  }
  const auto& values = reader.Values();
  result.seconds = options.unit == Unit::kSeconds ||
                   (options.unit == Unit::kAuto && !values.empty() &&
                    std::all_of(values.begin(), values.end(),
                                [](const auto& value) { return IsBelowTen(value.second); }));
  result.secondsDetected = result.seconds && options.unit == Unit::kAuto;
  const int shift = result.seconds ? 3 : 0;
  result.readings.reserve(values.size());
  for (const auto& [line, value] : values) {
    MillisecondsText ms = RoundScaled(value, shift);
    const std::optional<std::uint32_t> rri = ToInterval(ms);
    result.readings.push_back(Reading{line, std::move(ms), rri});
  }
  return result;
}

}  // namespace kep_readers

#include "readers/input_reader.h"

#include <algorithm>

#include "readers/text.h"

namespace kep::readers {
namespace {

bool IsBlank(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
}

bool Contains(std::string_view text, char c) {
  return text.find(c) != std::string_view::npos;
}

// A field may be wrapped in double quotes, as spreadsheet exports write header names.
std::string_view Unquote(std::string_view field) {
  if (field.size() >= 2 && field.front() == '"' && field.back() == '"') {
    return field.substr(1, field.size() - 2);
  }
  return field;
}

// Splits a trimmed line into unquoted fields. A character delimiter keeps empty fields; blanks
// separate fields in runs.
void Split(std::string_view line, Delimiter delimiter, std::vector<std::string_view>& fields) {
  fields.clear();
  if (delimiter == Delimiter::kBlanks) {
    for (std::size_t start = 0; start < line.size();) {
      if (IsBlank(line[start])) {
        ++start;
        continue;
      }
      std::size_t end = start;
      while (end < line.size() && !IsBlank(line[end])) {
        ++end;
      }
      fields.push_back(Unquote(line.substr(start, end - start)));
      start = end;
    }
    return;
  }
  const char separator = delimiter == Delimiter::kTab         ? '\t'
                         : delimiter == Delimiter::kSemicolon ? ';'
                                                              : ',';
  for (std::size_t start = 0;;) {
    const std::size_t end = line.find(separator, start);
    fields.push_back(Unquote(TrimIf(line.substr(start, end - start), IsBlank)));
    if (end == std::string_view::npos) {
      return;
    }
    start = end + 1;
  }
}

// "nan" or "inf" must be reported as not a number, not mistaken for a column name.
bool SpellsNonFinite(std::string_view field) {
  const std::string lower = ToLower(std::string(field));
  return lower == "nan" || lower == "inf" || lower == "infinity";
}

// A line of text rather than values: some field starts with a letter and none is a number.
bool IsTextLine(const std::vector<std::string_view>& fields) {
  bool named = false;
  for (std::string_view field : fields) {
    if (ParseDecimal(field) || ParseDecimal(field, ',')) {
      return false;
    }
    named = named || (!field.empty() && IsLetter(field.front()) && !SpellsNonFinite(field));
  }
  return named;
}

// The delimiter a line suggests when its commas are not in question.
Delimiter CharacterDelimiter(std::string_view line, bool commaDelimits) {
  if (Contains(line, '\t')) {
    return Delimiter::kTab;
  }
  if (Contains(line, ';')) {
    return Delimiter::kSemicolon;
  }
  if (commaDelimits && Contains(line, ',')) {
    return Delimiter::kComma;
  }
  return Delimiter::kBlanks;
}

// True if every comma of the line sits inside a number as its decimal comma.
bool CommasCanBeDecimal(std::string_view line, std::vector<std::string_view>& tokens) {
  Split(line, Delimiter::kBlanks, tokens);
  return std::all_of(tokens.begin(), tokens.end(), [](std::string_view token) {
    return !Contains(token, ',') || ParseDecimal(token, ',').has_value();
  });
}

// Reads the next line trimmed, without a byte-order mark on the first; false at the end.
bool NextLine(LineSplitter& lines, std::string_view& line) {
  if (!lines.Next(line)) {
    return false;
  }
  if (lines.LineNumber() == 1 && line.substr(0, kByteOrderMark.size()) == kByteOrderMark) {
    line.remove_prefix(kByteOrderMark.size());
  }
  line = TrimIf(line, IsBlank);
  return true;
}

bool IsSkipped(std::string_view line) {
  return line.empty() || line.front() == '#';
}

struct FieldProblem {
  std::string message;
  ReadHint hint = ReadHint::kNone;
};

// The field of a data line that holds the value, or what is wrong with the line.
std::optional<FieldProblem> ValueField(std::string_view line, const ColumnChoice& column,
                                       std::size_t columnIndex,
                                       const std::vector<std::string_view>& fields,
                                       std::string_view& field) {
  std::size_t index = columnIndex;
  if (column.kind == ColumnChoice::Kind::kOnly) {
    if (fields.size() != 1) {
      return FieldProblem{std::to_string(fields.size()) + " fields in " + QuoteInput(line),
                          ReadHint::kChooseColumn};
    }
    index = 0;
  } else if (index >= fields.size()) {
    return FieldProblem{"no column " + std::to_string(index + 1) + " in " + QuoteInput(line) +
                        " (" + std::to_string(fields.size()) + " fields)"};
  }
  field = fields[index];
  if (field.empty()) {
    return FieldProblem{"empty value in column " + std::to_string(index + 1) + " of " +
                        QuoteInput(line)};
  }
  return std::nullopt;
}

// The first pass over the lines of one input; the first error stops it.
class Scanner {
 public:
  explicit Scanner(const ReadOptions& options) : m_options(options) {}

  // Returns false after recording an error.
  bool Take(std::size_t number, std::string_view line) {
    if (m_layout.firstDataLine == 0) {
      Split(line, CharacterDelimiter(line, true), m_fields);
      if (IsTextLine(m_fields)) {
        ++m_layout.skippedLines;
        m_layout.headerLine = number;
        m_layout.headerText = line;
        return true;
      }
      m_layout.firstDataLine = number;
      if (!ChooseDelimiter(number, line) || !ChooseColumn(number, line)) {
        return false;
      }
    }
    if (TakesFirstField() && AllDigits(line)) {  // one field, one whole value: no separator
      ++m_layout.values;
      m_layout.valuesBelowTen += IsBelowTen(Decimal{false, line, {}}) ? 1 : 0;
      return true;
    }
    Split(line, m_layout.delimiter, m_fields);
    return TakeValue(number, line);
  }

  bool Failed() const { return m_layout.error.has_value(); }

  TextLayout Finish() {
    const Unit unit = m_options.unit;
    m_layout.seconds = unit == Unit::kSeconds ||
                       (unit == Unit::kAuto && m_layout.valuesBelowTen * 2 > m_layout.values);
    m_layout.secondsDetected = m_layout.seconds && unit == Unit::kAuto;
    m_layout.oneField = m_options.column.kind == ColumnChoice::Kind::kOnly;
    m_layout.decimalComma = m_point == ',';
    return std::move(m_layout);
  }

  void Fail(std::size_t number, std::string message, ReadHint hint = ReadHint::kNone) {
    m_layout.error = ReadError::AtLine(number, std::move(message));
    m_layout.error->hint = hint;
  }

 private:
  bool Failed(std::size_t number, std::string message, ReadHint hint = ReadHint::kNone) {
    Fail(number, std::move(message), hint);
    return false;
  }

  // Whether the value is the first field of a line of one or more.
  [[nodiscard]] bool TakesFirstField() const {
    return m_options.column.kind == ColumnChoice::Kind::kOnly || m_layout.columnIndex == 0;
  }

  bool HeaderHasCommaColumns() {
    if (m_layout.headerLine == 0 || !Contains(m_layout.headerText, ',')) {
      return false;
    }
    Split(m_layout.headerText, Delimiter::kComma, m_fields);
    return m_fields.size() > 1;
  }

  // A comma in the first value's line is the delimiter unless it can only be a decimal comma or
  // the options say so; where it could be either, the reader asks rather than guesses.
  bool ChooseDelimiter(std::size_t number, std::string_view line) {
    const Comma comma = m_options.comma;
    m_layout.delimiter = CharacterDelimiter(line, comma == Comma::kDelimiter);
    if (m_layout.delimiter != Delimiter::kBlanks || !Contains(line, ',') || comma != Comma::kAuto) {
      return true;
    }
    if (HeaderHasCommaColumns() || !CommasCanBeDecimal(line, m_fields)) {
      m_layout.delimiter = Delimiter::kComma;
      return true;
    }
    if (m_fields.size() > 1 || m_options.column.kind == ColumnChoice::Kind::kOnly) {
      return true;  // blank-separated fields or a single value, with decimal commas
    }
    return Failed(number,
                  QuoteInput(line) +
                      " could be one value with a decimal comma or two columns separated by a "
                      "comma",
                  ReadHint::kChooseComma);
  }

  bool ChooseColumn(std::size_t number, std::string_view line) {
    const ColumnChoice& column = m_options.column;
    if (column.kind == ColumnChoice::Kind::kIndex) {
      m_layout.columnIndex = column.index - 1;
    }
    if (column.kind != ColumnChoice::Kind::kName) {
      return true;
    }
    if (m_layout.headerLine == 0) {
      return Failed(number, "no column named " + QuoteInput(column.name) +
                                ": no header line before the first value " + QuoteInput(line));
    }
    Split(m_layout.headerText, m_layout.delimiter, m_fields);
    const auto found = std::find(m_fields.begin(), m_fields.end(), column.name);
    if (found == m_fields.end()) {
      return Failed(m_layout.headerLine, "no column named " + QuoteInput(column.name) +
                                             " in the header line " +
                                             QuoteInput(m_layout.headerText));
    }
    if (std::find(found + 1, m_fields.end(), column.name) != m_fields.end()) {
      return Failed(m_layout.headerLine, "column name " + QuoteInput(column.name) +
                                             " appears more than once in the header line " +
                                             QuoteInput(m_layout.headerText));
    }
    m_layout.columnIndex = static_cast<std::size_t>(found - m_fields.begin());
    return true;
  }

  // The first value written with a decimal separator fixes which one the input uses, unless the
  // comma delimits fields.
  void NoteSeparator(std::string_view field) {
    if (m_pointFixed || m_layout.delimiter == Delimiter::kComma) {
      return;
    }
    if (Contains(field, ',') || Contains(field, '.')) {
      m_point = Contains(field, ',') ? ',' : '.';
      m_pointFixed = true;
    }
  }

  bool TakeValue(std::size_t number, std::string_view line) {
    std::string_view field;
    if (auto problem = ValueField(line, m_options.column, m_layout.columnIndex, m_fields, field)) {
      return Failed(number, std::move(problem->message), problem->hint);
    }
    NoteSeparator(field);
    const std::optional<Decimal> value = ParseDecimal(field, m_point);
    if (!value) {
      const bool mixed = m_pointFixed && Contains(field, m_point == ',' ? '.' : ',');
      const char* before = m_point == ',' ? "decimal commas" : "decimal points";
      return Failed(number, "not a number: " + QuoteInput(field) +
                                (mixed ? std::string(" (the values before it use ") + before + ")"
                                       : std::string()));
    }
    ++m_layout.values;
    m_layout.valuesBelowTen += IsBelowTen(*value) ? 1 : 0;
    return true;
  }

  const ReadOptions& m_options;
  TextLayout m_layout;
  char m_point = '.';
  bool m_pointFixed = false;
  std::vector<std::string_view> m_fields;
};

}  // namespace

TextLayout ScanText(ByteSource& source, const ReadOptions& options) {
  LineSplitter lines(source, kLongestLine);
  Scanner scanner(options);
  std::string_view line;
  while (NextLine(lines, line)) {
    if (IsSkipped(line)) {
      continue;
    }
    if (lines.Cut()) {
      scanner.Fail(lines.LineNumber(), LineTooLong(line));
      break;
    }
    if (!scanner.Take(lines.LineNumber(), line)) {
      break;
    }
  }
  if (!scanner.Failed() && source.Failed()) {
    scanner.Fail(0, "cannot read: " + source.FailureReason());
  }
  return scanner.Finish();
}

TextReader::TextReader(ByteSource& source, const TextLayout& layout)
    : m_lines(source, kLongestLine), m_layout(layout) {}

// A fault the first pass did not see means the input changed in between; without a first pass
// it is the input's own.
std::string TextReader::Unforeseen() const {
  return m_layout.scanned ? "changed while being read: " : "";
}

TextLayout PlainListLayout(Unit unit) {
  TextLayout layout;
  layout.firstDataLine = 1;
  layout.seconds = unit == Unit::kSeconds;
  layout.scanned = false;
  return layout;
}

bool TextReader::Next(Reading& reading) {
  if (m_error || m_layout.firstDataLine == 0) {
    return false;
  }
  ColumnChoice column;
  column.kind = m_layout.oneField ? ColumnChoice::Kind::kOnly : ColumnChoice::Kind::kIndex;
  // A line of digits alone is one field, whatever the delimiter, and one whole value.
  const bool wholeValueLines =
      (m_layout.oneField || m_layout.columnIndex == 0) && !m_layout.seconds;
  std::string_view line;
  while (NextLine(m_lines, line)) {
    const std::size_t number = m_lines.LineNumber();
    if (number < m_layout.firstDataLine || IsSkipped(line)) {
      continue;
    }
    if (m_lines.Cut()) {
      m_error = ReadError::AtLine(number, Unforeseen() + LineTooLong(line));
      return false;
    }
    if (wholeValueLines && WholeMilliseconds(line, reading.ms, reading.rri)) {
      reading.at = Location::Line(number);
      return true;
    }
    Split(line, m_layout.delimiter, m_fields);
    std::string_view field;
    std::optional<FieldProblem> problem =
        ValueField(line, column, m_layout.columnIndex, m_fields, field);
    std::optional<Decimal> value;
    if (!problem && !(value = ParseDecimal(field, m_layout.decimalComma ? ',' : '.'))) {
      problem = FieldProblem{"not a number: " + QuoteInput(field)};
    }
    if (problem) {
      m_error = ReadError::AtLine(number, Unforeseen() + problem->message);
      m_error->hint = problem->hint;
      return false;
    }
    reading.at = Location::Line(number);
    SetMilliseconds(reading, RoundScaled(*value, m_layout.seconds ? 3 : 0));
    return true;
  }
  return false;
}

ReadResult ReadIntervals(std::string_view content, const ReadOptions& options) {
  ReadResult result;
  MemorySource first(content);
  result.layout = ScanText(first, options);
  result.seconds = result.layout.seconds;
  result.secondsDetected = result.layout.secondsDetected;
  if (result.layout.error) {
    result.error = result.layout.error;
    return result;
  }
  MemorySource second(content);
  TextReader reader(second, result.layout);
  for (Reading reading; reader.Next(reading);) {
    result.readings.push_back(reading);
  }
  result.error = reader.Error();
  return result;
}

}  // namespace kep::readers

#pragma once

// Small pieces of text handling that every reader needs alike.

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

namespace kep::readers {

// The UTF-8 byte-order mark, with which a text file may open.
inline constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
// The end-of-file mark (Ctrl-Z) that DOS programs write after the last line of a text file.
inline constexpr char kDosEndOfFile = '\x1A';

// The text without the characters for which isBlank(c) holds at either end. A predicate that
// compares directly costs less than a set of blanks where every line of a file is trimmed.
template <typename IsBlank>
[[nodiscard]] std::string_view TrimIf(std::string_view text, IsBlank isBlank) {
  while (!text.empty() && isBlank(text.front())) {
    text.remove_prefix(1);
  }
  while (!text.empty() && isBlank(text.back())) {
    text.remove_suffix(1);
  }
  return text;
}

// The text without any of `blanks` at either end.
[[nodiscard]] inline std::string_view Trim(std::string_view text, std::string_view blanks) {
  return TrimIf(text, [blanks](char c) { return blanks.find(c) != std::string_view::npos; });
}

[[nodiscard]] constexpr bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

// ASCII alone: a file's names and keywords are compared without the locale's rules.
[[nodiscard]] constexpr bool IsLetter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

[[nodiscard]] constexpr char ToLower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

[[nodiscard]] inline std::string ToLower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](char c) { return ToLower(c); });
  return text;
}

[[nodiscard]] inline bool EndsWithIgnoringCase(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() &&
         std::equal(suffix.begin(), suffix.end(), text.end() - static_cast<long>(suffix.size()),
                    [](char a, char b) { return ToLower(a) == ToLower(b); });
}

// A byte that no text holds: a control byte other than tab, line and page breaks, or DEL.
[[nodiscard]] constexpr bool IsBinaryByte(char c) {
  const auto byte = static_cast<unsigned char>(c);
  return (byte < 0x20 && (byte < '\t' || byte > '\r')) || byte == 0x7F;
}

// True for one or more decimal digits and nothing else.
[[nodiscard]] inline bool AllDigits(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), IsDigit);
}

// The fields of a line separated by runs of blanks and tabs, as record headers write them.
[[nodiscard]] inline std::vector<std::string_view> BlankSeparatedFields(std::string_view line) {
  constexpr std::string_view kBlanks = " \t";
  std::vector<std::string_view> fields;
  for (std::size_t start = line.find_first_not_of(kBlanks); start != std::string_view::npos;) {
    const std::size_t end = std::min(line.find_first_of(kBlanks, start), line.size());
    fields.push_back(line.substr(start, end - start));
    start = line.find_first_not_of(kBlanks, end);
  }
  return fields;
}

}  // namespace kep::readers

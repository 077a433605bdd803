#pragma once

// Small pieces of text handling that every reader needs alike.

#include <algorithm>
#include <string_view>

namespace kep::readers {

// The UTF-8 byte-order mark, with which a text file may open.
inline constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// The text without any of `blanks` at either end.
[[nodiscard]] inline std::string_view Trim(std::string_view text, std::string_view blanks) {
  const std::size_t first = text.find_first_not_of(blanks);
  if (first == std::string_view::npos) {
    return {};
  }
  return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

[[nodiscard]] constexpr bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

// True for one or more decimal digits and nothing else.
[[nodiscard]] inline bool AllDigits(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), IsDigit);
}

}  // namespace kep::readers

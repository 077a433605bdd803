#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kep::readers {

// Text from an input for an error message: quoted, long text shortened, and every byte that would
// not show escaped as \xNN: control bytes, bytes that are not UTF-8, and the bytes of invisible
// characters (byte-order mark, no-break and zero-width spaces, direction marks).
[[nodiscard]] std::string QuoteInput(std::string_view text);

// A file name for a one-line message or a report: whole and unquoted, with the bytes that would
// not show (a line break, say) escaped as QuoteInput escapes them.
[[nodiscard]] std::string ShowName(std::string_view name);

// Words joined as prose: "a", "a and b", "a, b and c" (with `last` "and").
[[nodiscard]] std::string JoinAsProse(const std::vector<std::string>& words, std::string_view last);

// Whole ms as seconds with three decimals, "-1.005" for -1005.
[[nodiscard]] std::string SecondsText(std::int64_t ms);

}  // namespace kep::readers

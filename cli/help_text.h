#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace CLI {
class App;
class Formatter;
class ParseError;
}  // namespace CLI

namespace kep::cli {

// Every line of --help fits a terminal of this many columns.
inline constexpr std::size_t kHelpWidth = 80;

// The help's layout: an option's names, value and default, then its description wrapped to
// kHelpWidth at a fixed column, with what it needs or excludes said in words.
[[nodiscard]] std::shared_ptr<CLI::Formatter> MakeHelpFormatter();

// The option of `names` that `given` most likely misspells: the one a unique prefix names, or the
// nearest within two edits (a letter added, left out, changed or two swapped); none if no such.
[[nodiscard]] std::optional<std::string> SuggestOption(std::string_view given,
                                                       const std::vector<std::string>& names);

// The parser's own error in the tool's words ("unknown option --segments: did you mean
// --segment?"), for an error thrown while `app` parsed.
[[nodiscard]] std::string DescribeParseError(const CLI::App& app, const CLI::ParseError& error);

}  // namespace kep::cli

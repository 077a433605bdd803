/*
 * Builds the text that the command line prints about itself: the layout of the help, and one-line
 * messages for parse errors. HelpFormatter plugs into CLI11, which calls its overrides for each
 * part of the help, and WrapWords does the line breaking. DescribeParseError sends unknown options
 * through DescribeExtras, which asks SuggestOption for a likely name, and rewords some other
 * errors by matching the library's own message text.
 */
#include "cli/help_text.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <regex>
#include <set>
#include <sstream>

namespace kep::cli {
namespace {

// Descriptions start at this column; a longer name and value take a line of their own.
constexpr std::size_t kDescriptionColumn = 30;

// `text` wrapped at word boundaries to lines of at most `width` columns, each after `indent`.
std::string WrapWords(const std::string& text, std::size_t indent, std::size_t width) {
  std::istringstream words(text);
  std::string out;
  std::string line;
  std::string word;
  while (words >> word) {
    // The width includes the indent, and the 1 is the space before the word. With indent 2 and
    // width 10, "abc defg" just fits (2 + 3 + 1 + 4 = 10). A word too long for any line is not
    // split: it gets a line of its own that runs over.
    if (!line.empty() && indent + line.size() + 1 + word.size() > width) {
      out += std::string(indent, ' ') + line + "\n";
      line.clear();
    }
    line += (line.empty() ? "" : " ") + word;
  }
  if (!line.empty()) {
    out += std::string(indent, ' ') + line + "\n";
  }
  return out;
}

// The set is ordered by pointer, so the names need not come in the order in which the options were
// declared.
std::string JoinNames(const std::set<CLI::Option*>& options) {
  std::string names;
  for (const CLI::Option* option : options) {
    names += (names.empty() ? "" : ", ") + option->get_name();
  }
  return names;
}

class HelpFormatter : public CLI::Formatter {
 public:
  // The value's name and default; what the option needs or excludes goes to its description.
  std::string make_option_opts(const CLI::Option* option) const override {
    std::string opts;
    // A flag takes no value and has type size 0, so it shows neither type nor default. An option
    // of type N with default 1 shows " N=1".
    if (option->get_type_size() != 0 && !option->get_type_name().empty()) {
      opts += " " + option->get_type_name();
      if (!option->get_default_str().empty()) {
        opts += "=" + option->get_default_str();
      }
    }
    if (option->get_expected_max() == CLI::detail::expected_max_vector_size) {
      opts += " ...";
    }
    return opts;
  }

  std::string make_option_desc(const CLI::Option* option) const override {
    std::string description = option->get_description();
    // Both sets come by value.
    if (const std::set<CLI::Option*> needs = option->get_needs(); !needs.empty()) {
      description += " (needs " + JoinNames(needs) + ")";
    }
    if (const std::set<CLI::Option*> excludes = option->get_excludes(); !excludes.empty()) {
      description += " (not with " + JoinNames(excludes) + ")";
    }
    return description;
  }

  std::string make_option(const CLI::Option* option, bool positional) const override {
    const std::string left = "  " + make_option_name(option, positional) + make_option_opts(option);
    const std::string description =
        WrapWords(make_option_desc(option), kDescriptionColumn, kHelpWidth);
    // The extra 1 keeps at least one space before the description: 29 characters on the left still
    // share the line, 30 do not.
    if (left.size() + 1 > kDescriptionColumn) {
      return left + "\n" + description;
    }
    // WrapWords has indented the first line too. Cutting off that indent lets the padded left part
    // take its place, so both must use kDescriptionColumn.
    return left + std::string(kDescriptionColumn - left.size(), ' ') +
           description.substr(kDescriptionColumn);
  }

  std::string make_description(const CLI::App* app) const override {
    return WrapWords(app->get_description(), 0, kHelpWidth);
  }
};

// Optimal string alignment distance: insertions, deletions, substitutions and swaps of two
// neighbouring characters, each one edit.
std::size_t EditDistance(std::string_view a, std::string_view b) {
  // d[i][j] is the distance between the first i characters of a and the first j of b. Row 0 and
  // column 0 compare with an empty string, hence the extra entry in each direction.
  std::vector<std::vector<std::size_t>> d(a.size() + 1, std::vector<std::size_t>(b.size() + 1));
  for (std::size_t i = 0; i <= a.size(); ++i) {
    d[i][0] = i;
  }
  for (std::size_t j = 0; j <= b.size(); ++j) {
    d[0][j] = j;
  }
  for (std::size_t i = 1; i <= a.size(); ++i) {
    for (std::size_t j = 1; j <= b.size(); ++j) {
      const std::size_t change = a[i - 1] == b[j - 1] ? 0 : 1;
      d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + change});
      // A swap counts as one edit where two substitutions would count as two: "--sgement" is 1
      // away from "--segment".
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) {
        d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
      }
    }
  }
  return d[a.size()][b.size()];
}

std::vector<std::string> OptionNames(const CLI::App& app) {
  std::vector<std::string> names;
  for (const CLI::Option* option : app.get_options()) {
    for (const std::string& name : option->get_lnames()) {
      names.push_back("--" + name);
    }
    for (const std::string& name : option->get_snames()) {
      names.push_back("-" + name);
    }
  }
  return names;
}

// "unknown option --segments: did you mean --segment?", for each word the parser had no use for.
std::string DescribeExtras(const CLI::App& app) {
  const std::vector<std::string> names = OptionNames(app);
  std::string message;
  for (const std::string& extra : app.remaining()) {
    // Only the name is compared, so "--segmnt=5" is looked up as "--segmnt", while the message
    // quotes the whole word. Without '=' find gives npos and substr keeps everything.
    const std::string given = extra.substr(0, extra.find('='));
    message += (message.empty() ? "" : "; ") + std::string("unknown option ") + extra;
    if (const std::optional<std::string> suggestion = SuggestOption(given, names)) {
      message += ": did you mean " + *suggestion + "?";
    }
  }
  return message;
}

}  // namespace

std::shared_ptr<CLI::Formatter> MakeHelpFormatter() {
  return std::make_shared<HelpFormatter>();
}

std::optional<std::string> SuggestOption(std::string_view given,
                                         const std::vector<std::string>& names) {
  constexpr std::size_t kMostEdits = 2;
  constexpr std::size_t kShortestPrefix = 4;  // "--se": more than the dashes and a letter
  // A one-letter name ("-j") is within two edits of any short word: no guess for those.
  constexpr std::size_t kShortName = 2;
  if (given.size() <= kShortName) {
    return std::nullopt;
  }
  std::vector<std::string> extending;
  for (const std::string& name : names) {
    // Prefixes are tried before edits because a shortened name can be many edits away: "--seg"
    // needs 4 insertions to become "--segment". If several names extend the word, none is taken
    // here and the edit distance decides.
    if (given.size() >= kShortestPrefix && name.size() > given.size() &&
        name.compare(0, given.size(), given) == 0) {
      extending.push_back(name);
    }
  }
  if (extending.size() == 1) {
    return extending.front();
  }
  std::optional<std::string> nearest;
  // Starting one above the limit lets the strict comparison accept at most kMostEdits edits. On a
  // tie the earlier name in the list stays.
  std::size_t fewest = kMostEdits + 1;
  for (const std::string& name : names) {
    const std::size_t edits = EditDistance(given, name);
    if (name.size() > kShortName && edits < fewest) {
      fewest = edits;
      nearest = name;
    }
  }
  return nearest;
}

std::string DescribeParseError(const CLI::App& app, const CLI::ParseError& error) {
  if (dynamic_cast<const CLI::ExtrasError*>(&error) != nullptr) {
    return DescribeExtras(app);
  }
  const std::string what = error.what();
  std::smatch parts;
  static const std::regex kMissingValue(R"(^(\S+): \d+ required (\S+) missing$)");
  // "--age: 1 required INT missing" becomes "--age: give its value (INT)". The matches in parts
  // point into what, which therefore has to be a named string that outlives them.
  if (std::regex_match(what, parts, kMissingValue)) {
    return parts[1].str() + ": give its value (" + parts[2].str() + ")";
  }
  static const std::regex kNeedsFiles(R"(^(\S+) requires FILE$)");
  if (std::regex_match(what, parts, kNeedsFiles)) {
    return what + ": it applies to the files read, not to the demonstration set";
  }
  // Each exclusion that is reported gets the same reason, so a new pair of excluding options that
  // are not both outputs would need its own case.
  static const std::regex kExcludes(R"(^(\S+) excludes (\S+)$)");
  if (std::regex_match(what, parts, kExcludes)) {
    return what + ": one output at a time";
  }
  // The patterns depend on the library's wording; a message that fits none of them is passed on
  // unchanged.
  return what;
}

}  // namespace kep::cli

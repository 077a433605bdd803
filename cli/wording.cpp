/*
 * Turns problems that the reading and analysis layers return as data into one-line messages
 * phrased with the tool's own options. Nothing is printed here: each function builds a string, or
 * a list of strings, and returns it. Messages about an input begin with its name as
 * readers::ShowName renders it, and callers pass the raw name, since the conversion happens
 * inside. Messages about options share one constant table of option groups, so conflicts and
 * ignored options are worded alike.
 */
#include "cli/wording.h"

#include <algorithm>
#include <cstring>

#include "analysis/wfdb_input.h"
#include "readers/message_text.h"

namespace kep::cli {
namespace {

// The reading options as the tool's messages name them, each with the options it goes with.
struct OptionGroup {
  std::vector<readers::Option> options;
  const char* spelled;
};
// The first option of a group stands for the whole group when the formats that take it are looked
// up, so order matters within a group. The order of the groups is the order of the notes.
const OptionGroup kOptionGroups[] = {
    {{readers::Option::kUnit, readers::Option::kColumn, readers::Option::kComma},
     "--unit, --column and --comma"},
    {{readers::Option::kFs, readers::Option::kBeats}, "--fs and --beats"},
    {{readers::Option::kIgnoreCrc}, "--ignore-crc"},
};

// Makes the verb agree with the number of options: "--ignore-crc reads", but "--fs and --beats
// read". The spaces on both sides belong to the result.
const char* Read(const OptionGroup& group) {
  return group.options.size() == 1 ? " reads " : " read ";
}

// The reference points into kOptionGroups itself, which lets DescribeIgnoredOptions compare groups
// by address.
const OptionGroup& GroupOf(readers::Option option) {
  for (const OptionGroup& group : kOptionGroups) {
    if (std::find(group.options.begin(), group.options.end(), option) != group.options.end()) {
      return group;
    }
  }
  // An option added to the enumeration but not to the table would end up here and be worded as
  // --unit, --column and --comma.
  return kOptionGroups[0];  // every option is in a group
}

// The result goes straight after the message, so each hint brings its own punctuation and no hint
// adds nothing.
std::string HintText(readers::ReadHint hint) {
  switch (hint) {
    case readers::ReadHint::kChooseColumn:
      return "; choose the column with --column NAME|N";
    case readers::ReadHint::kChooseComma:
      return ": --comma decimal or --comma delimiter says which";
    case readers::ReadHint::kIgnoreCrc:
      return "; --ignore-crc analyses it all the same";
    case readers::ReadHint::kNone:
      break;
  }
  return {};
}

// Here `name` has already been through ShowName, while the header path has not. Problems inside
// the header lead with its path instead of the recording's name.
std::string DescribeMissingFrequency(const std::string& name,
                                     const analysis::MissingFrequency& missing) {
  using Kind = analysis::MissingFrequency::Kind;
  const std::string header = readers::ShowName(missing.headerPath);
  switch (missing.kind) {
    case Kind::kStandardInput:
      return name + ": WFDB annotations on standard input need --fs HZ";
    case Kind::kNoHeader:
      return name + ": no record header " + header + " (" + std::strerror(missing.errorNumber) +
             "); give the sampling frequency with --fs HZ";
    case Kind::kHeaderUnreadable:
      return header + ": cannot read: " + missing.reason;
    case Kind::kHeaderNotRegular:
      return header + ": cannot read: " + kNotRegularFile;
    case Kind::kHeaderInvalid:
      break;
  }
  const std::string line = missing.line != 0 ? ":" + std::to_string(missing.line) : "";
  return header + line + ": " + missing.message;
}

}  // namespace

std::string DescribeReadError(const std::string& name, const readers::ReadError& error) {
  std::string text = readers::ShowName(name);
  if (error.line != 0) {
    text += ":" + std::to_string(error.line);
  }
  if (!error.where.empty()) {
    text += ": " + error.where;
  }
  return text + ": " + error.message + HintText(error.hint);
}

std::string DescribeOpenProblem(const std::string& path, const analysis::OpenProblem& problem) {
  using Kind = analysis::OpenProblem::Kind;
  // Handled before the name is converted, because DescribeReadError converts the raw path itself.
  if (problem.kind == Kind::kMalformed) {
    return DescribeReadError(path, problem.error);
  }
  const std::string name = readers::ShowName(path);
  switch (problem.kind) {
    case Kind::kCannotOpen:
      return name + ": cannot read: " + problem.reason;
    case Kind::kCannotReadAgain:
      return name + ": cannot read again: " + problem.reason;
    case Kind::kNotRegular:
      return name + ": cannot read: " + kNotRegularFile;
    case Kind::kUtf16Text:
      return name + ": UTF-16 text: save it as UTF-8";
    case Kind::kNoAnnotations:
      return name +
             ": not a WFDB annotation file: no beat annotation in it; if it is a list of "
             "intervals, give --format list";
    case Kind::kSignalFile:
      return name + ": " + analysis::DescribeSignalFileInput(problem.reason, "give");
    case Kind::kSignal:
      return name + ": " + problem.signal.message;
    case Kind::kNoLead:
      return name + ": " + analysis::DescribeLeadProblem(problem.lead, "--lead LABEL|N");
    case Kind::kLeadRate:
      // The list of labels must not be empty for this kind, as its first entry is taken unchecked.
      return name + ": " + analysis::DescribeLeadRate(problem.lead.labels.front(), problem.rateHz);
    case Kind::kBeatsOut:
      return "--beats-out " + problem.reason;
    // kMalformed has returned above, so of the listed kinds only kNoFrequency goes on to the last
    // return.
    case Kind::kMalformed:
    case Kind::kNoFrequency:
      break;
  }
  return DescribeMissingFrequency(name, problem.frequency);
}

std::string DescribeListProblem(const std::string& name, int errorNumber) {
  return kep::readers::ShowName(name) + ": cannot list: " + std::strerror(errorNumber);
}

std::string DescribeOptionConflict(const analysis::OptionConflict& conflict) {
  const std::string format(readers::Describe(conflict.format).name);
  // The general sentence below looks up the formats by the group's first option, --unit, which
  // says nothing about --column by itself.
  if (conflict.option == readers::Option::kColumn && conflict.format == readers::Format::kList) {
    return "--column chooses a column of a table, not of --format list";
  }
  const OptionGroup& group = GroupOf(conflict.option);
  return std::string(group.spelled) + Read(group) + readers::FormatsTaking(group.options.front()) +
         ", not --format " + format;
}

std::vector<std::string> DescribeIgnoredOptions(const std::vector<readers::Option>& given,
                                                readers::Format format) {
  std::vector<std::string> notes;
  for (const OptionGroup& group : kOptionGroups) {
    // Looping over groups instead of the given options yields at most one note per group: --fs and
    // --beats given together for a format that takes neither produce a single note.
    const bool ignored = std::any_of(given.begin(), given.end(), [&](readers::Option option) {
      return &GroupOf(option) == &group && !readers::Takes(format, option);
    });
    if (ignored) {
      notes.push_back(std::string(group.spelled) + Read(group) +
                      readers::FormatsTaking(group.options.front()) + "; ignored for " +
                      std::string(readers::Describe(format).kind));
    }
  }
  return notes;
}

}  // namespace kep::cli

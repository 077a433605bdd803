#include "cli/wording.h"

#include <cstring>

#include "readers/message_text.h"

namespace kep::cli {
namespace {

std::string HintText(readers::ReadHint hint) {
  switch (hint) {
    case readers::ReadHint::kChooseColumn:
      return "; choose the column with --column NAME|N";
    case readers::ReadHint::kChooseComma:
      return ": --comma decimal or --comma delimiter says which";
    case readers::ReadHint::kNone:
      break;
  }
  return {};
}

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
    case Kind::kSignal:
      return name + ": " + problem.signal.message;
    case Kind::kNoLead:
      return name + ": " + analysis::DescribeLeadProblem(problem.lead, "--lead LABEL|N");
    case Kind::kLeadRate:
      return name + ": lead " + problem.lead.labels.front() + " is sampled at " +
             analysis::RateText(problem.rateHz) +
             " Hz, outside the 50..5000 Hz the beat detector takes";
    case Kind::kBeatsOut:
      return "--beats-out " + problem.reason;
    case Kind::kMalformed:
    case Kind::kNoFrequency:
      break;
  }
  return DescribeMissingFrequency(name, problem.frequency);
}

std::string DescribeListProblem(const std::string& name, int errorNumber) {
  return kep::readers::ShowName(name) + ": cannot list: " + std::strerror(errorNumber);
}

std::string DescribeOptionConflict(analysis::OptionConflict conflict, const std::string& format) {
  switch (conflict) {
    case analysis::OptionConflict::kTextOptionsWithBinaryFormat:
      return "--unit and --column read lists and tables, not --format " + format;
    case analysis::OptionConflict::kColumnWithList:
      return "--column chooses a column of a table, not of --format list";
    case analysis::OptionConflict::kWfdbOptionsWithOtherFormat:
      break;
  }
  return "--fs and --beats read WFDB annotation files, not --format " + format;
}

}  // namespace kep::cli

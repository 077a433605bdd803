#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "analysis/signal_recording.h"
#include "analysis/two_pass_input.h"
#include "analysis/wfdb_input.h"
#include "readers/format.h"
#include "readers/frequency.h"
#include "readers/input_reader.h"
#include "readers/reading.h"
#include "readers/wfdb_reader.h"

namespace kep::analysis {

// How every front end asks for a recording to be read.
struct OpenOptions {
  // The format that reads the input; none: recognised from its name and first bytes.
  std::optional<readers::Format> format;
  readers::ReadOptions text;             // lists and tables: unit, column, comma
  std::optional<readers::Frequency> fs;  // WFDB: instead of the record header's frequency
  readers::BeatSelection beats = readers::BeatSelection::kAll;
  bool ignoreCrc = false;  // FIT: a file whose CRC does not match is read all the same
  // Standard input that is not a regular file, unless a format other than a list is forced or a
  // column or comma is given, is read as a plain list as it arrives if the lines up to its first
  // value are one: one pass, each value handed on as soon as its line is complete (a pipe from a
  // logger). A preamble or header, a table, decimal commas, a first value below 10 without a unit
  // or binary bytes make it read as a file of that name would be, from a copy.
  bool asItArrives = false;
  // Only a regular file is read, for an input found in a folder rather than named: a pipe or
  // device put there (or in place of a listed file during the run) could block the run.
  bool regularFileOnly = false;
  // Signal records: the lead to detect beats in, by label or index from 0 (empty: the first
  // ECG-labelled one, MLII where present), and a file to write the detected beats to (empty:
  // none): a WFDB annotation file, or CSV for a name ending in .csv or .txt.
  std::string lead;
  std::string beatsOut;
};

// The options given, as data: those that differ from their defaults.
[[nodiscard]] std::vector<readers::Option> GivenOptions(const OpenOptions& options);

// An option that the forced format does not take (a column with format list, a frequency with
// format HRM): returned as data, worded by each front end.
struct OptionConflict {
  readers::Option option;
  readers::Format format;
  bool operator==(const OptionConflict& other) const {
    return option == other.option && format == other.format;
  }
};
[[nodiscard]] std::optional<OptionConflict> CheckOptions(const OpenOptions& options);

// What was analysed and how it was read, as the reports describe it.
struct Source {
  std::string name;           // file name as given, "<stdin>", or the demonstration set
  bool seconds = false;       // values were read as seconds
  bool unitDetected = false;  // ... because most were below 10 and no unit was given
  readers::ColumnChoice column;
  // Values handed over as numbers rather than read from a file: how many had a fraction of a ms
  // and were rounded to whole ms.
  std::optional<std::uint64_t> rounded;
  // A signal record: how its beats were detected.
  std::optional<SignalDetection> detection;
};

// How a recording that is not a list or table was read; the reports describe it in a line of
// their own ("input" in JSON).
struct RecordingInput {
  readers::Format format = readers::Format::kHrm;  // not a list or table
  readers::Frequency frequency;                    // WFDB: what the times count in
  // WFDB: where the frequency came from, and the record header's path when from there.
  enum class FrequencySource { kOption, kHeader, kFileResolution };
  FrequencySource frequencyFrom = FrequencySource::kHeader;
  std::string headerPath;
  bool normalBeatsOnly = false;
  std::uint64_t leftOut = 0;  // WFDB: intervals that the beat selection left out
  bool endWordRead = true;    // WFDB: false when the file ends without its end-of-file word
  // When the recording began, as the file gives it (FIT: the activity's start), in UTC.
  std::optional<std::string> start;
  bool crcMatched = true;  // FIT: false when a CRC did not match and it was read as asked
};

// Why a recording could not be opened, as data; each front end words it for its users.
struct OpenProblem {
  enum class Kind {
    kCannotOpen,       // the system's errorNumber
    kCannotReadAgain,  // the second pass could not start: reason
    kMalformed,        // the first pass found a fault: error
    kNoFrequency,      // a WFDB file without a sampling frequency: frequency
    kUtf16Text,        // text in UTF-16, which the readers do not read
    kNoAnnotations,    // taken for a WFDB annotation file by its bytes, but no beat is in it
    kNotRegular,       // not a regular file, with OpenOptions::regularFileOnly
    kSignal,           // a signal record that cannot be read: signal
    kNoLead,           // no ECG lead among a signal record's signals, or not the one asked: lead
    kLeadRate,         // the lead's rate is outside the detector's range: rateHz, lead
    kBeatsOut,         // the detected beats cannot be written: reason
  };
  Kind kind = Kind::kCannotOpen;
  int errorNumber = 0;
  std::string reason;
  readers::ReadError error;
  MissingFrequency frequency;
  readers::SignalProblem signal;
  LeadProblem lead;
  double rateHz = 0;
};

// A recording ready to be analysed: its readings stream from the input (a second pass after a
// first one found the whole input well formed), with what the reports say of how it was read.
// Holds only a fixed amount of the input at once.
class Recording {
 public:
  Recording(const Recording&) = delete;
  Recording& operator=(const Recording&) = delete;
  ~Recording() = default;

  // The readings, in order. A fault that appears only now (the file changed between the passes)
  // ends them with Readings().Error() set.
  [[nodiscard]] readers::ReadingSource& Readings() { return *m_readings; }
  [[nodiscard]] const Source& Describe() const { return m_source; }
  [[nodiscard]] const std::optional<RecordingInput>& Input() const { return m_input; }
  // The format it was read as (a signal record's, for the beats detected in it): a table for
  // lists, tables and readings handed over.
  [[nodiscard]] readers::Format FormatRead() const {
    if (m_input) {
      return m_input->format;
    }
    return m_source.detection ? m_source.detection->format : readers::Format::kTable;
  }
  // Lists and tables: what the first pass found (preamble, decimal commas, unit), for notes.
  [[nodiscard]] const readers::TextLayout* Layout() const { return m_layout.get(); }
  // The values are read as they arrive (OpenOptions::asItArrives), in one pass.
  [[nodiscard]] bool Arriving() const { return m_arriving != nullptr; }
  // Whether readings are numbered by line or by annotation.
  [[nodiscard]] readers::Location::Kind Positions() const;

  // Readings held in memory, for the demonstration set.
  static std::unique_ptr<Recording> FromReadings(Source source,
                                                 std::vector<readers::Reading> readings);
  // Readings from a source of the caller's, such as values handed over in memory.
  static std::unique_ptr<Recording> FromSource(Source source,
                                               std::unique_ptr<readers::ReadingSource> readings);

 private:
  Recording() = default;
  friend struct Opener;

  std::unique_ptr<TwoPassInput> m_file;
  std::unique_ptr<ArrivingInput> m_arriving;  // standard input read as it arrives
  std::unique_ptr<readers::TextLayout> m_layout;
  std::unique_ptr<readers::ReadingSource> m_readings;
  Source m_source;
  std::optional<RecordingInput> m_input;
};

struct Opened {
  std::unique_ptr<Recording> recording;  // null when there is a problem
  std::optional<OpenProblem> problem;
};

// Opens `path` ("-": standard input) with the options, recognising its format unless one is
// forced, and reads it through once. `name` is how the reports call it. The options are assumed
// to have passed CheckOptions.
[[nodiscard]] Opened OpenRecording(const std::string& path, const std::string& name,
                                   const OpenOptions& options);

// A signal record of `format`: the beats detected in its lead (OpenOptions::lead), as readings
// of their intervals, with SignalDetection in the source. OpenRecording opens signal records
// through it.
[[nodiscard]] Opened OpenSignalRecording(const std::string& path, const std::string& name,
                                         readers::Format format, const OpenOptions& options);

// The engine's demonstration set 0 as a recording named `name`, positions as line numbers.
[[nodiscard]] std::unique_ptr<Recording> DemonstrationRecording(const std::string& name);

}  // namespace kep::analysis

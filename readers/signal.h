#pragma once

// What every signal reader (WFDB signal records, EDF/EDF+/BDF, ECG columns of text) hands out:
// the record's signals described once, then their samples in physical units, a chunk at a time
// through a buffer of fixed size, and the problems met as data.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "readers/byte_source.h"

namespace kep::readers {

// One signal of a record.
struct SignalInfo {
  std::string label;       // as the file names it ("MLII", "ECG1", "Fp1"); never empty
  double rateHz = 0;       // samples a second of this signal (signals may differ), above 0
  std::string unit;        // physical unit of the values ("mV", "uV"); empty when the file has none
  bool calibrated = true;  // false when the file gives no gain: values are then in ADC units
  // Samples the file says it holds, 0 when it does not say (read to the end).
  std::uint64_t expectedSamples = 0;
};

// When the record started, as far as the file says: the date is optional in some formats.
struct RecordStart {
  bool hasDate = false;
  int year = 0;  // four digits
  int month = 0;
  int day = 0;
  int hour = 0;
  int minute = 0;
  double second = 0;  // may have a fraction
};

// A time-stamped annotation a file carries beside its signals (EDF+ annotation lists).
struct SignalAnnotation {
  double onsetSeconds = 0;                // from the record's start
  std::optional<double> durationSeconds;  // none when the file gives none
  std::string text;
};

struct SignalRecord {
  std::string name;                  // the record's own name (WFDB) or empty
  std::vector<SignalInfo> signals;   // in the file's order; a lead index counts from 0 here
  std::optional<RecordStart> start;  // none when the file does not say
  // Complete once Next() has returned false; annotations are read with the data they sit in.
  std::vector<SignalAnnotation> annotations;
};

// A run of consecutive samples of one signal. The values stay valid until the next call of
// Next(). A value is NaN where the file marks a sample as missing (WFDB's invalid-sample code).
struct SignalChunk {
  std::size_t signal = 0;   // index into SignalRecord::signals
  std::uint64_t first = 0;  // index of the first value among this signal's samples, from 0
  double startSeconds = 0;  // time of the first value from the record's start (gaps in EDF+D)
  const double* values = nullptr;
  std::size_t count = 0;  // at least 1
};

enum class SignalProblemKind {
  kHeader,       // a header field is missing or malformed: nothing is read
  kUnsupported,  // a valid file this reader does not read (a format, a multi-segment record)
  kFile,         // a file the header names cannot be opened or fails to read
  kCutShort,     // the data end before the header says they do: what precedes is handed out
  kChecksum,     // a signal's samples do not sum to the checksum of its header
  kData,         // data that contradict the header (EDF+ annotation lists, time stamps)
};

// Something wrong with a record, located: the file, the header line or field, the byte.
struct SignalProblem {
  SignalProblemKind kind = SignalProblemKind::kHeader;
  std::string file;                   // as the header names it; empty for the header itself
  std::size_t line = 0;               // 1-based line of a text header, 0 for none
  std::optional<std::uint64_t> byte;  // offset into `file` (or into the header)
  std::string message;                // says what is wrong, quoting the text, with the place
  bool fatal = false;                 // reading stopped here (or never started)
};

// Any signal format: the record first, then its samples in order of the file.
class SignalSource {
 public:
  virtual ~SignalSource() = default;
  [[nodiscard]] virtual const SignalRecord& Record() const = 0;
  // The next chunk; false at the end of the data or at a fatal problem.
  virtual bool Next(SignalChunk& chunk) = 0;
  // Every problem met so far, in the order met.
  [[nodiscard]] virtual const std::vector<SignalProblem>& Problems() const = 0;
  // True once a fatal problem is among Problems().
  [[nodiscard]] bool Stopped() const;
  // The times of the last chunk's samples, in ns since 1970-01-01T00:00:00Z, one a value, where the
  // source has each sample's own time stamp (a chest strap's saved stream); null otherwise, and
  // then for every chunk.
  [[nodiscard]] virtual const std::vector<std::int64_t>* ChunkTimesNs() const { return nullptr; }
};

// Whether any of `problems` stopped reading.
[[nodiscard]] bool AnyFatal(const std::vector<SignalProblem>& problems);

// The fatal problem of a record whose `file` cannot be opened ("" for the file read first).
[[nodiscard]] SignalProblem UnopenedFileProblem(std::string file, std::string message);

// Where a reader finds the files a header names (WFDB signal files lie beside their header).
class SignalFiles {
 public:
  virtual ~SignalFiles() = default;
  // The bytes of `name`, or null with `error` saying why not.
  virtual std::unique_ptr<ByteSource> Open(const std::string& name, std::string& error) = 0;
};

// Files in one folder, each opened only if it is a regular file.
class FolderFiles final : public SignalFiles {
 public:
  explicit FolderFiles(std::string folder) : m_folder(std::move(folder)) {}
  std::unique_ptr<ByteSource> Open(const std::string& name, std::string& error) override;

 private:
  std::string m_folder;  // empty for the working directory
};

// The folder part of a path ("data/100.hea" -> "data"), empty when it has none.
[[nodiscard]] std::string FolderOf(std::string_view path);

// Whether a label names an ECG lead: MLII, ML*, I..III, aVR/aVL/aVF, V1..V6 (with modifiers such
// as "V5'"), or any label holding "ECG" or "EKG" (any case).
[[nodiscard]] bool IsEcgLabel(std::string_view label);

// The lead to analyse by default: MLII where present, else the first ECG-labelled signal; none
// when no signal is labelled as ECG.
[[nodiscard]] std::optional<std::size_t> DefaultLead(const std::vector<SignalInfo>& signals);

// A lead chosen by its label (exact, then ignoring case) or by its index from 0 when `choice`
// is digits alone; none when nothing matches.
[[nodiscard]] std::optional<std::size_t> FindLead(const std::vector<SignalInfo>& signals,
                                                  std::string_view choice);

// Reads the rest of `source`, keeping the values of one signal in `values` (appended). This is
// the only reader call that holds a whole signal: for a caller that asks for the array.
void ReadWholeSignal(SignalSource& source, std::size_t signal, std::vector<double>& values);

}  // namespace kep::readers

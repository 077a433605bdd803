#pragma once

// EDF and EDF+ (16-bit samples) and BDF and BDF+ (24-bit samples): a 256-byte ASCII header, 256
// bytes of header a signal, then data records holding each signal's samples in turn.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "readers/byte_source.h"
#include "readers/signal.h"

namespace kep::readers {

// The largest data record read, in samples of all signals together: a data record is the unit
// the reader buffers, so a header that claims more is refused rather than allowed to take memory.
constexpr std::size_t kLargestEdfDataRecord = std::size_t{1} << 20;

// Whether the first bytes are an EDF or BDF header: version "0" (EDF) or 0xFF "BIOSEMI" (BDF),
// the start date and time written dd.mm.yy and hh.mm.ss, and digits for the header's size.
[[nodiscard]] bool IsEdfHeader(std::string_view firstBytes);

struct EdfSignalHeader {
  std::string label;
  std::string transducer;
  std::string dimension;  // the physical unit
  double physicalMin = 0;
  double physicalMax = 0;
  std::int64_t digitalMin = 0;
  std::int64_t digitalMax = 0;
  std::string prefiltering;
  std::size_t samplesPerRecord = 0;
  bool annotations = false;  // an "EDF Annotations" (or "BDF Annotations") signal
  bool calibrated = true;    // false when the ranges give no scale: values are digital
};

struct EdfHeader {
  bool bdf = false;            // 24-bit samples
  bool plus = false;           // EDF+ or BDF+: annotations and record times
  bool discontinuous = false;  // EDF+D: data records need not follow on
  std::string patient;
  std::string recording;
  RecordStart start;
  std::size_t headerBytes = 0;
  std::int64_t dataRecords = -1;  // -1 when the header does not know (written while recording)
  double recordSeconds = 0;
  std::vector<EdfSignalHeader> signals;  // in the file's order, annotation signals included
};

// Reads an EDF or BDF file as it streams in: the header first, each malformed field named with
// its signal and byte; then one data record at a time, each ordinary signal handed out as a
// chunk of the record's samples in physical units:
//   physical = (digital - digitalMin) * (physicalMax - physicalMin) / (digitalMax - digitalMin)
//              + physicalMin, the quotient formed once per signal.
// Annotation signals are not among Record().signals: their time-stamped annotation lists go to
// Record().annotations, and in EDF+ each data record's first list gives the record's start,
// which each chunk's startSeconds carries (records of EDF+D may leave gaps). Times count from
// the header's start time.
class EdfReader final : public SignalSource {
 public:
  explicit EdfReader(ByteSource& source);
  [[nodiscard]] static std::unique_ptr<EdfReader> Open(const std::string& path);
  ~EdfReader() override;
  EdfReader(const EdfReader&) = delete;
  EdfReader& operator=(const EdfReader&) = delete;

  [[nodiscard]] const SignalRecord& Record() const override { return m_record; }
  bool Next(SignalChunk& chunk) override;
  [[nodiscard]] const std::vector<SignalProblem>& Problems() const override { return m_problems; }

  [[nodiscard]] const EdfHeader& Header() const { return m_header; }
  // Data records read whole so far.
  [[nodiscard]] std::uint64_t RecordsRead() const { return m_recordsRead; }

 private:
  // A reader stopped before its first byte, `unopened` saying why.
  explicit EdfReader(SignalProblem unopened);
  bool ReadHeader();
  bool ReadSignalHeaders(const std::string& bytes);
  bool ReadDataRecord();
  void ReadAnnotations(const std::string& bytes, std::uint64_t offset, bool timekeeping);
  void SetRecordStart(double onset, std::uint64_t byte);
  void AddProblem(SignalProblemKind kind, std::optional<std::uint64_t> byte, std::string message,
                  bool fatal);

  std::unique_ptr<ByteSource> m_owned;  // the file, when opened by path
  std::unique_ptr<ChunkedBytes> m_bytes;
  EdfHeader m_header;
  SignalRecord m_record;
  std::vector<SignalProblem> m_problems;
  std::vector<std::size_t> m_ordinary;         // header index of each of Record().signals
  std::vector<double> m_scale;                 // per header signal
  std::vector<std::vector<double>> m_values;   // per Record() signal: the record's samples
  std::vector<std::string> m_annotationBytes;  // per header signal (annotation signals only)
  std::uint64_t m_recordsRead = 0;
  std::optional<double> m_firstOnset;  // of the first data record, EDF+
  double m_recordStart = 0;            // of the data record being handed out, from the start
  std::size_t m_nextSignal = 0;
  bool m_haveRecord = false;
  bool m_ended = false;
};

}  // namespace kep::readers

#pragma once

// Delimited text with an ECG column, as phone apps export a chest strap's raw ECG: a header line
// naming a time-stamp column and an ECG column, then a row a sample.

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

// Whether a header line names a time-stamp column and an ECG column (what the folder listing and
// the opener recognise such a file by).
[[nodiscard]] bool IsEcgTextHeader(std::string_view line);

// The time stamps' unit, from the column's name ("time [ns]", "timestamp_ms") or else from the
// spacing of the stamps: the unit in which the samples fall 1/5000 to 1/50 s apart.
enum class StampUnit { kNanoseconds, kMicroseconds, kMilliseconds, kSeconds };

// Reads the ECG column of such a file in two passes over it (each through a fixed buffer): the
// first finds the rate from the time stamps (the samples counted over the time they span,
// steps of more than kGapSteps usual steps left out as gaps) and the values' unit (from the
// column's name, "ecg [uV]", or else mV unless the first values reach kMicrovoltsAbove); the
// second hands out the values in chunks, a new chunk after each gap with its start from the
// time stamp. An empty ECG cell is a missing sample (NaN).
class EcgTextReader final : public SignalSource {
 public:
  static constexpr std::size_t kChunkSamples = 4096;
  static constexpr double kGapSteps = 3;
  static constexpr double kMicrovoltsAbove = 20;

  // `name` opened through `files` once a pass; `rateHz` instead of the time stamps' when given.
  EcgTextReader(std::unique_ptr<SignalFiles> files, std::string name,
                std::optional<double> rateHz = std::nullopt);
  [[nodiscard]] static std::unique_ptr<EcgTextReader> Open(const std::string& path);
  ~EcgTextReader() override;
  EcgTextReader(const EcgTextReader&) = delete;
  EcgTextReader& operator=(const EcgTextReader&) = delete;

  [[nodiscard]] const SignalRecord& Record() const override { return m_record; }
  bool Next(SignalChunk& chunk) override;
  [[nodiscard]] const std::vector<SignalProblem>& Problems() const override { return m_problems; }

  // Each sample's own time where every stamp is a whole number of ns (as a strap's export and a
  // saved stream write them): the last chunk's stamps.
  [[nodiscard]] const std::vector<std::int64_t>* ChunkTimesNs() const override {
    return m_sampleTimes ? &m_stamps : nullptr;
  }

  [[nodiscard]] StampUnit TimeUnit() const { return m_unit; }
  // Gaps found in the time stamps.
  [[nodiscard]] std::uint64_t Gaps() const { return m_gaps; }

 private:
  // A row's fields as numbers: its stamp (digits alone kept exact) and its value (NaN when empty).
  struct Row {
    std::int64_t wholeStamp = 0;
    double stamp = 0;
    bool whole = false;
    double value = 0;
  };
  struct Layout;
  struct Sample {
    double seconds = 0;  // from the first time stamp
    double value = 0;
    std::int64_t stamp = 0;  // the stamp itself, where it is whole
  };
  bool FirstPass();
  bool ReadRow(std::string_view line, std::size_t number, Row& row);
  bool ReadSample(Sample& sample);
  [[nodiscard]] double UnitSeconds() const;
  void AddProblem(std::size_t line, std::string message, bool fatal);

  std::unique_ptr<SignalFiles> m_files;
  std::string m_name;
  std::unique_ptr<Layout> m_layout;
  SignalRecord m_record;
  std::vector<SignalProblem> m_problems;
  std::unique_ptr<ByteSource> m_second;
  std::unique_ptr<LineSplitter> m_lines;
  std::vector<double> m_values;
  std::vector<std::int64_t> m_stamps;  // of m_values' samples, where m_sampleTimes
  bool m_sampleTimes = false;          // every row's stamp is a whole number of ns
  StampUnit m_unit = StampUnit::kSeconds;
  double m_rateHz = 0;
  double m_nominalStep = 0;  // seconds between samples, from the first steps
  std::uint64_t m_gaps = 0;
  std::uint64_t m_handedOut = 0;
  std::optional<Row> m_firstStamp;
  std::optional<Sample> m_pending;  // the first sample after a gap, for the next chunk
  double m_previousSeconds = 0;
  double m_segmentStart = 0;  // seconds from the first stamp
  std::uint64_t m_segmentFirst = 0;
  bool m_ended = false;
};

}  // namespace kep::readers

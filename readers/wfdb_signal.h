#pragma once

// WFDB signal records as PhysioNet distributes them: a header `NAME.hea` whose signal lines name
// the signal files (`NAME.dat`, ...) and how their samples are stored.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "readers/byte_source.h"
#include "readers/frequency.h"
#include "readers/signal.h"

namespace kep::readers {

// Storage formats read: 212 (two 12-bit samples in three bytes), 16 (16-bit little-endian),
// 61 (16-bit big-endian), 80 (8-bit offset binary), 160 (16-bit offset binary), 24 and 32 (24-
// and 32-bit little-endian). Every other format is refused by its number.
[[nodiscard]] bool IsReadWfdbFormat(int format);

// The most signal files a record may have: each is read through a buffer of its own.
constexpr std::size_t kMostSignalFiles = 64;

// ADC units per physical unit when a header gives no gain (or a gain of 0: uncalibrated).
constexpr double kWfdbDefaultGain = 200;

// One signal line: `file format[xSPF][:skew][+offset] gain[(baseline)][/unit] adcres adczero
// initval checksum blocksize description`, with the header's defaults filled in.
struct WfdbSignalLine {
  std::size_t line = 0;  // in the header, from 1
  std::string file;
  int format = 0;
  int samplesPerFrame = 1;       // this signal's samples in each frame
  std::uint64_t byteOffset = 0;  // bytes before the first sample of the file
  double gain = kWfdbDefaultGain;
  bool calibrated = false;    // a gain above 0 was given
  std::int64_t baseline = 0;  // ADC value of physical 0; adczero when not given
  std::string unit = "mV";
  int adcResolution = 0;  // bits; 0 when not given
  std::int64_t adcZero = 0;
  std::int64_t initialValue = 0;         // adczero when not given
  std::optional<std::int64_t> checksum;  // 16-bit sum of the samples, none when not given
  std::int64_t blockSize = 0;
  std::string description;  // the label; "signal N" when the line has none
};

struct WfdbSignalHeader {
  std::string record;
  Frequency frameRate{250, 0, "250"};  // frames a second (250 when not given)
  std::uint64_t frames = 0;            // samples of each signal (frames), 0 when not given
  std::optional<RecordStart> start;
  std::vector<WfdbSignalLine> signals;
};

// Reads a record header's record line and signal lines; false (with a fatal problem appended)
// when they do not describe a signal record this reader can read. Field problems that do not
// stop reading (a malformed base time) are appended as non-fatal.
[[nodiscard]] bool ReadWfdbSignalHeader(ByteSource& source, WfdbSignalHeader& header,
                                        std::vector<SignalProblem>& problems);

// Streams the samples of a WFDB signal record, frame by frame, through buffers of fixed size (a
// file's bytes through ChunkedBytes, then about kChunkSamples samples of all signals together, at
// least one frame): memory does not grow with the record.
// Signals that share a file are interleaved in it; several files are read side by side. Each
// signal's checksum is verified once its last sample is read; a file that ends before the
// header's sample count is named as cut short, its samples up to the cut handed out. ADC values
// are converted to physical units as (adc - baseline) / gain; the format's lowest code (-2048 for
// 212, -32768 for 16, ...) marks a missing sample and becomes NaN.
class WfdbSignalReader final : public SignalSource {
 public:
  static constexpr std::size_t kChunkSamples = 1 << 15;

  WfdbSignalReader(ByteSource& header, std::unique_ptr<SignalFiles> files);
  ~WfdbSignalReader() override;
  WfdbSignalReader(const WfdbSignalReader&) = delete;
  WfdbSignalReader& operator=(const WfdbSignalReader&) = delete;
  // The record whose header is at `headerPath`, its signal files in the same folder.
  [[nodiscard]] static std::unique_ptr<WfdbSignalReader> Open(const std::string& headerPath);

  [[nodiscard]] const SignalRecord& Record() const override { return m_record; }
  bool Next(SignalChunk& chunk) override;
  [[nodiscard]] const std::vector<SignalProblem>& Problems() const override { return m_problems; }

  [[nodiscard]] const WfdbSignalHeader& Header() const { return m_header; }
  // Samples of a signal handed out so far, and how many of them were missing (NaN).
  [[nodiscard]] std::uint64_t SamplesRead(std::size_t signal) const;
  [[nodiscard]] std::uint64_t MissingSamples(std::size_t signal) const;

 private:
  struct Group;
  enum class SampleResult { kSample, kEnd, kCut };

  // A reader stopped before its first byte, `unopened` saying why.
  explicit WfdbSignalReader(SignalProblem unopened);
  void OpenFiles();
  bool Fill();
  bool ReadFrame(std::size_t frame);
  SampleResult ReadSample(Group& group, std::int32_t& value);
  void EndOfData(const Group* group, bool cut);
  void VerifyChecksums();
  void AddProblem(SignalProblemKind kind, const std::string& file, std::size_t line,
                  std::optional<std::uint64_t> byte, std::string message, bool fatal);

  std::unique_ptr<SignalFiles> m_files;
  WfdbSignalHeader m_header;
  SignalRecord m_record;
  std::vector<SignalProblem> m_problems;
  std::vector<Group> m_groups;
  std::vector<std::vector<std::int32_t>> m_raw;  // per signal: the chunk's ADC values
  std::vector<std::vector<double>> m_values;     // per signal: the same in physical units
  std::vector<std::uint64_t> m_read;             // per signal: samples handed out or in the chunk
  std::vector<std::uint64_t> m_missing;
  std::vector<std::uint16_t> m_sums;  // per signal: running 16-bit checksum
  std::size_t m_capacityFrames = 1;   // frames a chunk holds
  std::uint64_t m_frames = 0;         // whole frames read
  std::size_t m_chunkFrames = 0;      // whole frames in the current chunk
  std::size_t m_nextSignal = 0;       // next signal of the current chunk to hand out
  bool m_ended = false;
};

}  // namespace kep::readers

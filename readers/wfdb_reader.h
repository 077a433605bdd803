#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "readers/byte_source.h"
#include "readers/frequency.h"
#include "readers/reading.h"

namespace kep::readers {

// The sampling frequency from a record header (`NAME.hea`), or why there is none.
struct WfdbHeader {
  std::optional<Frequency> samplingFrequency;
  std::size_t line = 0;  // of the record line or of the fault; 0 when there is no record line
  std::string error;     // empty when the header was read
};

// Finds the record line (the first line that is neither blank nor a '#' comment) and takes its
// third field up to any '/' as the frequency; without a third field the frequency is 250 Hz. A
// line longer than kLongestLine is an error.
[[nodiscard]] WfdbHeader ReadWfdbHeader(ByteSource& source);

// The files a record header names on its signal lines (the first field of each of the NSIGNALS
// lines after the record line), as written there, each once; "~" (no file) left out. None for a
// multi-segment record (its lines name segments, not files), for a header without a record line
// and after a line longer than kLongestLine.
[[nodiscard]] std::vector<std::string> ReadWfdbSignalFiles(ByteSource& source);

// The 16-bit words of an annotation file: the top 6 bits hold a code, the low 10 bits its data.
constexpr int kWordCodeShift = 10;
constexpr int kWordDataMask = 0x3FF;

// Codes of the words that are no annotation of their own.
constexpr int kSkipCode = 59;  // a time step in the two words that follow
constexpr int kNumCode = 60;   // the num, subtyp and chan fields of the annotation just read
constexpr int kSubCode = 61;
constexpr int kChnCode = 62;
constexpr int kAuxCode = 63;  // a text of the annotation just read, in the bytes that follow
constexpr int kAuxLengthMask = 0xFF;  // an AUX word's byte count: the low 8 bits of its data

// Annotation codes of the beats (the "is QRS" set), of a normal beat and of a note.
[[nodiscard]] bool IsBeatCode(int code);
constexpr int kNormalBeatCode = 1;
constexpr int kNoteCode = 22;
constexpr int kRhythmCode = 28;  // a rhythm change; its text names the rhythm ("(VFL", "(N")

// A rhythm change and the rhythm it begins.
struct RhythmChange {
  std::int64_t ticks = 0;
  std::string rhythm;  // the annotation's text, e.g. "(AFIB"
};

enum class BeatSelection {
  kAll,     // every interval between consecutive beats
  kNormal,  // only intervals between two consecutive normal beats
};

// The interval between two beats at `fromTicks` and `toTicks`, rounded to whole ms as `toMs`
// rounds: the difference of the ticks converted, not of the converted times. False when it does
// not fit in 64 bits.
[[nodiscard]] bool BeatIntervalMs(const TicksToMs& toMs, std::int64_t fromTicks,
                                  std::int64_t toTicks, std::int64_t& ms);

// An annotation's place in the file.
struct AnnotationPlace {
  std::uint64_t index = 0;  // from 0, counting every annotation of the file
  std::int64_t ticks = 0;   // its time in the file's ticks
  std::int64_t ms = 0;      // the same, rounded to whole ms
};

struct WfdbInterval {
  std::int64_t ms = 0;  // between the two beats, rounded to whole ms; negative after a SKIP back
  AnnotationPlace at;   // the beat that ends the interval
  int fromCode = 0;     // codes of the beat before and of the one at `at`
  int toCode = 0;
  // The time of the intervals the selection left out since the previous one it kept, each in
  // whole ms as if kept (a negative one as 0): time that no kept interval covers.
  std::uint64_t leftOutMs = 0;
};

struct WfdbError {
  std::optional<AnnotationPlace> after;  // the last annotation read before the fault, if any
  std::string message;                   // says what is wrong and at which byte
};

// "annotation 12 at 3.456 s"
[[nodiscard]] std::string DescribePlace(const AnnotationPlace& place);
// Where an error lies: the place of the last annotation read, or the start of the file.
[[nodiscard]] std::string DescribeWhere(const WfdbError& error);

// Decodes a WFDB annotation file (MIT format) as it streams in, yielding the RR intervals between
// beat annotations. Times count from 0 in 64 bits, in ticks of the sampling frequency, unless the
// notes that open the file state their own `## time resolution`. Non-beat annotations, NUM, SUB,
// CHN and AUX words are read past; SKIP moves the time either way.
class WfdbAnnotationReader {
 public:
  WfdbAnnotationReader(ByteSource& source, const Frequency& samplingFrequency,
                       BeatSelection selection);

  // The next interval of the selection; false at the end of the file or at an error.
  bool Next(WfdbInterval& interval);

  [[nodiscard]] const std::optional<WfdbError>& Error() const { return m_error; }
  // The frequency the times count in: the file's own time resolution or the sampling frequency.
  [[nodiscard]] const Frequency& TimeResolution() const { return m_resolution; }
  // True once a note opening the file has stated its time resolution.
  [[nodiscard]] bool OwnTimeResolution() const { return m_ownResolution; }
  [[nodiscard]] std::uint64_t BeatCount() const { return m_beats; }
  // The first beat of the file, once read (it ends no interval).
  [[nodiscard]] const std::optional<AnnotationPlace>& FirstBeat() const { return m_firstBeat; }
  // With KeepRhythms(true) before the first Next, the rhythm changes read so far, in order.
  void KeepRhythms(bool keep) { m_keepRhythms = keep; }
  [[nodiscard]] const std::vector<RhythmChange>& Rhythms() const { return m_rhythms; }
  // Intervals between consecutive beats that the selection left out.
  [[nodiscard]] std::uint64_t LeftOut() const { return m_leftOut; }
  // True once the end-of-file word was read. A file that ends without it, at a word boundary, was
  // most likely cut short (a partial download): what it holds up to the cut reads as usual.
  [[nodiscard]] bool EndWordRead() const { return m_endWordRead; }

 private:
  bool ReadWord(std::uint16_t& word);
  bool ReadSkip();
  bool ReadAux(int length);
  bool Annotate(int code, int step);
  bool TakeBeat(int code, WfdbInterval& interval);
  void AddLeftOutTime(std::int64_t ms);
  bool ApplyNote(const std::string& text);
  bool Fail(std::uint64_t byte, const std::string& message);

  ChunkedBytes m_bytes;
  Frequency m_resolution;
  TicksToMs m_toMs;
  BeatSelection m_selection;
  std::int64_t m_time = 0;
  std::optional<AnnotationPlace> m_last;  // the annotation just read
  std::optional<AnnotationPlace> m_previousBeat;
  std::optional<AnnotationPlace> m_firstBeat;
  bool m_keepRhythms = false;
  bool m_lastIsRhythm = false;  // the annotation just read is a rhythm change to keep
  std::vector<RhythmChange> m_rhythms;
  int m_previousBeatCode = 0;
  bool m_opening = true;
  bool m_ownResolution = false;  // still among the notes at time 0 that may open the file
  std::string m_aux;             // text of an opening note
  std::uint64_t m_beats = 0;
  std::uint64_t m_leftOut = 0;
  std::uint64_t m_leftOutMs = 0;  // since the last interval kept
  bool m_finished = false;
  bool m_endWordRead = false;
  std::optional<WfdbError> m_error;
};

// The intervals of an annotation file as readings, each located by the annotation index and the
// time of the beat that ends it, with the time of the intervals left out before it; an error
// names the annotation before the fault. A source that fails to read is reported as such, not as
// a truncated file.
class WfdbReadings final : public ReadingSource {
 public:
  WfdbReadings(ByteSource& source, const Frequency& samplingFrequency, BeatSelection selection)
      : m_source(source), m_decoder(source, samplingFrequency, selection) {}
  bool Next(Reading& reading) override;
  [[nodiscard]] const std::optional<ReadError>& Error() const override { return m_error; }
  [[nodiscard]] const WfdbAnnotationReader& Decoder() const { return m_decoder; }

 private:
  ByteSource& m_source;
  WfdbAnnotationReader m_decoder;
  std::optional<ReadError> m_error;
};

}  // namespace kep::readers

/*
 * Checks the decoding of single ECG frames and the live stream built from many. A decoded frame
 * must encode back to the very bytes it came from. For the stream, the fuzz input is turned into a
 * series of frames and fed in one by one, while the events are gathered and the samples saved as
 * text rows. After the stream is finished, the rows are read back and analysed in one go, and
 * beats, intervals and breaks must equal those found live.
 */
#include "tests/fuzz/stream_checks.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "readers/pmd_ecg.h"
#include "stream/ecg_stream.h"
#include "stream/saved_stream.h"
#include "tests/fuzz/reader_checks.h"

namespace kep_fuzz {
namespace {

using kep::readers::DecodedPmdFrame;
using kep::readers::PmdEcgFrame;

// Overload for this file with a fixed prefix; the three-argument Require of reader_checks.h takes
// the reader's name as well.
void Require(bool holds, const char* what) {
  if (!holds) {
    std::fprintf(stderr, "ECG stream: %s\n", what);
    std::abort();
  }
}

// The frame's bytes as the strap would send them, with `first` as its byte 0 (whose two high bits
// the decoder ignores).
std::vector<std::uint8_t> Encode(const PmdEcgFrame& frame, std::uint8_t first) {
  // Layout: byte 0, the time stamp in 8 bytes, a 0 byte, then 3 bytes per sample, lowest byte
  // first. A sample of -2 becomes FE FF FF: the cast to unsigned keeps its two's complement bits
  // and the top 8 are dropped.
  std::vector<std::uint8_t> bytes{first};
  for (int shift = 0; shift < 64; shift += 8) {
    bytes.push_back(static_cast<std::uint8_t>(frame.timeStampNs >> shift));
  }
  bytes.push_back(0);
  for (const std::int32_t sample : frame.samplesUv) {
    const auto bits = static_cast<std::uint32_t>(sample);
    for (int shift = 0; shift < 24; shift += 8) {
      bytes.push_back(static_cast<std::uint8_t>(bits >> shift));
    }
  }
  return bytes;
}

}  // namespace

void CheckPmdEcgFrame(const std::uint8_t* data, std::size_t size) {
  const DecodedPmdFrame decoded = kep::readers::DecodePmdEcgFrame(data, size);
  // Two equal answers mean that both or neither are set, so the code below may dereference the
  // problem whenever there is no frame.
  Require(decoded.frame.has_value() != decoded.problem.has_value(), "both or neither");
  if (decoded.frame) {
    for (const std::int32_t sample : decoded.frame->samplesUv) {
      // The range of a signed 24-bit number, -8388608 to 8388607; Encode would silently cut
      // anything wider.
      Require(sample >= -(1 << 23) && sample < (1 << 23), "a sample beyond 24 bits");
    }
    Require(!decoded.frame->samplesUv.empty(), "a frame without samples");
    // Byte 0 is taken from the input because its ignored bits cannot be recovered from the frame.
    // Everything else must come out of the decoded fields, length included.
    Require(Encode(*decoded.frame, data[0]) == std::vector<std::uint8_t>(data, data + size),
            "the frame re-encodes to other bytes");
    return;
  }
  const auto& problem = *decoded.problem;
  Require(problem.size == size && problem.offset <= size, "a problem outside the frame");
  const std::string message = kep::readers::DescribePmdFrameProblem(problem);
  Require(message.find("byte") != std::string::npos, "a problem without its byte");
}

namespace {

// The fuzz input as frames: each a sample count n (0..254) with a time step of 4 bytes (signed,
// little-endian, in µs) and 3n bytes of samples, made into a frame of the strap's; or 255, a length
// L and L bytes handed over as they are.
struct FrameMaker {
  const std::uint8_t* data;
  std::size_t size;
  std::size_t at = 0;
  std::uint64_t stampNs = 768'235'800'006'020'096;  // 2024-05-05, since 2000

  bool Next(std::vector<std::uint8_t>& frame) {
    frame.clear();
    if (at >= size) {
      return false;
    }
    const unsigned count = data[at++];
    if (count == 255) {
      // An input that ends right after the 255 gives length 0 and thus an empty frame, which still
      // goes to the stream.
      const std::size_t length = at < size ? data[at++] : 0;
      const std::size_t taken = std::min(length, size - at);
      frame.assign(data + at, data + at + taken);
      at += taken;
      return true;
    }
    std::int32_t stepUs = 0;
    // If the input runs out here, the missing high bytes stay 0.
    for (int shift = 0; shift < 32 && at < size; shift += 8) {
      stepUs = static_cast<std::int32_t>(static_cast<std::uint32_t>(stepUs) |
                                         (static_cast<std::uint32_t>(data[at++]) << shift));
    }
    // Widening before the multiplication keeps large steps from overflowing 32 bits. A negative
    // step wraps as unsigned and so moves the stamp back: -1 µs takes 1000 ns off.
    stampNs += static_cast<std::uint64_t>(static_cast<std::int64_t>(stepUs) * 1000);
    frame.push_back(0);
    for (int shift = 0; shift < 64; shift += 8) {
      frame.push_back(static_cast<std::uint8_t>(stampNs >> shift));
    }
    frame.push_back(0);
    // A frame cut off by the end of the input may stop in the middle of a sample; it is handed
    // over like that.
    for (unsigned i = 0; i < 3 * count && at < size; ++i) {
      frame.push_back(data[at++]);
    }
    return true;
  }
};

// Adds one update to the totals and writes its samples as saved rows. It must run after each
// AddFrame and after Finish, because the same update object is passed to every call.
void Append(const kep::stream::StreamUpdate& update, kep::stream::StreamUpdate& all,
            std::string& saved) {
  const auto& events = update.events;
  all.events.breaks.insert(all.events.breaks.end(), events.breaks.begin(), events.breaks.end());
  all.events.beats.insert(all.events.beats.end(), events.beats.begin(), events.beats.end());
  all.events.intervals.insert(all.events.intervals.end(), events.intervals.begin(),
                              events.intervals.end());
  all.events.unusable.insert(all.events.unusable.end(), events.unusable.begin(),
                             events.unusable.end());
  all.accepted.insert(all.accepted.end(), update.accepted.begin(), update.accepted.end());
  for (std::size_t i = 0; i < update.timesNs.size(); ++i) {
    kep::stream::AppendSavedStreamRow(update.timesNs[i], update.samplesUv[i], saved);
  }
}

// The saved rows read back: times and values in mV as a reader of the text gets them.
void ReadBack(const std::string& saved, std::vector<std::int64_t>& times,
              std::vector<double>& millivolts) {
  std::size_t at = 0;
  while (at < saved.size()) {
    // In a row that begins "1000,0.25," the commas are at 4 and 9, so the value is the 4
    // characters from 5. strtoll stops at the first comma by itself.
    const std::size_t comma = saved.find(',', at);
    const std::size_t next = saved.find(',', comma + 1);
    times.push_back(std::strtoll(saved.c_str() + at, nullptr, 10));
    millivolts.push_back(std::strtod(saved.substr(comma + 1, next - comma - 1).c_str(), nullptr));
    at = saved.find('\n', next) + 1;
  }
}

}  // namespace

void CheckEcgStream(const std::uint8_t* data, std::size_t size) {
  kep::stream::StreamSettings settings;
  settings.monitor.windowMs = kep::monitor::kMinWindowMs;
  settings.monitor.spectrum = false;  // the figures are the monitor's own; the stream is checked
  kep::stream::EcgStream stream(settings);
  FrameMaker frames{data, size};
  kep::stream::StreamUpdate update;
  kep::stream::StreamUpdate all;
  std::string saved;
  std::int64_t placed = 0;
  for (std::vector<std::uint8_t> frame; frames.Next(frame);) {
    stream.AddFrame(frame.data(), frame.size(), update);
    const bool decodes =
        kep::readers::DecodePmdEcgFrame(frame.data(), frame.size()).frame.has_value();
    // Compares the stream's refusal with a separate decoding of the same bytes. A refusal that
    // carries no decoding problem is allowed for a frame that decodes.
    Require(!update.refused || !update.refused->problem || !decodes,
            "a frame refused that decodes");
    Require(update.refused.has_value() || update.timesNs.size() == update.samplesUv.size(),
            "times and samples of a frame differ in number");
    placed += static_cast<std::int64_t>(update.timesNs.size());
    Append(update, all, saved);
  }
  // Finish comes before the comparisons and its update is appended too, so that events it reports
  // count among the live ones.
  stream.Finish(update);
  Append(update, all, saved);
  Require(stream.SampleCount() == placed, "samples placed and samples detected differ");
  const auto& events = all.events;
  for (std::size_t i = 1; i < events.beats.size(); ++i) {
    Require(events.beats[i].sample > events.beats[i - 1].sample, "beats out of order");
  }
  for (const auto& beat : events.beats) {
    Require(beat.sample >= 0 && beat.sample < placed, "a beat outside the samples");
  }
  // n beats allow at most n - 1 intervals. Without beats the bound is 1 instead of 0, so that zero
  // intervals pass.
  Require(events.intervals.size() < events.beats.size() + (events.beats.empty() ? 1 : 0),
          "an interval without two beats");

  // The saved stream read back gives the same events, bit for bit.
  std::vector<std::int64_t> times;
  std::vector<double> millivolts;
  ReadBack(saved, times, millivolts);
  Require(static_cast<std::int64_t>(times.size()) == placed, "a saved sample lost");
  // Uses the same monitor settings as the live stream, as other settings could change the events
  // and make the comparison meaningless.
  const kep::stream::TimedSignalAnalysis read = kep::stream::AnalyseTimedSignal(
      times, millivolts, settings.monitor, kep::readers::kPmdNominalEcgRateHz);
  const auto& again = read.result.events;
  // Sizes are compared before the elements, here and for intervals and breaks, so that the loops
  // can index both lists.
  Require(again.beats.size() == events.beats.size(), "the saved stream has other beats");
  for (std::size_t i = 0; i < events.beats.size(); ++i) {
    Require(again.beats[i].sample == events.beats[i].sample &&
                again.beats[i].timeNs == events.beats[i].timeNs &&
                SameBits(again.beats[i].offset, events.beats[i].offset),
            "the saved stream has another beat");
  }
  Require(again.intervals.size() == events.intervals.size(),
          "the saved stream has other intervals");
  for (std::size_t i = 0; i < events.intervals.size(); ++i) {
    // accepted is indexed like the intervals, so the live and the saved reading must also agree on
    // which intervals were accepted.
    Require(again.intervals[i].ms == events.intervals[i].ms &&
                again.intervals[i].leftOutMs == events.intervals[i].leftOutMs &&
                read.result.accepted[i] == all.accepted[i],
            "the saved stream has another interval");
  }
  Require(again.breaks.size() == events.breaks.size(), "the saved stream has other breaks");
  for (std::size_t i = 0; i < events.breaks.size(); ++i) {
    Require(again.breaks[i].sample == events.breaks[i].sample &&
                again.breaks[i].kind == events.breaks[i].kind,
            "the saved stream breaks elsewhere");
  }
}

}  // namespace kep_fuzz

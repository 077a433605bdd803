// A chest strap's stream saved and read back goes through the batch path's own objects (readings
// into analysis::Slide, the tool's --sliding; the saved file opened as any recording is) and gives
// the figures the live stream gave after each interval, bit for bit.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "analysis/recording.h"
#include "analysis/sliding.h"
#include "stream/ecg_stream.h"
#include "stream/saved_stream.h"
#include "stream/timed_readings.h"
#include "tests/stream/strap_recording.h"

namespace {

using kep_stream_test::FrameOf;
using kep_stream_test::kStrapFrame;
using kep_stream_test::ParseSavedStream;
using kep_stream_test::Samples;

constexpr std::int64_t kWindowMs = 120'000;

struct Live {
  std::vector<std::int64_t> ms;
  std::vector<std::uint64_t> leftOutMs;
  std::vector<kep::monitor::Figures> figures;
  std::string saved = kep::stream::kSavedStreamHeader;
  std::size_t breaks = 0;
};

void Take(const kep::stream::StreamUpdate& update, Live& live) {
  for (std::size_t i = 0; i < update.events.intervals.size(); ++i) {
    live.ms.push_back(update.events.intervals[i].ms);
    live.leftOutMs.push_back(update.events.intervals[i].leftOutMs);
    live.figures.push_back(update.figures[i]);
  }
  live.breaks += update.events.breaks.size();
  update.AppendSavedRows(live.saved);
}

// The recording in the strap's frames, one of them lost if `lost` says which.
Live Stream(const Samples& samples, std::optional<std::size_t> lost) {
  kep::stream::StreamSettings settings;
  settings.monitor.windowMs = kWindowMs;
  kep::stream::EcgStream stream(settings);
  kep::stream::StreamUpdate update;
  Live live;
  for (std::size_t first = 0, frame = 0; first < samples.timesNs.size();
       first += kStrapFrame, ++frame) {
    if (lost == frame) {
      continue;
    }
    const auto bytes =
        FrameOf(samples, first, std::min(kStrapFrame, samples.timesNs.size() - first));
    stream.AddFrame(bytes.data(), bytes.size(), update);
    Take(update, live);
  }
  stream.Finish(update);
  Take(update, live);
  return live;
}

bool SameFigures(const kep::monitor::Figures& a, const kep::monitor::Figures& b) {
  const auto x = kep::monitor::NamedFigures(a);
  const auto y = kep::monitor::NamedFigures(b);
  for (std::size_t i = 0; i < x.size(); ++i) {
    if (x[i].value.has_value() != y[i].value.has_value() || x[i].whole != y[i].whole ||
        (x[i].value && std::memcmp(&*x[i].value, &*y[i].value, sizeof(double)) != 0)) {
      return false;
    }
  }
  return true;
}

// The readings through the batch path's monitor (analysis::Slide) give the live stream's
// intervals, time left out and figures, row by row.
void ExpectTheLiveFigures(kep::readers::ReadingSource& readings, const Live& live) {
  kep::analysis::SlidingSettings settings;
  settings.monitor.windowMs = kWindowMs;
  std::size_t row = 0;
  const auto counts =
      kep::analysis::Slide(readings, settings, [&](const kep::analysis::SlidingRow& slid) {
        ASSERT_LT(row, live.ms.size());
        EXPECT_EQ(slid.reading.ms, std::to_string(live.ms[row])) << row;
        EXPECT_EQ(slid.reading.leftOutMs, live.leftOutMs[row]) << row;
        EXPECT_TRUE(SameFigures(slid.figures, live.figures[row])) << row;
        ++row;
      });
  EXPECT_EQ(row, live.ms.size());
  EXPECT_EQ(counts.read, live.ms.size());
  EXPECT_GT(row, 100U);
}

// Saved and read back, by the stream's own reader and by the opener every front end uses (the
// tool, Python, the page), the stream gives what it gave live.
TEST(SavedStream, ReadBackGivesTheLiveFiguresBitForBit) {
  const Samples recording = kep_stream_test::StrapRecording();
  const std::string path = (std::filesystem::temp_directory_path() /
                            ("kep-saved-" + std::to_string(::getpid()) + ".csv"))
                               .string();
  for (const std::optional<std::size_t> lost : {std::optional<std::size_t>{}, {std::size_t{100}}}) {
    SCOPED_TRACE(lost ? "a frame lost" : "every frame");
    const Live live = Stream(recording, lost);
    EXPECT_EQ(live.breaks, lost ? 1U : 0U);
    const Samples saved = ParseSavedStream(live.saved);
    kep::stream::TimedSignalReadings readings(saved.timesNs.data(), saved.millivolts.data(),
                                              saved.timesNs.size());
    EXPECT_EQ(readings.RateHz(), 130);
    ExpectTheLiveFigures(readings, live);

    std::ofstream(path, std::ios::binary) << live.saved;
    kep::analysis::Opened opened = kep::analysis::OpenRecording(path, path, {});
    ASSERT_FALSE(opened.problem);
    ASSERT_TRUE(opened.recording->Describe().detection);
    EXPECT_TRUE(opened.recording->Describe().detection->sampleTimes);
    ExpectTheLiveFigures(opened.recording->Readings(), live);
  }
  std::filesystem::remove(path);
}

}  // namespace

#pragma once

// The time of every sample of a chest strap's ECG frames. A frame's time stamp is that of its last
// sample; its earlier samples are spaced evenly back to the previous frame's time stamp, and the
// first frame's at the nominal rate. A frame whose even spacing would put a break between two
// samples (kGapPeriods, kEarlyPeriods: samples missing, or a time stamp going back) is not spread
// over the break: its samples are spaced at the rate estimated so far back from its own time
// stamp, so that the break stands between it and the frame before, as the detector's segments
// (TimedBeats) then find it.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace kep::stream {

// Far beyond any notification (a few hundred samples); keeps the spacing's arithmetic in 64 bits.
inline constexpr std::size_t kMaxFrameSamples = std::size_t{1} << 24;

class FrameClock {
 public:
  explicit FrameClock(int nominalRateHz);

  // The times (ns since 1970-01-01T00:00:00Z) of a frame of `count` samples whose time stamp is
  // `timeStampNs` since the strap's epoch, appended to `timesNs`; false, and nothing appended, if
  // that time lies beyond the signed 64-bit range of ns since 1970 (the year 2262) or the frame
  // has no samples or more than kMaxFrameSamples.
  bool Place(std::uint64_t timeStampNs, std::size_t count, std::vector<std::int64_t>& timesNs);

  // Samples per second as the time stamps since the last break show them, or as before the break
  // (the nominal rate until two frames have come).
  [[nodiscard]] double EstimatedRateHz() const;
  [[nodiscard]] int NominalRateHz() const { return m_nominalRateHz; }

 private:
  [[nodiscard]] bool SpreadEvenly(std::int64_t timeNs, std::size_t count,
                                  std::vector<std::int64_t>& timesNs) const;
  void SpaceBack(std::int64_t timeNs, std::size_t count, std::vector<std::int64_t>& timesNs) const;

  int m_nominalRateHz;
  bool m_started = false;
  std::int64_t m_lastNs = 0;      // the last frame's time stamp
  std::int64_t m_runStartNs = 0;  // the time stamp of the frame after the last break
  std::int64_t m_runSamples = 0;  // samples since it
  double m_periodNs = 0;          // the estimate
};

}  // namespace kep::stream

#pragma once

// R peaks from the samples of one ECG lead. No I/O.
//
// The detector takes the samples of one lead in physical units (any unit: every threshold adapts
// to the signal's own amplitude) at a fixed rate, and yields the R peaks it finds, each at the
// sample nearest the peak and the peak's sub-sample offset, and the stretches it could not use
// (missing samples, a flat line, a saturated recorder). A beat is reported once, when its decision
// is final, at most MaxDelaySeconds() after its sample; the beats and stretches of a stream are
// the same, bit for bit, whatever the chunks it came in and whatever the platform (only +, -, *, /
// rounded on their own), and are those of Detect on the whole signal. Cost and memory per sample
// are constant.
//
// The method: a band-pass of moving sums (about 5-12 Hz), a derivative, squaring and a moving
// integration over 150 ms; its peaks are told from noise by thresholds that follow the signal and
// noise levels, with a search back for a missed beat after 1.66 mean intervals, a refractory time
// of 200 ms and, within 360 ms of a beat, a slope test against T waves. Each beat is then placed at
// the largest deflection of its QRS in the signal itself, whichever its sign, refined by a parabola
// through the three samples around it.

#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

namespace kep::beats {

inline constexpr double kMinRateHz = 50;
inline constexpr double kMaxRateHz = 5000;

// A stretch of at least kMinStretchSeconds of flat line (or at the recorder's limits) is unusable;
// shorter runs of equal samples occur in real ECG and are left alone.
inline constexpr double kMinStretchSeconds = 1.0;

struct DetectorOptions {
  double rateHz = 0;  // samples per second, in [kMinRateHz, kMaxRateHz]
  // A run of samples all within flatRange of its first (in the samples' unit) is a flat line;
  // 0 takes only runs of equal samples.
  double flatRange = 0;
  // The recorder's limits where known (e.g. from a WFDB header's ADC range): a run of samples at
  // or beyond them is saturated. A flat run at the largest or smallest value seen so far is
  // saturated too.
  double saturationLow = -std::numeric_limits<double>::infinity();
  double saturationHigh = std::numeric_limits<double>::infinity();
};

enum class OptionsError {
  kNone,
  kRateOutOfRange,    // below kMinRateHz, above kMaxRateHz or not a number
  kFlatRangeInvalid,  // negative or not finite
};

[[nodiscard]] OptionsError CheckOptions(const DetectorOptions& options);

// An R peak: at sample + offset, counting samples from 0 at the stream's first.
struct Beat {
  std::int64_t sample = 0;  // the sample nearest the peak
  double offset = 0;        // in samples, in [-0.5, 0.5]
};

// The peak's time from the stream's first sample, in seconds.
[[nodiscard]] double BeatTimeSeconds(const Beat& beat, double rateHz);

enum class StretchKind {
  kMissing,    // samples that are not finite numbers (a gap the reader marked with NaN)
  kFlat,       // a flat line: electrode off or signal lost
  kSaturated,  // the recorder at its limit
};

// The kind's name in the bindings' results: "missing", "flat" or "saturated".
[[nodiscard]] const char* StretchName(StretchKind kind);

// Samples [begin, end) that hold no usable signal. No beat is reported in a stretch nor within
// kStretchMarginSeconds of it (the filters' answer to its edges).
struct Stretch {
  std::int64_t begin = 0;
  std::int64_t end = 0;
  StretchKind kind = StretchKind::kFlat;
};
inline constexpr double kStretchMarginSeconds = 0.3;

// What the detector has decided: appended to by Add and Finish, in order of time.
struct Decided {
  std::vector<Beat> beats;
  std::vector<Stretch> unusable;  // each once it has ended (or at Finish)
  void Clear() {
    beats.clear();
    unusable.clear();
  }
};

class Detector {
 public:
  // Options that CheckOptions rejects are brought into range (rate clamped, flatRange 0).
  // Allocates its buffers at once; Add and Finish allocate only to append to `decided`.
  explicit Detector(const DetectorOptions& options);
  ~Detector();
  Detector(Detector&&) noexcept;
  Detector& operator=(Detector&&) noexcept;

  // Takes the next `count` samples and appends what became final. Samples after Finish start a
  // new stream only after Reset.
  void Add(const double* samples, std::size_t count, Decided& decided);
  // The end of the stream: appends the beats and stretches still pending.
  void Finish(Decided& decided);
  // Back to an empty stream with the same options. Allocates the buffers afresh (std::bad_alloc
  // if that fails, the detector as it was).
  void Reset();

  [[nodiscard]] const DetectorOptions& Options() const;
  [[nodiscard]] std::int64_t SampleCount() const;
  // The bound on the delay: a beat at sample s is reported by the Add call that takes sample
  // s + MaxDelaySamples() at the latest (about 2.6 s at any rate; most beats within 0.4 s).
  [[nodiscard]] std::int64_t MaxDelaySamples() const;
  [[nodiscard]] double MaxDelaySeconds() const;

  class State;

 private:
  std::unique_ptr<State> m_state;
};

// A detector whose decisions wait until taken, for front ends that read them into buffers of
// their own (the C and Java handles). Waiting decisions take memory until taken.
class QueuedDetector {
 public:
  explicit QueuedDetector(const DetectorOptions& options) : m_detector(options) {}

  // As Detector's; Add after Finish takes nothing and returns false (until Reset).
  bool Add(const double* samples, std::size_t count);
  void Finish();
  void Reset();
  [[nodiscard]] bool Finished() const { return m_finished; }

  // Moves up to `capacity` waiting beats (stretches), oldest first, into `out`; returns how many.
  std::size_t TakeBeats(Beat* out, std::size_t capacity);
  std::size_t TakeStretches(Stretch* out, std::size_t capacity);
  [[nodiscard]] std::size_t WaitingBeats() const { return m_decided.beats.size() - m_beatsTaken; }
  [[nodiscard]] std::size_t WaitingStretches() const {
    return m_decided.unusable.size() - m_stretchesTaken;
  }
  [[nodiscard]] const Detector& GetDetector() const { return m_detector; }

 private:
  Detector m_detector;
  Decided m_decided;  // from the first not yet taken on
  std::size_t m_beatsTaken = 0;
  std::size_t m_stretchesTaken = 0;
  bool m_finished = false;
};

// The beats and stretches of a whole signal: Detector's Add on all of it, then Finish.
[[nodiscard]] Decided Detect(const double* samples, std::size_t count,
                             const DetectorOptions& options);
[[nodiscard]] Decided Detect(const std::vector<double>& samples, const DetectorOptions& options);

}  // namespace kep::beats

/*
 * Plants artefacts of one kind at random but repeatable places in clean stretches and measures how
 * well the library's correction finds and undoes them. CleanStretches picks the input; for each
 * stretch Simulate runs Corrupt, the library's Correct and then Tally, which compares the findings
 * with the planted positions. RMSSD and SDNN of the clean stretch serve as the truth for the
 * corrupted and the corrected series. The random state runs on from stretch to stretch, so their
 * order affects where artefacts land.
 */
#include "tests/artefacts/simulation.h"

#include <cmath>
#include <cstdio>
#include <fstream>
#include <random>

#include "hrv/hrv.h"

namespace kep::artefacts::test {
namespace {

using kep::artefacts::Kind;

constexpr double kMalikShare = 0.2;
// Corrupt draws from kSpacing - 2 * kMargin places, so kSpacing has to be larger than twice this
// margin.
constexpr std::size_t kMargin = 3;  // artefacts stay this far from a stretch's ends

// Draws from std::mt19937_64 mapped by hand: the standard's distributions differ between
// libraries, the engine's output does not.
class Draw {
 public:
  explicit Draw(std::uint64_t seed) : m_engine(seed) {}
  // Uniform in [0, count).
  std::size_t Below(std::size_t count) { return static_cast<std::size_t>(m_engine() % count); }
  // Uniform in (0, 1).
  double Open01() { return (static_cast<double>(m_engine() >> 11) + 0.5) / 9007199254740992.0; }

 private:
  // Each draw advances this state, so Corrupt takes the object by reference; a copy would repeat
  // the same places in the next stretch.
  std::mt19937_64 m_engine;
};

// A stretch with its artefacts, and where they are.
struct Corrupted {
  std::vector<std::int64_t> valuesMs;
  // Indices into valuesMs, not into the clean stretch: each missed beat shortens the series by one
  // value and each extra beat lengthens it by one.
  std::vector<std::size_t> starts;  // first value of each artefact
  std::size_t width = 1;            // values each artefact spans
};

// Copies the clean values and plants one artefact in each full block of kSpacing values. Every
// kind keeps the total duration, so the values after an artefact still end at their original
// times.
Corrupted Corrupt(const std::vector<std::int64_t>& clean, const Simulated& simulated, Draw& draw) {
  Corrupted corrupted;
  corrupted.width = simulated.artefact == Artefact::kMissed ? 1 : 2;
  // The first clean value not yet copied or replaced; each case moves it past the values it used
  // up, one for an extra beat and two otherwise.
  std::size_t next = 0;
  for (std::size_t block = 0; block * kSpacing + kSpacing <= clean.size(); ++block) {
    // The margin at the block's end also keeps at + 1 inside the block, so two artefacts never
    // share a value.
    const std::size_t at = block * kSpacing + kMargin + draw.Below(kSpacing - 2 * kMargin);
    corrupted.valuesMs.insert(corrupted.valuesMs.end(), clean.begin() + static_cast<long>(next),
                              clean.begin() + static_cast<long>(at));
    corrupted.starts.push_back(corrupted.valuesMs.size());
    switch (simulated.artefact) {
      case Artefact::kMissed:
        // A lost beat joins two intervals: 800 and 810 become 1610.
        corrupted.valuesMs.push_back(clean[at] + clean[at + 1]);
        next = at + 2;
        break;
      // An added beat splits one interval: 800 with a draw of 0.3 becomes 240 and 560. The bounds
      // keep both parts at 1 ms or more for any value of at least 2.
      case Artefact::kExtra: {
        const auto part = std::max<std::int64_t>(
            1, std::min<std::int64_t>(clean[at] - 1, std::llround(draw.Open01() * clean[at])));
        corrupted.valuesMs.push_back(part);
        corrupted.valuesMs.push_back(clean[at] - part);
        next = at + 1;
        break;
      }
      case Artefact::kMisplaced: {
        // Moving the shared beat lengthens one interval by what the other loses: 800 and 810 with
        // fraction 0.2 become 960 and 650. A negative fraction moves it earlier.
        const std::int64_t shift = std::llround(simulated.fraction * clean[at]);
        corrupted.valuesMs.push_back(clean[at] + shift);
        corrupted.valuesMs.push_back(clean[at + 1] - shift);
        next = at + 2;
        break;
      }
    }
  }
  corrupted.valuesMs.insert(corrupted.valuesMs.end(), clean.begin() + static_cast<long>(next),
                            clean.end());
  return corrupted;
}

bool IsFlagged(const kep::artefacts::Finding& finding) {
  return finding.kind != Kind::kNormal && finding.kind != Kind::kUnusable &&
         finding.kind != Kind::kIrregular;
}

bool RightKind(const Simulated& simulated, const kep::artefacts::Finding& finding) {
  switch (simulated.artefact) {
    case Artefact::kMissed:
      return finding.kind == Kind::kMissed && finding.parts == 2;
    case Artefact::kExtra:
      return finding.kind == Kind::kExtra;
    case Artefact::kMisplaced:
      break;
  }
  // A misplaced beat leaves one interval too long and one too short, so any of these three kinds
  // is a fair answer.
  return finding.kind == Kind::kEctopic || finding.kind == Kind::kLong ||
         finding.kind == Kind::kShort;
}

// RMSSD and SDNN of the values the analysis accepts, each at the time it ended.
struct TwoMeasures {
  double rmssd = 0;
  double sdnn = 0;
};

TwoMeasures Measure(const std::vector<std::int64_t>& valuesMs,
                    const kep::artefacts::AcceptedRange& range) {
  kep::hrv::IntervalSeries series;
  std::uint64_t endMs = 0;
  for (const std::int64_t value : valuesMs) {
    // Time advances for rejected values too, so the accepted ones keep their true end times and a
    // gap shows where a value was left out.
    endMs += static_cast<std::uint64_t>(value);
    if (value >= range.lowestMs && value <= range.highestMs) {
      series.Append(static_cast<std::uint32_t>(value), endMs);
    }
  }
  const kep::hrv::Measures measures = kep::hrv::Analyze(series).measures;
  // A measure the analysis does not give counts as 0, which ErrorPct turns into an error of 100 %.
  return {measures.rmssdMs.value_or(0), measures.sdnnMs.value_or(0)};
}

double ErrorPct(double measured, double truth) {
  return 100 * std::fabs(measured - truth) / truth;
}

void Tally(const Corrupted& corrupted, const kep::artefacts::Correction& correction,
           const Simulated& simulated, SimulationScore& score) {
  // The findings are indexed by corrupted value, as starts is, not by corrected interval. One
  // flagged value is enough to detect an artefact, while a flag on an unaltered value right beside
  // it counts as false.
  std::vector<bool> touched(corrupted.valuesMs.size(), false);
  for (const std::size_t start : corrupted.starts) {
    bool detected = false;
    bool right = false;
    for (std::size_t i = start; i < start + corrupted.width; ++i) {
      touched[i] = true;
      detected = detected || IsFlagged(correction.findings[i]);
      right = right || RightKind(simulated, correction.findings[i]);
    }
    ++score.artefacts;
    score.detected += detected ? 1 : 0;
    score.rightKind += right ? 1 : 0;
  }
  for (std::size_t i = 0; i < touched.size(); ++i) {
    if (!touched[i]) {
      ++score.untouched;
      score.falseFlags += IsFlagged(correction.findings[i]) ? 1 : 0;
    }
  }
}

}  // namespace

std::vector<std::vector<std::int64_t>> CleanStretches(const std::vector<std::int64_t>& valuesMs,
                                                      const kep::artefacts::AcceptedRange& range) {
  std::vector<std::vector<std::int64_t>> stretches;
  // Stretches do not overlap: one bad value discards its whole stretch, and a remainder shorter
  // than kStretchLength is left out.
  for (std::size_t start = 0; start + kStretchLength <= valuesMs.size(); start += kStretchLength) {
    bool clean = true;
    for (std::size_t i = start; i < start + kStretchLength && clean; ++i) {
      const std::int64_t value = valuesMs[i];
      // After 800 a value of 960 still passes and 961 does not. A stretch's first value is not
      // compared with the one before it, which belongs to another stretch.
      clean = value >= range.lowestMs && value <= range.highestMs &&
              (i == start || std::llabs(value - valuesMs[i - 1]) <=
                                 kMalikShare * static_cast<double>(valuesMs[i - 1]));
    }
    if (clean) {
      stretches.emplace_back(valuesMs.begin() + static_cast<long>(start),
                             valuesMs.begin() + static_cast<long>(start + kStretchLength));
    }
  }
  return stretches;
}

double SimulationScore::Sensitivity() const {
  return artefacts == 0 ? 1.0 : static_cast<double>(detected) / static_cast<double>(artefacts);
}

double SimulationScore::Specificity() const {
  return untouched == 0
             ? 1.0
             : static_cast<double>(untouched - falseFlags) / static_cast<double>(untouched);
}

SimulationScore Simulate(const std::vector<std::vector<std::int64_t>>& stretches,
                         const Simulated& simulated, const kep::artefacts::AcceptedRange& range,
                         kep::artefacts::Spread spread) {
  SimulationScore score;
  // Seeded anew in each call, so runs that differ only in range or spread see the same corrupted
  // values and can be compared.
  Draw draw(kSeed);
  for (const std::vector<std::int64_t>& clean : stretches) {
    const Corrupted corrupted = Corrupt(clean, simulated, draw);
    const kep::artefacts::Correction correction =
        kep::artefacts::Correct(corrupted.valuesMs, range, spread);
    Tally(corrupted, correction, simulated, score);
    const TwoMeasures truth = Measure(clean, range);
    const TwoMeasures uncorrected = Measure(corrupted.valuesMs, range);
    const TwoMeasures corrected = Measure(correction.intervalsMs, range);
    score.rmssdErrorUncorrectedPct += ErrorPct(uncorrected.rmssd, truth.rmssd);
    score.rmssdErrorCorrectedPct += ErrorPct(corrected.rmssd, truth.rmssd);
    score.sdnnErrorUncorrectedPct += ErrorPct(uncorrected.sdnn, truth.sdnn);
    score.sdnnErrorCorrectedPct += ErrorPct(corrected.sdnn, truth.sdnn);
  }
  // The errors are means over stretches, whereas the counts from Tally stay pooled sums. With no
  // stretches the errors are left as they were initialised.
  if (!stretches.empty()) {
    const auto count = static_cast<double>(stretches.size());
    score.rmssdErrorUncorrectedPct /= count;
    score.rmssdErrorCorrectedPct /= count;
    score.sdnnErrorUncorrectedPct /= count;
    score.sdnnErrorCorrectedPct /= count;
  }
  return score;
}

std::string Describe(const Simulated& simulated) {
  switch (simulated.artefact) {
    case Artefact::kMissed:
      return "missed";
    case Artefact::kExtra:
      return "extra";
    case Artefact::kMisplaced:
      break;
  }
  char text[48];
  // The sign is always printed: a fraction of 0.2 gives "misplaced +20 %".
  std::snprintf(text, sizeof text, "misplaced %+.0f %%", 100 * simulated.fraction);
  return text;
}

std::vector<std::int64_t> LoadValues(const std::string& path) {
  std::vector<std::int64_t> values;
  std::ifstream in(path);
  // Reads whitespace-separated integers up to the first token that is not one; a file that cannot
  // be opened gives an empty list.
  for (std::int64_t value = 0; in >> value;) {
    values.push_back(value);
  }
  return values;
}

}  // namespace kep::artefacts::test

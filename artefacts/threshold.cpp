// Th1 and Th2: the spread of |dRR| or |mRR| over the 91 values around each j.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <vector>

#include "artefacts/artefacts_internal.h"
#include "artefacts/sorted_window.h"

namespace kep::artefacts::internal {
namespace {

constexpr double kThresholdQuartileDeviations = 5.2;
constexpr double kThresholdFloorMs = 1;  // a constant stretch: no division by 0, nothing flagged
// Robust spreads: a value is regular when its |dRR| or |mRR| is at most this share of its medRR,
// and the spread is that of the regular values of the window. The floor of each threshold (its
// share of medRR(j), see detection.cpp) keeps neither a stretch of little variation nor one of
// premature beats alone (no regular value left) from making every small change a jump.
constexpr double kRegularShare = 0.2;

constexpr double kNotFormed = std::numeric_limits<double>::quiet_NaN();
constexpr auto kHalf = static_cast<std::ptrdiff_t>(kSpreadHalfWidth);
// Moving the robust window by this many values costs about as much as sorting it afresh.
constexpr std::size_t kFarthestStep = 48;

double Floored(double thresholdMs) {
  return thresholdMs > kThresholdFloorMs ? thresholdMs : kThresholdFloorMs;
}

double QuartileDeviation(const double* sorted, std::size_t n) {
  return (QuantileOfSorted(sorted, n, 3, 4) - QuantileOfSorted(sorted, n, 1, 4)) / 2;
}

}  // namespace

Threshold::Threshold(const std::vector<double>& x, const std::vector<double>& medRr, Spread spread,
                     double floorShare)
    : m_x(x),
      m_medRr(medRr),
      m_spread(spread),
      m_floorShare(floorShare),
      m_window(2 * kSpreadHalfWidth + 1) {
  if (spread == Spread::kPublished) {
    // Needed nearly everywhere, with no floor to rule values out: formed by sliding the window.
    m_formed.resize(x.size());
    SlideCentred(
        x.size(), kSpreadHalfWidth, [&x](std::size_t k) { return std::fabs(x[k]); },
        [](std::size_t) { return true; },
        [this](std::size_t j, const SortedWindow& window) {
          m_formed[j] = Floored(kThresholdQuartileDeviations *
                                QuartileDeviation(window.Data(), window.Size()));
        });
  } else {
    m_formed.assign(x.size(), kNotFormed);
  }
}

double Threshold::Lower(std::size_t j) const {
  return m_spread == Spread::kPublished ? m_formed[j] : Floored(m_floorShare * m_medRr[j]);
}

double Threshold::At(std::size_t j) {
  if (std::isnan(m_formed[j])) {
    m_formed[j] = Form(j);
  }
  return m_formed[j];
}

bool Threshold::SurelyWithin(std::size_t j, double limit) const {
  return std::fabs(m_x[j]) / Lower(j) <= limit;
}

bool Threshold::Regular(std::size_t k) const {
  return std::fabs(m_x[k]) <= kRegularShare * m_medRr[k];
}

// The spread of the regular values of the window centred on j, from the sorted window moved
// there: a value at a time from the last j formed when that is near (the rules ask about a value
// and its neighbours), sorted afresh otherwise.
double Threshold::Form(std::size_t j) {
  if (m_windowAt && *m_windowAt <= j + kFarthestStep && j <= *m_windowAt + kFarthestStep) {
    while (*m_windowAt < j) {
      StepWindow(true);
    }
    while (*m_windowAt > j) {
      StepWindow(false);
    }
  } else {
    FillWindow(j);
  }
  const double spread =
      m_window.Size() == 0
          ? 0.0
          : kThresholdQuartileDeviations * QuartileDeviation(m_window.Data(), m_window.Size());
  return Floored(std::fmax(spread, m_floorShare * m_medRr[j]));
}

void Threshold::FillWindow(std::size_t j) {
  const std::size_t first = j > kSpreadHalfWidth ? j - kSpreadHalfWidth : 0;
  const std::size_t end = std::min(m_x.size(), j + kSpreadHalfWidth + 1);
  m_scratch.clear();
  for (std::size_t k = first; k < end; ++k) {
    if (Regular(k)) {
      m_scratch.push_back(std::fabs(m_x[k]));
    }
  }
  m_window.Assign(m_scratch);
  m_windowAt = j;
}

// Moves the window centred on j to j + 1 (forward) or j - 1.
void Threshold::StepWindow(bool forward) {
  const std::size_t j = *m_windowAt;
  const std::size_t n = m_x.size();
  // forward: k = j - 45 leaves and j + 46 enters; backward: j + 45 leaves and j - 46 enters.
  const std::ptrdiff_t leavingAt =
      forward ? static_cast<std::ptrdiff_t>(j) - kHalf : static_cast<std::ptrdiff_t>(j) + kHalf;
  const std::ptrdiff_t enteringAt = forward ? static_cast<std::ptrdiff_t>(j) + kHalf + 1
                                            : static_cast<std::ptrdiff_t>(j) - kHalf - 1;
  const auto inSeries = [n](std::ptrdiff_t k) {
    return k >= 0 && k < static_cast<std::ptrdiff_t>(n);
  };
  const bool leaves = inSeries(leavingAt) && Regular(static_cast<std::size_t>(leavingAt));
  const bool enters = inSeries(enteringAt) && Regular(static_cast<std::size_t>(enteringAt));
  const auto magnitude = [this](std::ptrdiff_t k) {
    return std::fabs(m_x[static_cast<std::size_t>(k)]);
  };
  if (leaves && enters) {
    m_window.Replace(magnitude(leavingAt), magnitude(enteringAt));
  } else if (leaves) {
    m_window.Erase(magnitude(leavingAt));
  } else if (enters) {
    m_window.Insert(magnitude(enteringAt));
  }
  m_windowAt = forward ? j + 1 : j - 1;
}

}  // namespace kep::artefacts::internal

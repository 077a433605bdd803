#include "plot/scale.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>

#include "plot/svg_document.h"

namespace kep::plot {
namespace {

constexpr double kHour = 3600.0;
constexpr double kDay = 24 * kHour;

// A span below an hour is shown in minutes and seconds, anything longer in hours and minutes.
bool ClockInHours(double lowS, double highS) {
  return highS - lowS >= kHour;
}

// Rounds the ideal step up to 1, 2 or 5 times a power of ten, or to the next power. A span of 7
// with 5 ticks gives 1.4 and so step 2. The span must be above 0 for the logarithm.
double NiceStep(double span, int maxTicks) {
  const double rough = span / std::max(1, maxTicks);
  const double power = std::pow(10.0, std::floor(std::log10(rough)));
  for (const double factor : {1.0, 2.0, 5.0}) {
    if (factor * power >= rough) {
      return factor * power;
    }
  }
  return 10.0 * power;
}

int DecimalsFor(double step) {
  // Step 0.05 has a logarithm of about -1.3, floored to -2, so two decimals. The small addend
  // keeps an exact power of ten from falling to the next lower integer through rounding.
  return std::max(0, static_cast<int>(-std::floor(std::log10(step) + 1e-9)));
}

std::vector<double> MultiplesInside(double low, double high, double step) {
  std::vector<double> values;
  const double first = std::ceil(low / step - 1e-9);
  // k + 1 == k only where low is beyond 2^53 steps: no further multiple can be told apart.
  for (double k = first; k * step <= high + step * 1e-9 && k + 1.0 != k; k += 1.0) {
    values.push_back(k * step);
  }
  return values;
}

// The smallest clock step of the table at least `rough`; beyond it whole days, 1, 2 or 5 times a
// power of ten, so that the ticks stay as few as asked however long the span (a value of 10^18 ms
// spans 3 * 10^11 hours).
double ClockStep(double rough) {
  static constexpr std::array<double, 17> kSteps = {
      1,   2,   5,    10,    15,        30,        60,        120,       300,
      600, 900, 1800, kHour, 2 * kHour, 3 * kHour, 6 * kHour, 12 * kHour};
  for (const double candidate : kSteps) {
    if (candidate >= rough) {
      return candidate;
    }
  }
  return kDay * NiceStep(rough / kDay, 1);
}

// In doubles throughout, so that a span of any length is labelled without overflow.
std::string ClockLabel(double seconds, bool hours) {
  const double total = std::round(seconds);
  const double unit = hours ? kHour : 60.0;
  const double major = std::floor(total / unit);
  const double minor =
      std::clamp(std::floor((total - major * unit) / (hours ? 60.0 : 1.0)), 0.0, 59.0);
  char buffer[8];
  std::snprintf(buffer, sizeof buffer, ":%02d", static_cast<int>(minor));
  return FormatNumber(major, 0) + buffer;
}

}  // namespace

LinearScale::LinearScale(double domainLow, double domainHigh, double pixelLow, double pixelHigh)
    : m_domainLow(domainLow),
      m_domainHigh(domainHigh > domainLow ? domainHigh : domainLow + 1.0),
      m_pixelLow(pixelLow),
      m_pixelHigh(pixelHigh) {}

double LinearScale::operator()(double value) const {
  const double fraction = (value - m_domainLow) / (m_domainHigh - m_domainLow);
  return m_pixelLow + fraction * (m_pixelHigh - m_pixelLow);
}

bool LinearScale::Contains(double value) const {
  return value >= m_domainLow && value <= m_domainHigh;
}

std::vector<Tick> NumberTicks(double low, double high, int maxTicks) {
  std::vector<Tick> ticks;
  if (!(high > low)) {
    return ticks;
  }
  const double step = NiceStep(high - low, maxTicks);
  const int decimals = DecimalsFor(step);
  for (const double value : MultiplesInside(low, high, step)) {
    ticks.push_back({value, FormatNumber(value, decimals)});
  }
  return ticks;
}

std::vector<Tick> PowerOfTenTicks(double lowDecade, double highDecade) {
  static constexpr const char* kSuperscripts[] = {"⁰", "¹", "²", "³", "⁴", "⁵", "⁶", "⁷", "⁸", "⁹"};
  std::vector<Tick> ticks;
  for (double k = std::ceil(lowDecade); k <= highDecade; k += 1.0) {
    const long exponent = std::lround(k);
    std::string label = "10";
    if (exponent < 0) {
      label += "⁻";
    }
    for (const char digit : std::to_string(std::labs(exponent))) {
      label += kSuperscripts[digit - '0'];
    }
    ticks.push_back({k, label});
  }
  return ticks;
}

std::vector<Tick> TimeTicks(double lowS, double highS, int maxTicks) {
  std::vector<Tick> ticks;
  if (!(highS > lowS) || !std::isfinite(highS - lowS)) {
    return ticks;
  }
  const double step = ClockStep((highS - lowS) / std::max(1, maxTicks));
  const bool hours = ClockInHours(lowS, highS);
  for (const double value : MultiplesInside(lowS, highS, step)) {
    ticks.push_back({value, ClockLabel(value, hours)});
  }
  return ticks;
}

std::string TimeAxisUnit(double lowS, double highS) {
  return ClockInHours(lowS, highS) ? "h:mm" : "min:s";
}

}  // namespace kep::plot

#pragma once

#include <string>
#include <vector>

namespace kep::plot {

// Maps a data interval linearly onto a pixel interval; the pixel ends may be in either order
// (a y axis grows downwards on screen).
class LinearScale {
 public:
  LinearScale(double domainLow, double domainHigh, double pixelLow, double pixelHigh);

  [[nodiscard]] double operator()(double value) const;
  [[nodiscard]] double DomainLow() const { return m_domainLow; }
  [[nodiscard]] double DomainHigh() const { return m_domainHigh; }
  [[nodiscard]] bool Contains(double value) const;

 private:
  double m_domainLow;
  double m_domainHigh;
  double m_pixelLow;
  double m_pixelHigh;
};

struct Tick {
  double value = 0.0;
  std::string label;
};

// Ticks at multiples of 1, 2 or 5 times a power of ten inside [low, high], at most about
// `maxTicks` of them, labelled with as many decimals as the step needs.
[[nodiscard]] std::vector<Tick> NumberTicks(double low, double high, int maxTicks);

// Ticks for a logarithmic axis whose values are decades (log10): one at each whole decade from
// low to high, labelled as powers of ten (10⁻¹, 10⁰, 10³).
[[nodiscard]] std::vector<Tick> PowerOfTenTicks(double lowDecade, double highDecade);

// Ticks for elapsed seconds at round clock steps (10 s, 1 min, 15 min, 1 h, 2 h ...), labelled
// m:ss below an hour of span and h:mm from there on; see TimeAxisUnit for the axis title.
[[nodiscard]] std::vector<Tick> TimeTicks(double lowS, double highS, int maxTicks);
[[nodiscard]] std::string TimeAxisUnit(double lowS, double highS);

}  // namespace kep::plot

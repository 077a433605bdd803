#pragma once

// Order statistics of a window that slides along a series; not installed with the library.
//
// The window's values are kept in ascending order in one array. Sliding the window by one value
// replaces the value that leaves by the one that enters: both places are found by binary search,
// and the values between them move by one in a block, so that a step moves as many values as lie
// between the two. The windows here hold at most 91 values, so
// each step costs a bounded amount and a whole series costs time linear in its length; unlike a
// pair of heaps, any quantile is read off directly.

#include <algorithm>
#include <cstddef>
#include <vector>

namespace kep::artefacts::internal {

// The quantile num/den of n values in ascending order by linear interpolation between the order
// statistics around position (n - 1) num / den, the position split exactly into its whole and
// fractional parts. At least one value.
inline double QuantileOfSorted(const double* sorted, std::size_t n, std::size_t num,
                               std::size_t den) {
  const std::size_t scaled = (n - 1) * num;
  const std::size_t below = scaled / den;
  const std::size_t remainder = scaled % den;
  const double low = sorted[below];
  if (remainder == 0) {
    return low;
  }
  const double fraction = static_cast<double>(remainder) / static_cast<double>(den);
  return low + fraction * (sorted[below + 1] - low);
}

// The first place in [first, last) whose value is not below `value` (below: `orEqual` false) or
// above it (`orEqual` true), as std::lower_bound and std::upper_bound find it. A short run is
// counted without branches: a binary search over a few values mispredicts most of its steps,
// which cost more than comparing them all.
inline double* PlaceIn(double* first, double* last, double value, bool orEqual) {
  constexpr std::ptrdiff_t kCountedRun = 16;
  if (last - first > kCountedRun) {
    return orEqual ? std::upper_bound(first, last, value) : std::lower_bound(first, last, value);
  }
  std::ptrdiff_t before = 0;
  if (orEqual) {
    for (const double* at = first; at != last; ++at) {
      before += *at <= value ? 1 : 0;
    }
  } else {
    for (const double* at = first; at != last; ++at) {
      before += *at < value ? 1 : 0;
    }
  }
  return first + before;
}

class SortedWindow {
 public:
  explicit SortedWindow(std::size_t capacity) { m_values.reserve(capacity); }

  // The window holds these values, in any order, instead.
  void Assign(const std::vector<double>& values) {
    m_values.assign(values.begin(), values.end());
    std::sort(m_values.begin(), m_values.end());
  }
  void Insert(double value) {
    double* values = m_values.data();
    const std::ptrdiff_t at = PlaceIn(values, values + m_values.size(), value, true) - values;
    m_values.insert(m_values.begin() + at, value);
  }
  // The value must be in the window.
  void Erase(double value) {
    double* values = m_values.data();
    const std::ptrdiff_t at = PlaceIn(values, values + m_values.size(), value, false) - values;
    m_values.erase(m_values.begin() + at);
  }
  // Erase(leaving) and Insert(entering) in one pass: the values between the leaving value's
  // place and the entering value's move by one. The leaving value must be in the window.
  void Replace(double leaving, double entering) {
    double* values = m_values.data();
    double* end = values + m_values.size();
    double* at = PlaceIn(values, end, leaving, false);
    if (entering >= leaving) {
      // The values after `at` below the entering one move down one place.
      double* to = PlaceIn(at + 1, end, entering, false) - 1;
      for (double* place = at; place != to; ++place) {  // a few places: no call to memmove
        place[0] = place[1];
      }
      *to = entering;
    } else {
      // The values before `at` above the entering one move up one place.
      double* to = PlaceIn(values, at, entering, true);
      for (double* place = at; place != to; --place) {
        place[0] = place[-1];
      }
      *to = entering;
    }
  }
  [[nodiscard]] std::size_t Size() const { return m_values.size(); }
  [[nodiscard]] const double* Data() const { return m_values.data(); }

  [[nodiscard]] double Quantile(std::size_t num, std::size_t den) const {
    return QuantileOfSorted(m_values.data(), m_values.size(), num, den);
  }

 private:
  std::vector<double> m_values;
};

// Calls emit(j, window) for j = 0 .. n - 1 with the window holding valueAt(k) for every k in
// [j - halfWidth, j + halfWidth] within [0, n) for which include(k) holds: centred, shrinking at
// the ends of the series.
template <typename ValueAt, typename Include, typename Emit>
void SlideCentred(std::size_t n, std::size_t halfWidth, ValueAt valueAt, Include include,
                  Emit emit) {
  SortedWindow window(2 * halfWidth + 1);
  for (std::size_t k = 0; k < n && k <= halfWidth; ++k) {
    if (include(k)) {
      window.Insert(valueAt(k));
    }
  }
  for (std::size_t j = 0; j < n; ++j) {
    const bool leaves = j > halfWidth && include(j - halfWidth - 1);
    const bool enters = j > 0 && j + halfWidth < n && include(j + halfWidth);
    if (leaves && enters) {
      window.Replace(valueAt(j - halfWidth - 1), valueAt(j + halfWidth));
    } else if (leaves) {
      window.Erase(valueAt(j - halfWidth - 1));
    } else if (enters) {
      window.Insert(valueAt(j + halfWidth));
    }
    emit(j, window);
  }
}

}  // namespace kep::artefacts::internal

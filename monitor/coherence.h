#pragma once

// The coherence of a spectrum, as HRV biofeedback shows it. Internal to the monitor.

#include <optional>
#include <vector>

namespace kep::monitor {

// psd[k - 1] = PSD(f_k) in ms²/Hz for k = 1..1000 (as kep::hrv::Spectrum holds it). f_p is the
// frequency of the largest PSD in [0.04, 0.26] Hz (the lowest on a tie), the peak power the band
// power within ±0.015 Hz of it, the total that of [0.0033, 0.4) Hz, each summed as the batch band
// powers are: (peak / (total - peak))², none where the total is no more than the peak.
[[nodiscard]] std::optional<double> Coherence(const std::vector<double>& psd);

}  // namespace kep::monitor

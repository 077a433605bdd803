#pragma once

// A chest strap's stream saved as text: the layout of a phone app's ECG log (and of the shared
// strap recording), an ECG signal with its time stamps (TimedSignalReadings, AnalyseTimedSignal
// and a replay through EcgStream::AddTimedSamples read it back to the same beats). A header
// line `time,ecg,hr,rr`, then one row a sample: its time in integer ns since 1970-01-01T00:00:00Z,
// its value in mV with three decimals (whole µV, so the value read back is the µV / 1000.0 the
// detector had), and the two columns of the strap's own heart rate and RR left empty.

#include <cstdint>
#include <string>

namespace kep::stream {

inline constexpr const char* kSavedStreamHeader = "time,ecg,hr,rr\n";

// One sample's row, appended to `text`: "1714920600006020096,-0.098,,\n".
void AppendSavedStreamRow(std::int64_t timeNs, std::int32_t microvolts, std::string& text);

}  // namespace kep::stream

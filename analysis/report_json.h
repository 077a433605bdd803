#pragma once

// The JSON report's objects, for the code of this layer that lays them out another way (the
// table). Only analysis/ includes it: nlohmann-json is a private dependency of the layer.

#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "analysis/analysis.h"
#include "analysis/recording.h"
#include "analysis/report.h"

namespace kep::analysis {

using ReportJson = nlohmann::ordered_json;

// The report's fields before the results: `source`, `input` (when there is one) and `settings`.
[[nodiscard]] ReportJson ReportHeadJson(const Source& source, const Settings& settings,
                                        const Summary& summary,
                                        const std::optional<RecordingInput>& recording,
                                        const ReportWords& words);

// The object as one line of JSON text (no newline), each real number as AppendReal writes it;
// text that is not valid UTF-8 is replaced, not refused (file names need not be).
[[nodiscard]] std::string JsonLine(const ReportJson& value);

// Counts and result, as the whole report and each segment give them: `intervals`, `stored`
// (with the stored series' `rmssd_ms`), `score`, `raw_score`, `index` and `hrv` (null when
// `withHrv` is false).
void AddTallyJson(ReportJson& object, const Tally& tally, bool withHrv);

// Without the correction: `artefact_share` and `correct_advised`, when the summary screened the
// values.
void AddScreenJson(ReportJson& object, const Summary& summary);

// The object `artefacts` of a corrected recording: `values_read`, then `found` and `corrected` of
// each kind the correction reports, in its order.
[[nodiscard]] ReportJson ArtefactsJson(const Summary::Artefacts& artefacts);

// One element of the array `segments`: `segment`, `start_ms`, `end_ms` and the segment's tally.
[[nodiscard]] ReportJson SegmentJson(const Segment& segment, bool withHrv);

// Text as the JSON report writes it: valid UTF-8, each invalid byte sequence (a file name's, a
// header's) replaced by U+FFFD.
[[nodiscard]] std::string JsonText(const std::string& text);

}  // namespace kep::analysis

#include "analysis/correction.h"

#include <charconv>
#include <cstdint>
#include <string>
#include <utility>

#include "engine/stress_analyzer.h"

namespace kep::analysis {
namespace {

constexpr artefacts::AcceptedRange kEngineRange{CKEPStressAnalyzer::kMinRRI,
                                                CKEPStressAnalyzer::kMaxRRI};

}  // namespace

std::int64_t ReadValueMs(const readers::Reading& reading) {
  std::int64_t value = 0;
  const char* first = reading.ms.data();
  const char* last = first + reading.ms.size();
  const auto [end, problem] = std::from_chars(first, last, value);
  if (problem != std::errc() || end != last) {
    return -1;
  }
  return value;
}

namespace {

// Corrects the readings first .. end - 1 of `out.read` and appends what comes of them.
void CorrectStretch(std::size_t first, std::size_t end, CorrectedReadings& out) {
  std::vector<std::int64_t> values;
  values.reserve(end - first);
  for (std::size_t i = first; i < end; ++i) {
    values.push_back(ReadValueMs(out.read[i]));
  }
  const artefacts::Correction correction = artefacts::Correct(values, kEngineRange);
  for (std::size_t i = 0; i < correction.findings.size(); ++i) {
    out.findings.push_back(correction.findings[i]);
  }
  for (std::size_t kind = 0; kind < artefacts::kKindCount; ++kind) {
    out.counts[kind].found += correction.counts[kind].found;
    out.counts[kind].corrected += correction.counts[kind].corrected;
  }
  for (std::size_t k = 0; k < correction.intervalsMs.size(); ++k) {
    const artefacts::Origin origin{first + correction.origins[k].first,
                                   correction.origins[k].count};
    const readers::Reading& from = out.read[origin.first];
    if (origin.count == 1 && !out.findings[origin.first].corrected) {
      out.readings.push_back(from);
    } else {
      readers::Reading reading;
      reading.at = from.at;
      // Time left out before the stretch stays before its first interval.
      reading.leftOutMs = k == 0 ? from.leftOutMs : 0;
      readers::SetMilliseconds(reading, std::to_string(correction.intervalsMs[k]));
      out.readings.push_back(std::move(reading));
    }
    out.origins.push_back(origin);
  }
}

}  // namespace

CorrectedReadings CorrectReadings(readers::ReadingSource& source) {
  CorrectedReadings out;
  for (readers::Reading reading; source.Next(reading);) {
    out.read.push_back(reading);
  }
  out.error = source.Error();
  std::size_t first = 0;
  for (std::size_t i = 1; i <= out.read.size(); ++i) {
    if (i == out.read.size() || out.read[i].leftOutMs > 0) {
      CorrectStretch(first, i, out);
      first = i;
    }
  }
  return out;
}

Summary::Artefacts ArtefactsOf(const CorrectedReadings& corrected) {
  return {corrected.read.size(), corrected.counts};
}

bool Mended(const CorrectedReadings& corrected, std::size_t k) {
  return corrected.findings[corrected.origins[k].first].corrected;
}

artefacts::Kind KindOf(const CorrectedReadings& corrected, std::size_t k) {
  const artefacts::Origin& origin = corrected.origins[k];
  for (std::size_t i = origin.first; i < origin.first + origin.count; ++i) {
    if (corrected.findings[i].kind != artefacts::Kind::kNormal) {
      return corrected.findings[i].kind;
    }
  }
  return artefacts::Kind::kNormal;
}

std::string ReadValuesText(const CorrectedReadings& corrected, std::size_t k) {
  const artefacts::Origin& origin = corrected.origins[k];
  std::string values;
  for (std::size_t i = origin.first; i < origin.first + origin.count; ++i) {
    values += (i == origin.first ? "" : " ") + corrected.read[i].ms;
  }
  return values;
}

std::string ArtefactColumns(const CorrectedReadings& corrected, std::size_t k) {
  return std::string(artefacts::KindName(KindOf(corrected, k))) + "," +
         ReadValuesText(corrected, k);
}

}  // namespace kep::analysis

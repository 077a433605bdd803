#pragma once

// Scoring the classification against labelled beats (MIT-BIH reference annotations): an interval
// is ectopic when the beat that ends it is labelled premature (V, A, a, J, S, F), normal when
// both its beats and their neighbours are N, L or R, and it is scored only where the rhythm at
// both its beats is normal sinus, bigeminy, trigeminy, atrial bigeminy, sinus bradycardia or
// pre-excitation. A record without rhythm marks (INCART) is taken as scored throughout.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "artefacts/artefacts.h"

namespace kep::artefacts::test {

// A rhythm annotation (code 28) and its text, "(N", "(AFIB", ...
struct RhythmChange {
  std::int64_t ticks = 0;
  std::string rhythm;
};

// The rhythm annotations of a WFDB annotation file (MIT format), in the file's ticks.
[[nodiscard]] std::vector<RhythmChange> RhythmChanges(std::string_view annotationBytes);

// One interval between consecutive beats, as the reader yields it with BeatSelection::kAll.
struct LabelledInterval {
  std::int64_t ms = 0;
  std::int64_t endTicks = 0;  // time of the beat that ends it
  int fromCode = 0;           // labels of its two beats
  int toCode = 0;
};

struct LabelledRecord {
  std::string name;
  std::vector<LabelledInterval> intervals;
  std::vector<RhythmChange> rhythms;
  std::string error;  // empty when the files were read
};

// The intervals and rhythms of an annotation file and its record header.
[[nodiscard]] LabelledRecord ReadRecord(const std::string& name, std::string_view headerBytes,
                                        std::string_view annotationBytes);
// ... of NAME.hea and NAME.atr in a folder.
[[nodiscard]] LabelledRecord LoadRecord(const std::string& folder, const std::string& name);

enum class Truth { kUnscored, kEctopic, kNormal };

// The truth of each interval under the scoring rule.
[[nodiscard]] std::vector<Truth> Truths(const LabelledRecord& record);

// Where a premature beat comes from, by its label: V and F (fusion) ventricular, A, a, J and S
// supraventricular.
enum class BeatOrigin { kNone, kVentricular, kSupraventricular };
[[nodiscard]] BeatOrigin PrematureOrigin(int code);

// The rhythm at a time ("(AFIB", ...); empty before the first rhythm mark or without any.
[[nodiscard]] std::string RhythmAt(const LabelledRecord& record, std::int64_t ticks);

struct Score {
  std::size_t ectopic = 0;
  std::size_t ectopicFlagged = 0;
  std::size_t normal = 0;
  std::size_t normalFlagged = 0;

  [[nodiscard]] double Sensitivity() const;  // flagged share of the ectopic intervals
  [[nodiscard]] double Specificity() const;  // unflagged share of the normal intervals
  Score& operator+=(const Score& other);
};

// A value counts as flagged when it is classed anything but normal, unusable or irregular.
[[nodiscard]] bool Flagged(const kep::artefacts::Finding& finding);

[[nodiscard]] Score ScoreFindings(const std::vector<Truth>& truths,
                                  const std::vector<kep::artefacts::Finding>& findings);

// The classic fixed rules, for comparison: Malik flags an interval that differs from the one
// before by more than 20 % of it, Karlsson one that differs from the mean of its two neighbours by
// more than 20 % of that mean.
enum class FixedRule { kMalik, kKarlsson };
[[nodiscard]] std::vector<kep::artefacts::Finding> FixedRuleFindings(
    const std::vector<std::int64_t>& rr, FixedRule rule);

// The intervals' values as the component takes them.
[[nodiscard]] std::vector<std::int64_t> Values(const LabelledRecord& record);

}  // namespace kep::artefacts::test

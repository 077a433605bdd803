/*
 * Turns WFDB annotation bytes into a reference verdict for each interval between beats, and counts
 * how well a list of findings agrees with it. LoadRecord hands the bytes of two files to
 * ReadRecord, which goes through the annotations twice: the library's reader yields the intervals,
 * RhythmChanges the rhythm marks. Truths combines both, and ScoreFindings pairs its result by
 * index with findings made from Values, so the order of the intervals must stay the same
 * throughout. Failures to read travel in the record's error text.
 */
#include "tests/artefacts/labelled_beats.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <fstream>
#include <iterator>
#include <sstream>

#include "readers/byte_source.h"
#include "readers/wfdb_reader.h"

namespace kep::artefacts::test {
namespace {

// Codes from 59 up carry no beat or rhythm label of their own; RhythmChanges treats 60 to 62 as
// one range that neither moves the time nor replaces the last label.
constexpr int kSkip = 59;
constexpr int kNum = 60;
constexpr int kChn = 62;
constexpr int kAux = 63;
constexpr int kRhythmCode = 28;

// MIT annotation codes.
constexpr int kN = 1, kL = 2, kR = 3, ka = 4, kV = 5, kF = 6, kJ = 7, kA = 8, kS = 9;
constexpr std::array<int, 6> kPremature = {kV, kA, ka, kJ, kS, kF};
constexpr std::array<int, 3> kRegular = {kN, kL, kR};
// Compared as whole strings, so "(AB" does not let "(AFIB" through.
constexpr std::array<const char*, 6> kScoredRhythms = {"(N", "(B", "(T", "(AB", "(SBR", "(PREX"};

template <typename Set>
bool In(const Set& set, int code) {
  return std::find(set.begin(), set.end(), code) != set.end();
}

// Low byte first. The casts to unsigned char keep a byte of 0x80 or more from being sign-extended
// into the high bits. The caller checks that at + 1 is inside the bytes.
std::uint16_t WordAt(std::string_view bytes, std::size_t at) {
  return static_cast<std::uint16_t>(static_cast<unsigned char>(bytes[at]) |
                                    (static_cast<unsigned char>(bytes[at + 1]) << 8));
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The rhythm in effect at a time: that of the last rhythm annotation at or before it.
const std::string* RhythmAt(const std::vector<RhythmChange>& rhythms, std::int64_t ticks) {
  // Needs the changes in ascending ticks. With marks at 100 and 500, time 500 gives the second,
  // 499 the first and 99 null; of several marks at one time the last wins.
  const auto after =
      std::upper_bound(rhythms.begin(), rhythms.end(), ticks,
                       [](std::int64_t t, const RhythmChange& change) { return t < change.ticks; });
  return after == rhythms.begin() ? nullptr : &std::prev(after)->rhythm;
}

bool Scored(const std::vector<RhythmChange>& rhythms, std::int64_t ticks) {
  // No marks at all means everything is scored, but once a record has marks, the time before its
  // first one is not.
  if (rhythms.empty()) {
    return true;
  }
  const std::string* rhythm = RhythmAt(rhythms, ticks);
  return rhythm != nullptr &&
         std::find(kScoredRhythms.begin(), kScoredRhythms.end(), *rhythm) != kScoredRhythms.end();
}

}  // namespace

std::vector<RhythmChange> RhythmChanges(std::string_view bytes) {
  std::vector<RhythmChange> changes;
  std::int64_t time = 0;
  int lastCode = -1;
  for (std::size_t at = 0; at + 2 <= bytes.size();) {
    const std::uint16_t word = WordAt(bytes, at);
    at += 2;
    // The upper 6 bits are the code, the lower 10 its value: 0x7012 is code 28 with value 18.
    const int type = word >> 10;
    const int value = word & 0x3FF;
    if (type == 0 && value == 0) {
      break;
    }
    if (type == kSkip) {
      if (at + 4 > bytes.size()) {
        break;
      }
      // The high half comes first although each half is low byte first: words 1 and 0 mean 65536
      // ticks. The result is signed, so a skip can also go back.
      const auto bits = static_cast<std::uint32_t>(WordAt(bytes, at) << 16 | WordAt(bytes, at + 2));
      time += static_cast<std::int32_t>(bits);
      at += 4;
    } else if (type == kAux) {
      std::string text(bytes.substr(at, static_cast<std::size_t>(value)));
      text = text.substr(0, text.find('\0'));
      // The text follows the annotation it belongs to, so time already stands at that annotation
      // and lastCode tells whether it was a rhythm mark.
      if (lastCode == kRhythmCode) {
        changes.push_back({time, text});
      }
      // Text is padded to an even length: 5 bytes of text advance by 6. Without the padding byte
      // each later word would be read out of step.
      at += static_cast<std::size_t>(value + value % 2);
    } else if (type < kNum || type > kChn) {
      time += value;
      lastCode = type;
    }
  }
  return changes;
}

LabelledRecord ReadRecord(const std::string& name, std::string_view headerBytes,
                          std::string_view annotationBytes) {
  LabelledRecord record;
  record.name = name;
  kep::readers::MemorySource header(headerBytes);
  const kep::readers::WfdbHeader parsed = kep::readers::ReadWfdbHeader(header);
  if (!parsed.samplingFrequency) {
    record.error = "header: " + parsed.error;
    return record;
  }
  kep::readers::MemorySource annotations(annotationBytes);
  kep::readers::WfdbAnnotationReader reader(annotations, *parsed.samplingFrequency,
                                            kep::readers::BeatSelection::kAll);
  for (kep::readers::WfdbInterval interval; reader.Next(interval);) {
    record.intervals.push_back(
        {interval.ms, interval.at.ticks, interval.fromCode, interval.toCode});
  }
  // Intervals read before the error stay in the record, so a caller has to look at error as well.
  if (reader.Error()) {
    record.error = reader.Error()->message;
  }
  record.rhythms = RhythmChanges(annotationBytes);
  return record;
}

LabelledRecord LoadRecord(const std::string& folder, const std::string& name) {
  const std::string header = ReadFile(folder + "/" + name + ".hea");
  const std::string annotations = ReadFile(folder + "/" + name + ".atr");
  // ReadFile returns an empty string for a file it cannot open, so a missing file and an empty one
  // end here alike.
  if (header.empty() || annotations.empty()) {
    LabelledRecord record;
    record.name = name;
    record.error = "cannot read " + folder + "/" + name + ".hea and .atr";
    return record;
  }
  return ReadRecord(name, header, annotations);
}

std::vector<Truth> Truths(const LabelledRecord& record) {
  const std::vector<LabelledInterval>& intervals = record.intervals;
  std::vector<Truth> truths(intervals.size(), Truth::kUnscored);
  for (std::size_t j = 0; j < intervals.size(); ++j) {
    const LabelledInterval& interval = intervals[j];
    // The beat that starts interval j is the one that ends interval j - 1; the first interval has
    // no such entry and is judged by its end alone.
    const bool scored = Scored(record.rhythms, interval.endTicks) &&
                        (j == 0 || Scored(record.rhythms, intervals[j - 1].endTicks));
    if (!scored) {
      continue;
    }
    // For beats N N N V N N N only interval 2 (N to V) gets a verdict, ectopic. Intervals 1, 3 and
    // 4 touch the V or have a neighbour that does, and the first and last lack a neighbour, so
    // they stay unscored.
    if (In(kPremature, interval.toCode)) {
      truths[j] = Truth::kEctopic;
    } else if (j > 0 && j + 1 < intervals.size() && In(kRegular, intervals[j - 1].fromCode) &&
               In(kRegular, interval.fromCode) && In(kRegular, interval.toCode) &&
               In(kRegular, intervals[j + 1].toCode)) {
      truths[j] = Truth::kNormal;
    }
  }
  return truths;
}

BeatOrigin PrematureOrigin(int code) {
  if (code == kV || code == kF) {
    return BeatOrigin::kVentricular;
  }
  return In(kPremature, code) ? BeatOrigin::kSupraventricular : BeatOrigin::kNone;
}

std::string RhythmAt(const LabelledRecord& record, std::int64_t ticks) {
  const std::string* rhythm = RhythmAt(record.rhythms, ticks);
  return rhythm == nullptr ? std::string() : *rhythm;
}

double Score::Sensitivity() const {
  // Without ectopic intervals the share counts as 1 instead of dividing zero by zero.
  return ectopic == 0 ? 1.0 : static_cast<double>(ectopicFlagged) / static_cast<double>(ectopic);
}

double Score::Specificity() const {
  return normal == 0 ? 1.0
                     : static_cast<double>(normal - normalFlagged) / static_cast<double>(normal);
}

Score& Score::operator+=(const Score& other) {
  // Adding counts weighs each record by its intervals: 1 of 1 and 0 of 3 flagged give 0.25
  // together, not the mean 0.5.
  ectopic += other.ectopic;
  ectopicFlagged += other.ectopicFlagged;
  normal += other.normal;
  normalFlagged += other.normalFlagged;
  return *this;
}

bool Flagged(const kep::artefacts::Finding& finding) {
  return finding.kind != kep::artefacts::Kind::kNormal &&
         finding.kind != kep::artefacts::Kind::kUnusable &&
         finding.kind != kep::artefacts::Kind::kIrregular;
}

Score ScoreFindings(const std::vector<Truth>& truths,
                    const std::vector<kep::artefacts::Finding>& findings) {
  Score score;
  for (std::size_t j = 0; j < truths.size() && j < findings.size(); ++j) {
    const bool flagged = Flagged(findings[j]);
    if (truths[j] == Truth::kEctopic) {
      ++score.ectopic;
      score.ectopicFlagged += flagged ? 1 : 0;
    } else if (truths[j] == Truth::kNormal) {
      ++score.normal;
      score.normalFlagged += flagged ? 1 : 0;
    }
  }
  return score;
}

std::vector<kep::artefacts::Finding> FixedRuleFindings(const std::vector<std::int64_t>& rr,
                                                       FixedRule rule) {
  constexpr double kFixedShare = 0.2;
  std::vector<kep::artefacts::Finding> findings(rr.size());
  // The first and last values keep a default finding under both rules, since the loop needs a
  // neighbour on each side.
  for (std::size_t j = 1; j + 1 < rr.size(); ++j) {
    const double reference =
        rule == FixedRule::kKarlsson
            ? (static_cast<double>(rr[j - 1]) + static_cast<double>(rr[j + 1])) / 2
            : static_cast<double>(rr[j - 1]);
    // For 1000, 780, 900 the middle value is flagged by Malik (220 > 200) but not by Karlsson (170
    // against 190, from the mean 950). A difference of exactly the share passes.
    if (std::fabs(static_cast<double>(rr[j]) - reference) > kFixedShare * reference) {
      findings[j].kind = kep::artefacts::Kind::kEctopic;
    }
  }
  return findings;
}

std::vector<std::int64_t> Values(const LabelledRecord& record) {
  std::vector<std::int64_t> values;
  values.reserve(record.intervals.size());
  for (const LabelledInterval& interval : record.intervals) {
    values.push_back(interval.ms);
  }
  return values;
}

}  // namespace kep::artefacts::test

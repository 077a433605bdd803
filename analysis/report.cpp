/*
 * Renders a finished analysis as a text report, a JSON report and the rows of a CSV trace.
 * TextReport joins blocks that small helpers return as complete lines, or as an empty string where
 * a block does not apply. JsonReport starts from ReportHeadJson and adds further keys to that one
 * object before it is written. AddTallyJson serves the whole recording and the single segments
 * alike, so both have the same keys for their figures. The formatting functions keep no state
 * between calls; TraceWriter does, collecting rows in a buffer that it hands to the caller's
 * stream in blocks.
 */
#include "analysis/report.h"

#include <kep/version.h>

#include <algorithm>
#include <cstdio>

#include "analysis/number_text.h"
#include "analysis/report_json.h"
#include "analysis/schema.h"
#include "readers/message_text.h"

namespace kep::analysis {
namespace {

using kep::readers::QuoteInput;
using Json = ReportJson;

// Text that is not valid UTF-8 (a file's name) is written with U+FFFD for each invalid sequence.
constexpr Json::error_handler_t kInvalidUtf8 = Json::error_handler_t::replace;

// The 3 is wording only: StressResult::hasScore decides whether this text appears, so the two must
// be kept in step.
constexpr const char* kNoScoreText = "none (fewer than 3 intervals stored)";
// Fifteen spaces, the width of a padded label such as "Stored series: ", so that continuation
// lines start under the values. Changing the label width means changing this too.
constexpr const char* kIndent = "               ";

// Rounds to the given decimals: 41.23456 with 3 gives "41.235". snprintf bounds the result to 63
// characters, cutting a longer number short instead of writing past the array.
std::string Fixed(double value, int decimals) {
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  return text;
}

// The text brings its own leading comma, so SettingsText can append it straight after the unit:
// index 2 gives ", column 2", and no choice of column gives nothing.
std::string ColumnText(const ColumnChoice& column) {
  switch (column.kind) {
    case ColumnChoice::Kind::kIndex:
      return ", column " + std::to_string(column.index);
    case ColumnChoice::Kind::kName:
      return ", column " + QuoteInput(column.name);
    // Listed instead of a default label, so that a compiler which checks enum switches can point
    // out a kind added later.
    case ColumnChoice::Kind::kOnly:
      break;
  }
  return "";
}

// A time into the recording as h:mm:ss, with milliseconds when there are any.
std::string ClockText(std::uint64_t ms) {
  char text[48];
  const unsigned long long seconds = ms / 1000;
  // Hours are not folded into days. For 3725040 ms, seconds is 3725 and the text is 1:02:05. The
  // hours of a 64-bit count of ms have at most 13 digits, so the array has room to spare.
  int length = std::snprintf(text, sizeof text, "%llu:%02llu:%02llu", seconds / 3600,
                             seconds / 60 % 60, seconds % 60);
  // `length` is where the first call put its terminator, so this write continues the text from
  // there. In the example the remainder of 40 is padded to ".040"; without the padding it would
  // read as 400 ms.
  if (ms % 1000 != 0) {
    std::snprintf(text + length, sizeof text - static_cast<std::size_t>(length), ".%03llu",
                  static_cast<unsigned long long>(ms % 1000));
  }
  return text;
}

std::string SettingsText(const Source& source, const Settings& settings, const Summary& summary) {
  std::string unit = source.seconds ? "s" : "ms";
  if (source.unitDetected) {
    unit += " (most values below 10)";
  }
  std::string text = "age " + std::to_string(settings.age) + ", " + summary.dbName + " (selector " +
                     std::to_string(settings.dbSelector) + "), window " +
                     std::to_string(settings.windowMs) + " ms, values in " + unit +
                     ColumnText(source.column);
  // A segment length of 0 means that no segments were asked for; the other functions here test it
  // the same way.
  if (settings.segmentMs > 0) {
    text += ", segments of " + SegmentLengthText(settings.segmentMs);
  }
  return text;
}

// "Outliers" says what removed them, and suggests measuring in segments when one analyzer has
// thrown away much of the recording (its series keeps the early beats while the heart rate moves).
std::string OutliersText(const Settings& settings, const Summary& summary) {
  std::string text = "Outliers:      " + std::to_string(summary.removed) +
                     " removed by the three-sigma passes over the stored series\n";
  // Compares in whole numbers, strictly above a quarter: of 100 accepted, 25 removed gives 100 >
  // 100 and no hint, 26 gives 104 > 100 and the hint. Nothing accepted and nothing removed gives
  // none either. With segments already in use the advice would be pointless.
  if (settings.segmentMs == 0 && summary.removed * 4 > summary.accepted) {
    text += std::string(kIndent) +
            "more than a quarter of the accepted intervals; one analyzer keeps the early beats, "
            "so measure in segments as the app does: --segment 5m\n";
  }
  return text;
}

std::string ScoreText(const Settings& settings, const Summary& summary) {
  const StressResult& result = summary.stress;
  // Without a score the numbers in the result are not printed at all; the three labels still
  // appear, so a reader finds the same lines in either case.
  if (!result.hasScore) {
    return std::string("RMSSD:         ") + kNoScoreText + "\n" + "Stress score:  " + kNoScoreText +
           "\n" + "Stress index:  none\n";
  }
  std::string text = "RMSSD:         " + Fixed(result.rmssd, 3) + " ms";
  if (result.RmssdRaised()) {
    text += " (below 1 ms, scored as 1 ms)";
  }
  text += "\nStress score:  " + Fixed(result.score, 4) + " (";
  // The score shown first is the clamped one; the raw value follows in the brackets so that the
  // reader can see how far outside the range it lay.
  if (result.ScoreClamped()) {
    text += "clamped from " + Fixed(result.rawScore, 4) + "; ";
  }
  text += "age " + std::to_string(settings.age) + ", " + summary.dbName + ")\n";
  text += "Stress index:  " + std::to_string(result.index) + " (1 low to 5 high)\n";
  return text;
}

// "label value unit" with the given decimals, or "label none unit": the unit says which value is
// none.
std::string Labelled(const char* label, const std::optional<double>& value, int decimals,
                     const char* unit = "") {
  return std::string(label) + " " + (value ? Fixed(*value, decimals) : "none") + unit;
}

// The separator depends on whether any text has been collected yet, so an empty first part would
// leave no stray comma. The parts passed here come from Labelled and always hold at least a space.
std::string Joined(std::initializer_list<std::string> parts) {
  std::string text;
  for (const std::string& part : parts) {
    text += (text.empty() ? "" : ", ") + part;
  }
  return text;
}

// The HRV block of the text report: five lines under one label.
std::string HrvText(const kep::hrv::Measures& m) {
  // The mean RR stands for the whole block: when it is absent, one line replaces all five and no
  // other measure is looked at.
  if (!m.meanRrMs) {
    return "HRV:           none (fewer than 3 accepted intervals)\n";
  }
  std::string text = "HRV:           ";
  text += Joined({Labelled("mean RR", m.meanRrMs, 1, " ms"), Labelled("SDNN", m.sdnnMs, 2, " ms"),
                  Labelled("RMSSD", m.rmssdMs, 2, " ms"), Labelled("SDSD", m.sdsdMs, 2, " ms"),
                  Labelled("pairs", m.pairs, 0)});
  text += std::string("\n") + kIndent;
  text += Joined({Labelled("pNN50", m.pnn50Pct, 2, " %"), Labelled("pNN20", m.pnn20Pct, 2, " %"),
                  Labelled("mean HR", m.meanHrBpm, 1, " bpm")});
  text += std::string("\n") + kIndent;
  text +=
      Joined({Labelled("SD1", m.sd1Ms, 2, " ms"), Labelled("SD2", m.sd2Ms, 2, " ms"),
              Labelled("SD1/SD2", m.sd1Sd2, 3), Labelled("triangular index", m.triangularIndex, 2),
              Labelled("Baevsky SI", m.baevskySi, 1)});
  text += std::string("\n") + kIndent;
  // LF power stands for the whole spectrum in the same way. The three lines already built are kept
  // and one line takes the place of the last two, so the block has four lines.
  if (!m.lfMs2) {
    return text + "spectrum none (under 120 s)\n";
  }
  // LF and HF appear twice, as power in ms^2 and in normalised units (nu); the unit is what tells
  // the two apart.
  text += Joined({Labelled("VLF", m.vlfMs2, 1, " ms^2"), Labelled("LF", m.lfMs2, 1, " ms^2"),
                  Labelled("HF", m.hfMs2, 1, " ms^2"), Labelled("LF/HF", m.lfHf, 3),
                  Labelled("LF", m.lfNu, 1, " nu"), Labelled("HF", m.hfNu, 1, " nu")});
  text += std::string("\n") + kIndent;
  text += Joined(
      {Labelled("LF peak", m.lfPeakHz, 4, " Hz"), Labelled("HF peak", m.hfPeakHz, 4, " Hz")});
  return text + "\n";
}

// The spacing follows the field widths in SegmentRow: 7 for the number, then a space and 12 for
// each time, and so on. A width changed in one place must be changed in the other, or the headings
// drift off their columns.
constexpr const char* kSegmentHeader =
    "segment        start          end   read accepted rejected removed stored  stored_ms    RMSSD"
    "   score index\n";

std::string SegmentRow(const Segment& segment) {
  const StressResult& result = segment.stress;
  char text[256];
  // The strings from ClockText are temporaries that live until this call ends, so their c_str()
  // pointers are good for its duration but must not be kept. The widths are minimums: a larger
  // number pushes the row to the right and is not cut to fit.
  std::snprintf(text, sizeof text, "%7llu %12s %12s %6zu %8zu %8zu %7zu %6zu %10llu",
                static_cast<unsigned long long>(segment.number), ClockText(segment.startMs).c_str(),
                ClockText(segment.endMs).c_str(), segment.read, segment.accepted, segment.rejected,
                segment.removed, result.storedCount,
                static_cast<unsigned long long>(result.storedTotalMs));
  // Copied out before the array is used again for the score columns.
  std::string row = text;
  if (result.hasScore) {
    std::snprintf(text, sizeof text, " %8.3f %7.4f %5d\n", result.rmssd, result.score,
                  result.index);
  } else {
    // The same widths, 8, 7 and 5, as in the branch above, so the dashes stay under their
    // headings.
    std::snprintf(text, sizeof text, " %8s %7s %5s\n", "-", "-", "-");
  }
  return row + text;
}

std::string SegmentTable(const Settings& settings, const Summary& summary) {
  std::string text = "Segments of " + SegmentLengthText(settings.segmentMs) +
                     ", each analysed from a fresh analyzer (- where fewer than 3 intervals "
                     "are stored):\n";
  text += kSegmentHeader;
  for (const Segment& segment : summary.segments) {
    text += SegmentRow(segment);
  }
  return text;
}

// A table cell: the value in a column of the given width, or "-".
std::string Cell(const std::optional<double>& value, int width, int decimals) {
  // The text starts with a space of its own, outside the width: 41.5 in width 7 with 2 decimals
  // gives 8 characters, "   41.50".
  char text[64];
  if (value) {
    std::snprintf(text, sizeof text, " %*.*f", width, decimals, *value);
  } else {
    std::snprintf(text, sizeof text, " %*s", width, "-");
  }
  return text;
}

// Each heading is as wide as its cell in SegmentHrvRow, counting the space that Cell puts in
// front: mean_rr takes 9 characters for a width of 8.
constexpr const char* kSegmentHrvHeader =
    "segment  mean_rr    sdnn   rmssd  pnn50     sd1     sd2      vlf       lf       hf   lf_hf\n";

std::string SegmentHrvRow(const Segment& segment) {
  const kep::hrv::Measures& m = segment.hrv;
  char number[32];
  std::snprintf(number, sizeof number, "%7llu", static_cast<unsigned long long>(segment.number));
  return number + Cell(m.meanRrMs, 8, 1) + Cell(m.sdnnMs, 7, 2) + Cell(m.rmssdMs, 7, 2) +
         Cell(m.pnn50Pct, 6, 2) + Cell(m.sd1Ms, 7, 2) + Cell(m.sd2Ms, 7, 2) + Cell(m.vlfMs2, 8, 1) +
         Cell(m.lfMs2, 8, 1) + Cell(m.hfMs2, 8, 1) + Cell(m.lfHf, 7, 3) + "\n";
}

// Opens with a blank line because it directly follows the rows of SegmentTable.
std::string SegmentHrvTable(const Summary& summary) {
  std::string text =
      "\nHRV per segment, of its accepted intervals (ms, %, ms^2; - where a measure does "
      "not exist):\n";
  text += kSegmentHrvHeader;
  for (const Segment& segment : summary.segments) {
    text += SegmentHrvRow(segment);
  }
  return text;
}

// The JSON type tells the cases apart: a number is an index, a string is a name, and null means
// that no column was chosen. A column named "2" therefore does not look like column 2.
Json ColumnJson(const ColumnChoice& column) {
  switch (column.kind) {
    case ColumnChoice::Kind::kIndex:
      return column.index;
    case ColumnChoice::Kind::kName:
      return column.name;
    case ColumnChoice::Kind::kOnly:
      break;
  }
  return nullptr;
}

// Keeps a key present with null where there is no score, so that a consumer does not take a
// leftover number for a result.
template <typename T>
Json IfScored(const StressResult& result, T value) {
  return result.hasScore ? Json(value) : Json(nullptr);
}

Json SegmentsJson(const Settings& settings, const Summary& summary) {
  // Made an array explicitly: a default-constructed value is null, and a run without segments
  // would then give null and not [].
  Json segments = Json::array();
  for (const Segment& segment : summary.segments) {
    segments.push_back(SegmentJson(segment, settings.hrv));
  }
  return segments;
}

// A whole number as such; otherwise the nearest double, from one division of two exact numbers.
Json FrequencyValue(const kep::readers::Frequency& frequency) {
  // Returned as an integer so that 360 is written as 360; a double would be written as 360.0.
  if (frequency.decimals == 0) {
    return frequency.mantissa;
  }
  return kep::readers::FrequencyHz(frequency);
}

// The format's own words, then what the options it takes made of it.
std::string RecordingText(const RecordingInput& recording, const ReportWords& words) {
  std::string text(kep::readers::Describe(recording.format).reportText);
  if (recording.start) {
    text += " from " + *recording.start;
  }
  if (!recording.crcMatched) {
    text += "; a CRC does not match (read as asked)";
  }
  // Formats that take no frequency option stop here. Their frequency, beat selection and end word
  // hold just the defaults of RecordingInput, and printing those would state things that were
  // never read.
  if (!kep::readers::Takes(recording.format, kep::readers::Option::kFs)) {
    return text;
  }
  text += " at " + recording.frequency.text + " Hz (" + FrequencyFromText(recording, words) + "), ";
  if (!recording.normalBeatsOnly) {
    text += "every beat-to-beat interval";
  } else {
    text += "normal-to-normal intervals only (" + std::to_string(recording.leftOut) +
            " others left out)";
  }
  if (!recording.endWordRead) {
    text += "; no end-of-file word: the file may be cut short";
  }
  return text;
}

Json RecordingJson(const RecordingInput& recording, const ReportWords& words) {
  // The double braces matter: a list of pairs led by a string becomes an object, whereas single
  // braces would give the array ["format", ...].
  Json input = {{"format", std::string(kep::readers::Describe(recording.format).name)}};
  if (kep::readers::Takes(recording.format, kep::readers::Option::kFs)) {
    input["frequency_hz"] = FrequencyValue(recording.frequency);
    input["frequency_from"] = FrequencyFromText(recording, words);
    input["beats"] = recording.normalBeatsOnly ? "normal" : "all";
    input["left_out"] = recording.leftOut;
    input["end_of_file_word"] = recording.endWordRead;
  }
  return input;
}

// "beats detected in lead MLII (signal 0) at 360 Hz of a WFDB signal record: 2271 beats in
// 1805.6 s of signal, 0.0 s unusable"
std::string DetectionText(const SignalDetection& detection) {
  // The numbers alone go through the fixed array. The lead's name, whose length comes from the
  // input, is joined as a std::string below and so cannot be cut off.
  char figures[160];
  std::snprintf(figures, sizeof figures, "%llu beats in %.1f s of signal, %.1f s unusable",
                static_cast<unsigned long long>(detection.beats), detection.signalSeconds,
                detection.unusableSeconds);
  const std::string where(kep::readers::Describe(detection.format).kind);
  return "beats detected in lead " + detection.lead + " (signal " +
         std::to_string(detection.leadIndex) + ") at " + RateText(detection.rateHz) + " Hz" +
         (detection.sampleTimes ? " (each sample at its time stamp)" : "") + " of " + where + ": " +
         figures;
}

// Goes under the same "input" key as RecordingJson. There "beats" names the selection; here the
// count is called "beats_detected", so the two are not confused.
Json DetectionJson(const SignalDetection& detection) {
  return {{"format", kep::readers::Describe(detection.format).name},
          {"lead", detection.lead},
          {"lead_index", detection.leadIndex},
          {"rate_hz", detection.rateHz},
          {"beats_detected", detection.beats},
          {"signal_s", detection.signalSeconds},
          {"unusable_s", detection.unusableSeconds}};
}

}  // namespace

// Writes the first two columns of a trace row, with no comma after them; the caller adds it. For
// an annotation `endMs` is ignored.
void AppendTracePosition(std::string& out, const Reading& reading, std::uint64_t endMs) {
  const bool line = reading.at.kind == kep::readers::Location::Kind::kLine;
  out += std::to_string(line ? reading.at.line : reading.at.annotation);
  out += ',';
  // An annotation carries its own time; a line's value ends when the analysis says it does.
  if (line) {
    AppendSeconds(out, endMs);
  } else {
    AppendSeconds(out, reading.at.timeMs);
  }
}

// Ends with a newline, so that rows can be appended directly.
std::string CsvHeaderOf(const std::vector<Field>& fields, const Shape& shape) {
  std::string header;
  for (const std::string& name : ColumnNames(fields, shape)) {
    header += (header.empty() ? "" : ",") + name;
  }
  return header + "\n";
}

// Used by both the text and the JSON report, so the two name the origin in the same words. `words`
// supplies the front end's own name for the option.
std::string FrequencyFromText(const RecordingInput& recording, const ReportWords& words) {
  switch (recording.frequencyFrom) {
    case RecordingInput::FrequencySource::kOption:
      return words.fsOption;
    case RecordingInput::FrequencySource::kHeader:
      return recording.headerPath;
    case RecordingInput::FrequencySource::kFileResolution:
      break;
  }
  return "the file's time resolution";
}

// Uses the largest unit that divides the length exactly: 7200000 gives "2 h", 5400000 gives "90
// min", 90000 gives "90 s" and 1500 gives "1.5 s". The callers in this file ask only for lengths
// above 0; a 0 would come out as "0 h".
std::string SegmentLengthText(std::uint64_t ms) {
  if (ms % 3600000 == 0) {
    return std::to_string(ms / 3600000) + " h";
  }
  if (ms % 60000 == 0) {
    return std::to_string(ms / 60000) + " min";
  }
  std::string text = std::to_string(ms / 1000);
  if (ms % 1000 != 0) {
    // Adding 1000 keeps the leading zeros: for 1050 ms the remainder 50 becomes "1050", then
    // "050".
    std::string fraction = std::to_string(1000 + ms % 1000).substr(1);  // three digits
    // Drops the trailing zeros, so "050" becomes "05" and the result is "1.05 s". The remainder is
    // not 0 here, so there is always a digit to stop at.
    fraction.erase(fraction.find_last_not_of('0') + 1);
    text += "." + fraction;
  }
  return text + " s";
}

namespace {

// The enumerator's numeric value is the index and is not checked, so `counts` must have an entry
// for every kind passed in, in the order of the enum.
const kep::artefacts::KindCount& CountOf(const Summary::Artefacts& artefacts,
                                         kep::artefacts::Kind kind) {
  return artefacts.counts[static_cast<std::size_t>(kind)];
}

// "Corrected:     2276 intervals; 34 ectopic (34 corrected), 0 missed, ..."
std::string ArtefactsText(const Summary& summary) {
  // No line at all when the correction did not run, which differs from a line of zeros after a
  // correction that found nothing.
  if (!summary.artefacts) {
    return "";
  }
  std::string text =
      "Corrected:     " + std::to_string(summary.artefacts->intervals) + " intervals; ";
  // Empty for the first kind and ", " from then on, so the list needs no trimming at the end.
  const char* separator = "";
  for (const kep::artefacts::Kind kind : kReportedKinds) {
    const kep::artefacts::KindCount& count = CountOf(*summary.artefacts, kind);
    text += separator + std::to_string(count.found) + " " + kep::artefacts::KindName(kind);
    if (count.found > 0) {
      text += " (" + std::to_string(count.corrected) + " corrected)";
    }
    separator = ", ";
  }
  text += "\n";
  if (summary.artefacts->irregularMs > 0) {
    text +=
        "Irregular:     " + Fixed(static_cast<double>(summary.artefacts->irregularMs) / 1000, 1) +
        " s of the values read in irregular rhythm (atrial fibrillation), left as read;\n" +
        kIndent + "the stress score over irregular rhythm is not meaningful\n";
  }
  return text;
}

// Without the correction, where the values look like artefacts often enough to change the result:
// the share flagged and the option that mends them; the result below stays that of the values.
std::string ScreenText(const Summary& summary, const ReportWords& words) {
  // The optional is tested first, as a run may have no screen result to ask.
  if (!summary.screen || !summary.screen->CorrectionAdvised()) {
    return "";
  }
  // Share() is a fraction and is scaled to per cent here: 0.034 is shown as 3.4.
  return "Artefacts:     " + Fixed(100 * summary.screen->Share(), 1) +
         " % of the values read look ectopic, missed, extra, long or short;\n" + kIndent +
         "the results below are of the values as read: " + words.correctOption +
         " mends them first\n";
}

}  // namespace

std::string TextReport(const Source& source, const Settings& settings, const Summary& summary,
                       const std::optional<RecordingInput>& recording, const ReportWords& words) {
  std::string text;
  // Segment tables come first and the whole recording last; the heading added here separates them,
  // as the lines that follow come from one analyzer over everything.
  if (settings.segmentMs > 0) {
    text += SegmentTable(settings, summary) + (settings.hrv ? SegmentHrvTable(summary) : "") +
            "\nWhole recording, one analyzer:\n";
  }
  text += "Source:        " + kep::readers::ShowName(source.name) + "\n";
  // At most one "Input" line is written. A list or table has neither a RecordingInput nor a
  // detection, and so gets none.
  if (recording) {
    text += "Input:         " + RecordingText(*recording, words) + "\n";
  } else if (source.detection) {
    text += "Input:         " + DetectionText(*source.detection) + "\n";
  }
  text += "Settings:      " + SettingsText(source, settings, summary) + "\n";
  text += "Intervals:     " + std::to_string(summary.read) + " read, " +
          std::to_string(summary.accepted) + " accepted, " + std::to_string(summary.rejected) +
          " rejected as implausible\n";
  // This block and the next are empty strings when they do not apply, so they are appended without
  // a test.
  text += ArtefactsText(summary);
  text += ScreenText(summary, words);
  text += OutliersText(settings, summary);
  text += "Stored series: " + std::to_string(summary.stress.storedCount) + " intervals, " +
          std::to_string(summary.stress.storedTotalMs) + " ms\n";
  return text + ScoreText(settings, summary) +
         (settings.hrv ? HrvText(summary.hrv) : "HRV:           not formed (--no-hrv)\n");
}

Json ReportHeadJson(const Source& source, const Settings& settings, const Summary& summary,
                    const std::optional<RecordingInput>& recording, const ReportWords& words) {
  Json report;
  report["source"] = source.name;
  report["version"] = KEP_STRESS_VERSION_STRING;
  if (recording) {
    report["input"] = RecordingJson(*recording, words);
  } else if (source.detection) {
    report["input"] = DetectionJson(*source.detection);
  } else if (source.rounded) {
    // Values handed over in memory have no file format to name, so the input says "values" and how
    // many of them were rounded.
    report["input"] = {{"format", "values"}, {"rounded", *source.rounded}};
  }
  report["settings"] = {{"age", settings.age},
                        {"db", summary.dbName},
                        {"db_selector", settings.dbSelector},
                        {"window_ms", settings.windowMs},
                        {"unit", source.seconds ? "s" : "ms"},
                        {"unit_detected", source.unitDetected},
                        {"column", ColumnJson(source.column)}};
  // The key is left out, not set to 0 or null, when there are no segments; JsonReport treats
  // "segments" the same way.
  if (settings.segmentMs > 0) {
    report["settings"]["segment_ms"] = settings.segmentMs;
  }
  return report;
}

// Adds to an object that already holds other keys and leaves those in place. The score keys are
// always written, with null where there is no score.
void AddTallyJson(Json& object, const Tally& tally, bool withHrv) {
  const StressResult& result = tally.stress;
  object["intervals"] = {{"read", tally.read},
                         {"accepted", tally.accepted},
                         {"rejected", tally.rejected},
                         {"removed_as_outliers", tally.removed}};
  object["stored"] = {{"count", result.storedCount},
                      {"total_ms", result.storedTotalMs},
                      {"rmssd_ms", IfScored(result, result.rmssd)}};
  object["score"] = IfScored(result, result.score);
  object["raw_score"] = IfScored(result, result.rawScore);
  object["index"] = IfScored(result, result.index);
  // Null means that the measures were not asked for. When they were, "hrv" is an object, in which
  // null marks a single measure that does not exist for these intervals.
  if (!withHrv) {
    object["hrv"] = nullptr;
    return;
  }
  Json hrv = Json::object();
  for (const kep::hrv::NamedMeasure& measure : kep::hrv::NamedMeasures(tally.hrv)) {
    if (!measure.value) {
      hrv[measure.name] = nullptr;
    } else if (measure.count) {
      // Measures are held as doubles; a count is converted so that 120 is written as 120 and not
      // as 120.0.
      hrv[measure.name] = static_cast<std::uint64_t>(*measure.value);
    } else {
      hrv[measure.name] = *measure.value;
    }
  }
  object["hrv"] = std::move(hrv);
}

void AddScreenJson(Json& object, const Summary& summary) {
  if (summary.screen) {
    const ScreenResult& screen = *summary.screen;
    // With no values read there is nothing to take a share of, so the share is null and not 0,
    // which would read as a clean recording.
    object["artefact_share"] = screen.valuesRead > 0 ? Json(screen.Share()) : Json(nullptr);
    object["correct_advised"] = summary.screen->CorrectionAdvised();
  }
}

Json ArtefactsJson(const Summary::Artefacts& artefacts) {
  Json object;
  object["intervals"] = artefacts.intervals;
  for (const kep::artefacts::Kind kind : kReportedKinds) {
    const kep::artefacts::KindCount& count = CountOf(artefacts, kind);
    object[kep::artefacts::KindName(kind)] = {{"found", count.found},
                                              {"corrected", count.corrected}};
  }
  object["irregular_ms"] = artefacts.irregularMs;
  // Depends on the irregular rhythm alone: it can be true although too few intervals were stored
  // for a score.
  object["score_meaningful"] = artefacts.irregularMs == 0;
  return object;
}

Json SegmentJson(const Segment& segment, bool withHrv) {
  Json object = {
      {"segment", segment.number}, {"start_ms", segment.startMs}, {"end_ms", segment.endMs}};
  // The segment is passed as its Tally part; the keys set above are its own.
  AddTallyJson(object, segment, withHrv);
  return object;
}

std::string JsonReport(const Source& source, const Settings& settings, const Summary& summary,
                       const std::optional<RecordingInput>& recording, const ReportWords& words) {
  Json report = ReportHeadJson(source, settings, summary, recording, words);
  AddTallyJson(report, summary, settings.hrv);
  if (summary.artefacts) {
    report["artefacts"] = ArtefactsJson(*summary.artefacts);
  }
  AddScreenJson(report, summary);
  if (settings.segmentMs > 0) {
    report["segments"] = SegmentsJson(settings, summary);
  }
  return JsonLine(report);
}

std::string JsonText(const std::string& text) {
  // The cast is needed where char is signed: a byte such as 0xC3 would then be negative, compare
  // below 0x80 and pass for ASCII.
  const bool ascii = std::all_of(text.begin(), text.end(),
                                 [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  // ASCII is already valid UTF-8, so the round trip below could not change it.
  if (ascii) {
    return text;
  }
  // Through the report's own writer, so that both replace exactly the same bytes.
  return Json::parse(Json(text).dump(-1, ' ', false, kInvalidUtf8)).get<std::string>();
}

// The CSV header is the buffer's first content, so a trace without rows still gets its header
// line. The stream is borrowed and never closed here; it must stay open until the writer is
// destroyed.
TraceWriter::TraceWriter(std::FILE* out, bool withSegment, kep::readers::Location::Kind positions,
                         bool withArtefacts)
    : m_out(out),
      m_withSegment(withSegment),
      m_withArtefacts(withArtefacts),
      m_buffer(CsvHeaderOf(
          TraceFields(),
          {withSegment, withArtefacts, positions == kep::readers::Location::Kind::kAnnotation})) {
  // Row checks the size after appending, so the buffer can pass the block size by one row; the
  // extra 256 bytes make room for a usual one without growing the string.
  m_buffer.reserve(kTraceBlockBytes + 256);
}

// Writes what is left in the buffer. A destructor cannot return the result, so a caller that wants
// to know calls Flush first; the buffer is then empty and nothing is written twice.
TraceWriter::~TraceWriter() {
  (void)Flush();
}

// The order of the appends is the order of the columns and must match the header built from
// TraceFields. `artefactColumns` arrives ready made, without a leading comma.
void TraceWriter::Row(const Reading& reading, const ValueOutcome& outcome,
                      std::string_view artefactColumns) {
  const StressResult& after = outcome.after;
  AppendTracePosition(m_buffer, reading, outcome.endMs);
  m_buffer += ',';
  m_buffer += reading.ms;
  m_buffer += outcome.accepted ? ",accepted," : ",rejected,";
  m_buffer += std::to_string(outcome.removed);
  m_buffer += ',';
  m_buffer += std::to_string(after.storedCount);
  m_buffer += ',';
  m_buffer += std::to_string(after.storedTotalMs);
  m_buffer += ',';
  if (after.hasScore) {
    AppendReal(m_buffer, after.rmssd);
    m_buffer += ',';
    AppendReal(m_buffer, after.score);
    m_buffer += ',';
    m_buffer += std::to_string(after.index);
  } else {
    // With the comma already written, these two leave three empty fields for RMSSD, score and
    // index, so the row keeps its number of columns.
    m_buffer += ",,";
  }
  if (m_withSegment) {
    m_buffer += ',';
    m_buffer += std::to_string(outcome.segment);
  }
  if (m_withArtefacts) {
    m_buffer += ',';
    m_buffer += artefactColumns;
  }
  m_buffer += '\n';
  // Tested after the newline, so a block handed over always ends with a complete row.
  if (m_buffer.size() >= kTraceBlockBytes) {
    (void)Flush();
  }
}

// The buffer is cleared even if the write fell short, so that block is not tried again. An empty
// buffer counts as written, 0 bytes of 0. True means that the stream took the bytes; stdio may
// still hold them in its own buffer.
bool TraceWriter::Flush() {
  const bool written = std::fwrite(m_buffer.data(), 1, m_buffer.size(), m_out) == m_buffer.size();
  m_buffer.clear();
  return written;
}

}  // namespace kep::analysis

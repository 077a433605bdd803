#include "report.h"

#include <charconv>
#include <nlohmann/json.hpp>

namespace kep_cli {
namespace {

using kep_readers::Quote;

constexpr std::size_t kTraceBlockBytes = 1 << 16;
constexpr const char* kTraceHeader =
    "line,value_ms,status,removed,stored_count,stored_total_ms,rmssd_ms,score,index\n";
constexpr const char* kNoScoreText = "none (fewer than 3 intervals stored)";

std::string Fixed(double value, int decimals) {
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  return text;
}

// Shortest text that reads back as the same double.
void AppendExact(std::string& out, double value) {
  char text[32];
  const auto result = std::to_chars(text, text + sizeof text, value);
  out.append(text, result.ptr);
}

std::string ColumnText(const ColumnChoice& column) {
  switch (column.kind) {
    case ColumnChoice::Kind::kIndex:
      return ", column " + std::to_string(column.index);
    case ColumnChoice::Kind::kName:
      return ", column " + Quote(column.name);
    case ColumnChoice::Kind::kOnly:
      break;
  }
  return "";
}

std::string SettingsText(const Source& source, const Settings& settings, const Summary& summary) {
  std::string unit = source.seconds ? "s" : "ms";
  if (source.unitDetected) {
    unit += " (every value below 10)";
  }
  return "age " + std::to_string(settings.age) + ", " + summary.dbName + " (selector " +
         std::to_string(settings.dbSelector) + "), window " + std::to_string(settings.windowMs) +
         " ms, values in " + unit + ColumnText(source.column);
}

nlohmann::ordered_json ColumnJson(const ColumnChoice& column) {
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

template <typename T>
nlohmann::ordered_json IfScored(const Figures& figures, T value) {
  return figures.hasScore ? nlohmann::ordered_json(value) : nlohmann::ordered_json(nullptr);
}

}  // namespace

std::string TextReport(const Source& source, const Settings& settings, const Summary& summary) {
  const Figures& figures = summary.figures;
  std::string text;
  text += "Source:        " + source.name + "\n";
  text += "Settings:      " + SettingsText(source, settings, summary) + "\n";
  text += "Intervals:     " + std::to_string(summary.read) + " read, " +
          std::to_string(summary.accepted) + " accepted, " + std::to_string(summary.rejected) +
          " rejected as implausible\n";
  text += "Outliers:      " + std::to_string(summary.removed) + " removed\n";
  text += "Stored series: " + std::to_string(figures.storedCount) + " intervals, " +
          std::to_string(figures.storedTotalMs) + " ms\n";
  if (!figures.hasScore) {
    text += std::string("RMSSD:         ") + kNoScoreText + "\n";
    text += std::string("Stress score:  ") + kNoScoreText + "\n";
    text += "Stress index:  none\n";
    return text;
  }
  text += "RMSSD:         " + Fixed(figures.rmssd, 3) + " ms\n";
  text += "Stress score:  " + Fixed(figures.score, 4) + " (age " + std::to_string(settings.age) +
          ", " + summary.dbName + ")\n";
  text += "Stress index:  " + std::to_string(figures.index) + " (1 low to 5 high)\n";
  return text;
}

std::string JsonReport(const Source& source, const Settings& settings, const Summary& summary) {
  const Figures& figures = summary.figures;
  nlohmann::ordered_json report;
  report["source"] = source.name;
  report["settings"] = {{"age", settings.age},
                        {"db", summary.dbName},
                        {"db_selector", settings.dbSelector},
                        {"window_ms", settings.windowMs},
                        {"unit", source.seconds ? "s" : "ms"},
                        {"unit_detected", source.unitDetected},
                        {"column", ColumnJson(source.column)}};
  report["intervals"] = {{"read", summary.read},
                         {"accepted", summary.accepted},
                         {"rejected", summary.rejected},
                         {"removed_as_outliers", summary.removed}};
  report["stored"] = {{"count", figures.storedCount}, {"total_ms", figures.storedTotalMs}};
  report["rmssd_ms"] = IfScored(figures, figures.rmssd);
  report["score"] = IfScored(figures, figures.score);
  report["raw_score"] = IfScored(figures, figures.rawScore);
  report["index"] = IfScored(figures, figures.index);
  // File names need not be valid UTF-8; replace what is not instead of failing.
  return report.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

TraceWriter::TraceWriter(std::FILE* out) : m_out(out), m_buffer(kTraceHeader) {
  m_buffer.reserve(kTraceBlockBytes + 256);
}

TraceWriter::~TraceWriter() {
  (void)Flush();
}

void TraceWriter::Row(const Reading& reading, const Beat& beat) {
  const Figures& after = beat.after;
  m_buffer += std::to_string(reading.line);
  m_buffer += ',';
  m_buffer += reading.ms;
  m_buffer += beat.accepted ? ",accepted," : ",rejected,";
  m_buffer += std::to_string(beat.removed);
  m_buffer += ',';
  m_buffer += std::to_string(after.storedCount);
  m_buffer += ',';
  m_buffer += std::to_string(after.storedTotalMs);
  m_buffer += ',';
  if (after.hasScore) {
    AppendExact(m_buffer, after.rmssd);
    m_buffer += ',';
    AppendExact(m_buffer, after.score);
    m_buffer += ',';
    m_buffer += std::to_string(after.index);
  } else {
    m_buffer += ",,";
  }
  m_buffer += '\n';
  if (m_buffer.size() >= kTraceBlockBytes) {
    (void)Flush();
  }
}

bool TraceWriter::Flush() {
  const bool written = std::fwrite(m_buffer.data(), 1, m_buffer.size(), m_out) == m_buffer.size();
  m_buffer.clear();
  return written;
}

}  // namespace kep_cli

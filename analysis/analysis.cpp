#include "analysis.h"

#include <limits>
#include <memory>

#include "stress_analyzer.h"

namespace kep_cli {
namespace {

Figures Score(CKEPStressAnalyzer& analyzer, const Settings& settings) {
  Figures figures;
  figures.storedCount = analyzer.m_rris.size();
  figures.storedTotalMs = analyzer.GetSumOfRRIs();
  figures.rmssd = analyzer.CalcRMSSD();
  figures.score = analyzer.CalcStressScore(settings.age, settings.dbSelector);
  figures.rawScore = analyzer.m_rawScore;
  figures.hasScore = analyzer.m_scoreValid;
  figures.index = analyzer.GetStressIndex();
  return figures;
}

// A value without a 32-bit form (negative or too large) is rejected here, as the engine would
// reject it, instead of being wrapped into some plausible interval.
Beat Feed(CKEPStressAnalyzer& analyzer, const Reading& reading) {
  Beat beat;
  if (!reading.rri) {
    return beat;
  }
  const std::size_t before = analyzer.m_rris.size();
  beat.accepted = analyzer.AddRRI(*reading.rri) != CKEPStressAnalyzer::kRejected;
  if (beat.accepted) {
    beat.removed = before + 1 - analyzer.m_rris.size();
  }
  return beat;
}

std::string DatabaseName(CKEPStressAnalyzer& analyzer, int selector) {
  const std::unique_ptr<CStressDB> db(analyzer.GetStressDB(selector));
  return db->m_name;
}

}  // namespace

Summary Analyze(const std::vector<Reading>& readings, const Settings& settings,
                const BeatObserver& observer) {
  auto analyzer = std::make_unique<CKEPStressAnalyzer>();
  analyzer->Initialize(settings.windowMs);
  Summary summary;
  for (const Reading& reading : readings) {
    Beat beat = Feed(*analyzer, reading);
    ++summary.read;
    ++(beat.accepted ? summary.accepted : summary.rejected);
    summary.removed += beat.removed;
    if (observer) {
      beat.after = Score(*analyzer, settings);
      beat.stored = &analyzer->m_rris;
      observer(reading, beat);
    }
  }
  summary.figures = Score(*analyzer, settings);
  summary.dbName = DatabaseName(*analyzer, settings.dbSelector);
  return summary;
}

std::vector<Reading> DemonstrationReadings() {
  // The set is taken from the engine itself: fed with a window no total reaches, nothing is
  // filtered, so the stored series is the set in order.
  auto analyzer = std::make_unique<CKEPStressAnalyzer>(std::numeric_limits<int>::max());
  (void)analyzer->AddDummyData(0);
  std::vector<Reading> readings;
  readings.reserve(analyzer->m_rris.size());
  for (std::size_t i = 0; i < analyzer->m_rris.size(); ++i) {
    const unsigned rri = analyzer->m_rris[i];
    readings.push_back(Reading{i + 1, std::to_string(rri), rri});
  }
  return readings;
}

}  // namespace kep_cli

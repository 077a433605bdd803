/*
 * Counts flagged values while holding a bounded number: Add collects them and counts a block once
 * enough values follow it, and Finish counts whatever is still held. Left-out time ends a stretch
 * early, so no value is judged with context from across the gap.
 */
#include "analysis/artefact_screen.h"

#include <iterator>

#include "analysis/correction.h"
#include "artefacts/artefacts.h"

namespace kep::analysis {

void ArtefactScreen::Add(const readers::Reading& reading) {
  if (reading.leftOutMs > 0 && !m_values.empty()) {
    Count(0);
    m_values.clear();
    m_counted = 0;
  }
  m_values.push_back(ReadValueMs(reading));
  ++m_result.valuesRead;
  if (m_values.size() >= m_counted + kBlock + kMargin) {
    Count(kMargin);
    // Keep the values still to count and, before them, their context.
    m_values.erase(m_values.begin(), std::prev(m_values.end(), 2 * kMargin));
    // Of the 256 values kept, the first 128 are already counted.
    m_counted = kMargin;
  }
}

void ArtefactScreen::Count(std::size_t keep) {
  const std::vector<artefacts::Finding> findings = artefacts::Classify(m_values);
  for (std::size_t i = m_counted; i + keep < findings.size(); ++i) {
    const artefacts::Kind kind = findings[i].kind;
    m_result.flagged += kind != artefacts::Kind::kNormal && kind != artefacts::Kind::kUnusable;
  }
}

ScreenResult ArtefactScreen::Finish() {
  if (!m_values.empty()) {
    Count(0);
  }
  m_values.clear();
  m_counted = 0;
  return m_result;
}

}  // namespace kep::analysis

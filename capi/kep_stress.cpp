// The C interface: each handle owns one CKEPStressAnalyzer, and every function forwards to it.
// The analyzer's series grows inside AddRRI, where a failed allocation would end the process; the
// add functions therefore make room beforehand, where a failure can still be reported.

#include "kep/kep_stress.h"

#include <kep/version.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "engine/front_end.h"
#include "engine/stress_analyzer.h"

static_assert(sizeof(int) == sizeof(int32_t), "the analyzer's int results pass as int32_t");
static_assert(sizeof(unsigned) == sizeof(uint32_t), "the series is copied as uint32_t");
static_assert(CKEPStressAnalyzer::kRejected == KEP_REJECTED, "same rejection result");
static_assert(CKEPStressAnalyzer::kNoValidScore == KEP_NO_VALID_SCORE, "same index sentinel");
static_assert(CKEPStressAnalyzer::kScoreOutOfRange == KEP_SCORE_OUT_OF_RANGE, "same index");
static_assert(CKEPStressAnalyzer::kDefaultWindowMs == KEP_DEFAULT_WINDOW_MS, "same window");
static_assert(CKEPStressAnalyzer::kNoRMSSD == KEP_NO_RMSSD, "same RMSSD sentinel");
static_assert(CKEPStressAnalyzer::kNoScore == KEP_NO_SCORE, "same score sentinel");

struct kep_analyzer {
  explicit kep_analyzer(int32_t windowMs) noexcept : analyzer(windowMs) {}
  CKEPStressAnalyzer analyzer;
};

namespace {

// The analyzer's reading operations are not const-qualified, but change nothing.
CKEPStressAnalyzer& Reader(const kep_analyzer* handle) {
  return const_cast<kep_analyzer*>(handle)->analyzer;
}

}  // namespace

extern "C" {

kep_analyzer* kep_analyzer_create(int32_t window_ms) {
  return new (std::nothrow) kep_analyzer(window_ms);
}

void kep_analyzer_destroy(kep_analyzer* analyzer) {
  delete analyzer;
}

void kep_analyzer_initialize(kep_analyzer* analyzer, int32_t window_ms) {
  if (analyzer != nullptr) {
    analyzer->analyzer.Initialize(window_ms);
  }
}

int32_t kep_analyzer_add_rri(kep_analyzer* analyzer, uint32_t rri_ms) {
  if (analyzer == nullptr) {
    return KEP_REJECTED;
  }
  CKEPStressAnalyzer& a = analyzer->analyzer;
  // A rejected interval needs no room.
  if (a.IsValideRRI(rri_ms) && !kep::engine::ReserveFor(a, 1)) {
    return KEP_OUT_OF_MEMORY;
  }
  return a.AddRRI(rri_ms);
}

int32_t kep_analyzer_add_rris(kep_analyzer* analyzer, const uint32_t* rris, size_t n,
                              int32_t* totals_or_null) {
  if (analyzer == nullptr) {
    if (totals_or_null != nullptr) {
      std::fill(totals_or_null, totals_or_null + n, KEP_REJECTED);
    }
    return KEP_REJECTED;
  }
  CKEPStressAnalyzer& a = analyzer->analyzer;
  if (n == 0) {
    return a.GetSumOfRRIs();
  }
  if (rris == nullptr) {
    return KEP_REJECTED;
  }
  // Room for every interval of the batch, before any is read: rejected ones only over-reserve.
  if (!kep::engine::ReserveFor(a, n)) {
    return KEP_OUT_OF_MEMORY;
  }
  int32_t result = KEP_REJECTED;
  for (size_t i = 0; i < n; ++i) {
    result = a.AddRRI(rris[i]);
    if (totals_or_null != nullptr) {
      totals_or_null[i] = result;
    }
  }
  return result;
}

double kep_analyzer_rmssd(const kep_analyzer* analyzer) {
  return analyzer == nullptr ? KEP_NO_RMSSD : Reader(analyzer).CalcRMSSD();
}

double kep_analyzer_score(kep_analyzer* analyzer, int32_t age, int32_t db) {
  return analyzer == nullptr ? KEP_NO_SCORE : analyzer->analyzer.CalcStressScore(age, db);
}

int32_t kep_analyzer_index(const kep_analyzer* analyzer) {
  return analyzer == nullptr ? KEP_NO_VALID_SCORE : Reader(analyzer).GetStressIndex();
}

int32_t kep_analyzer_add_demo_data(kep_analyzer* analyzer, int32_t set) {
  if (analyzer == nullptr) {
    return KEP_REJECTED;
  }
  CKEPStressAnalyzer& a = analyzer->analyzer;
  if (!kep::engine::ReserveFor(a, kep::engine::kDemonstrationSet.size())) {
    return KEP_OUT_OF_MEMORY;
  }
  return a.AddDummyData(set);
}

size_t kep_analyzer_count(const kep_analyzer* analyzer) {
  return analyzer == nullptr ? 0 : analyzer->analyzer.m_rris.size();
}

uint64_t kep_analyzer_total_ms(const kep_analyzer* analyzer) {
  if (analyzer == nullptr) {
    return 0;
  }
  return kep::engine::StoredTotalMs(analyzer->analyzer);
}

size_t kep_analyzer_copy_series(const kep_analyzer* analyzer, uint32_t* out, size_t capacity) {
  if (analyzer == nullptr) {
    return 0;
  }
  const std::vector<unsigned>& series = analyzer->analyzer.m_rris;
  const size_t copied = out == nullptr ? 0 : std::min(series.size(), capacity);
  if (copied > 0) {
    std::memcpy(out, series.data(), copied * sizeof(uint32_t));
  }
  return series.size();
}

const char* kep_version(void) {
  return KEP_STRESS_VERSION_STRING;
}

}  // extern "C"

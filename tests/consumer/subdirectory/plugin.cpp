// The consumer's shared library: one exported function over the engine.
#include <kep/stress_analyzer.h>

extern "C" __attribute__((visibility("default"))) double consumer_plugin_score(int age) {
  CKEPStressAnalyzer analyzer;
  (void)analyzer.AddDummyData(0);
  return analyzer.CalcStressScore(age, 0);
}

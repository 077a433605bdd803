// The score through the consumer's library must be the engine's own, bit for bit.
#include <cstdio>
#include <cstring>

#include "engine/stress_analyzer.h"

extern "C" double consumer_plugin_score(int age);

int main() {
  CKEPStressAnalyzer analyzer;
  (void)analyzer.AddDummyData(0);
  const double direct = analyzer.CalcStressScore(35, 0);
  const double viaPlugin = consumer_plugin_score(35);
  std::printf("score %.17g through the library, %.17g directly\n", viaPlugin, direct);
  return std::memcmp(&direct, &viaPlugin, sizeof direct) == 0 && direct > -2.1 && direct < -2.0 ? 0
                                                                                                : 1;
}

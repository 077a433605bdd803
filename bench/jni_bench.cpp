// Cost of one addRRInterval call through the JNI library's exported entry point, looked up with
// dlsym as the JVM does. The environment and class arguments are null: the bridge reads neither.
//
//   library: $KEP_BENCH_JNI_LIBRARY or the one built with the benchmarks

#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <jni.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using InitializeFn = void (*)(JNIEnv*, jclass, jint);
using AddRRIntervalFn = jint (*)(JNIEnv*, jclass, jint);

struct Bridge {
  InitializeFn initialize = nullptr;
  AddRRIntervalFn addRRInterval = nullptr;
};

// The library stays loaded until the process exits, as in a JVM.
const Bridge& LoadedBridge() {
  static const Bridge bridge = [] {
    const char* path = std::getenv("KEP_BENCH_JNI_LIBRARY");
    void* library = dlopen(path != nullptr ? path : KEP_BENCH_JNI_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    Bridge found;
    if (library != nullptr) {
      constexpr const char* kPrefix = "Java_com_tov_kep_jiv_android_stressanalyzer_StressAnalyzer_";
      const std::string prefix = kPrefix;
      found.initialize = reinterpret_cast<InitializeFn>(
          dlsym(library, (prefix + "initializeStressAnalyzer").c_str()));
      found.addRRInterval =
          reinterpret_cast<AddRRIntervalFn>(dlsym(library, (prefix + "addRRInterval").c_str()));
    }
    return found;
  }();
  return bridge;
}

// A resting rhythm around 800 ms with an occasional premature beat, as in the engine benchmark.
std::vector<jint> RestingBeats(std::size_t count) {
  std::vector<jint> beats;
  uint32_t state = 12345;
  for (std::size_t i = 0; i < count; ++i) {
    state = state * 1664525u + 1013904223u;
    const auto jitter = static_cast<jint>((state >> 16) % 61);
    beats.push_back((state >> 8) % 97 == 0 ? 480 : 770 + jitter);
  }
  return beats;
}

// Each thread starts a new measurement every kBeatsPerMeasurement of its calls, so the series
// stays short and the outlier pass runs on most beats (default window). The reset is timed with
// the calls; it costs a fraction of one call spread over a thousand.
void BM_JniAddRRInterval(benchmark::State& state) {
  const Bridge& bridge = LoadedBridge();
  if (bridge.initialize == nullptr || bridge.addRRInterval == nullptr) {
    state.SkipWithError("JNI library or its entry points not found: set KEP_BENCH_JNI_LIBRARY");
    return;
  }
  constexpr std::size_t kBeatsPerMeasurement = 1000;
  constexpr jint kDefaultWindowMs = 30000;
  const std::vector<jint> beats = RestingBeats(kBeatsPerMeasurement);
  std::size_t next = 0;
  for (auto _ : state) {
    if (next == 0) {
      bridge.initialize(nullptr, nullptr, kDefaultWindowMs);
    }
    benchmark::DoNotOptimize(bridge.addRRInterval(nullptr, nullptr, beats[next]));
    next = (next + 1) % kBeatsPerMeasurement;
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
BENCHMARK(BM_JniAddRRInterval);
// Eight threads calling at once, as sensor callbacks and the UI thread may: the calls queue on the
// bridge's lock. items_per_second is the throughput of all threads together.
BENCHMARK(BM_JniAddRRInterval)->Threads(8)->UseRealTime();

}  // namespace

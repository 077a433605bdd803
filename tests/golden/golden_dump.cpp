// Prints the analyzer's results for long series as exact hexadecimal doubles, one line per
// interval, the HRV measures and spectrum of each, the live monitor's figures every few values, and
// the engine's logarithm over a million arguments, so that two builds (compilers, architectures)
// can be compared with diff.
//
//   golden_dump [RECORDING...]
//
// Each recording holds one integer interval (ms) per line; a value that does not fit an unsigned
// 32-bit interval is passed on as a signed caller would. Built-in synthetic series are always
// dumped first, so the comparison means something without recordings.

#include <climits>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "engine/double_bits.h"
#include "engine/natural_log.h"
#include "engine/stress_analyzer.h"
#include "hrv/hrv.h"
#include "monitor/monitor.h"

namespace {

const std::vector<int> kSyntheticWindows = {30000, 0, -1, 60000, INT_MAX};
const std::vector<int> kRecordingWindows = {30000, 0};
constexpr int kScoreEvery = 25;  // intervals between score lines
constexpr int kAges[] = {35, 72, 15};

// Deterministic series generator (64-bit linear congruential), identical on every platform.
class Lcg {
 public:
  explicit Lcg(uint64_t seed) : m_state(seed) {}
  unsigned Below(unsigned bound) {
    m_state = m_state * 6364136223846793005ULL + 1442695040888963407ULL;
    return static_cast<unsigned>((m_state >> 33) % bound);
  }

 private:
  uint64_t m_state;
};

// Heart-like beats drifting around 800 ms, with ectopic beats, artefacts and out-of-range values.
std::vector<unsigned> WanderingBeats(std::size_t count, uint64_t seed) {
  Lcg lcg(seed);
  std::vector<unsigned> out;
  int level = 800;
  for (std::size_t i = 0; i < count; ++i) {
    level += static_cast<int>(lcg.Below(41)) - 20;
    level = level < 500 ? 500 : (level > 1300 ? 1300 : level);
    const unsigned roll = lcg.Below(1000);
    if (roll < 8) {
      out.push_back(static_cast<unsigned>(level / 2));  // early beat
    } else if (roll < 12) {
      out.push_back(static_cast<unsigned>(level * 2));  // missed beat
    } else if (roll < 14) {
      out.push_back(lcg.Below(4000));  // artefact, often rejected
    } else {
      out.push_back(static_cast<unsigned>(level) + lcg.Below(31) - 15);
    }
  }
  return out;
}

std::vector<unsigned> WidestSwings(std::size_t count) {
  std::vector<unsigned> out;
  for (std::size_t i = 0; i < count; ++i) {
    out.push_back(i % 2 == 0 ? 350u : 1550u);
  }
  return out;
}

bool ReadRecording(const char* path, std::vector<unsigned>& out) {
  std::ifstream in(path);
  long long value = 0;
  while (in >> value) {
    out.push_back(static_cast<unsigned>(value));
  }
  return in.eof();
}

void DumpScores(CKEPStressAnalyzer& analyzer) {
  std::printf("s %a", analyzer.CalcRMSSD());
  for (int selector = 0; selector <= 1; ++selector) {
    for (int age : kAges) {
      const double score = analyzer.CalcStressScore(age, selector);
      std::printf(" %a %a %d", score, analyzer.m_rawScore, analyzer.GetStressIndex());
    }
  }
  std::printf("\n");
}

void Dump(const std::string& label, const std::vector<unsigned>& rris,
          const std::vector<int>& windows) {
  for (int window : windows) {
    std::printf("# %s, window %d\n", label.c_str(), window);
    CKEPStressAnalyzer analyzer(window);
    int count = 0;
    for (unsigned rri : rris) {
      const int total = analyzer.AddRRI(rri);
      std::printf("%u %d %zu %a %a\n", rri, total, analyzer.m_rris.size(), analyzer.m_mean,
                  analyzer.m_std);
      if (++count % kScoreEvery == 0) {
        DumpScores(analyzer);
      }
    }
    DumpScores(analyzer);
  }
}

// The HRV measures and the spectrum of the values in 350..1550 ms, each at the time all values
// up to it took, as the tool forms them.
void DumpHrv(const std::string& label, const std::vector<unsigned>& values) {
  std::printf("# %s, HRV\n", label.c_str());
  kep::hrv::IntervalSeries accepted;
  std::uint64_t elapsedMs = 0;
  for (unsigned value : values) {
    elapsedMs += value;
    if (value >= CKEPStressAnalyzer::kMinRRI && value <= CKEPStressAnalyzer::kMaxRRI) {
      accepted.Append(value, elapsedMs);
    }
  }
  const kep::hrv::Analysis analysis = kep::hrv::Analyze(accepted);
  for (const kep::hrv::NamedMeasure& measure : kep::hrv::NamedMeasures(analysis.measures)) {
    if (measure.value) {
      std::printf("%s %a\n", measure.name, *measure.value);
    } else {
      std::printf("%s null\n", measure.name);
    }
  }
  if (analysis.spectrum) {
    for (double psd : analysis.spectrum->psdMs2PerHz) {
      std::printf("%a\n", psd);
    }
  }
}

// The live monitor's figures every kMonitorEvery values: the default window, the biofeedback
// window and a day-long one, spectrum on.
constexpr std::size_t kMonitorEvery = 50;
const kep::monitor::Settings kMonitorSettings[] = {{kep::monitor::kDefaultWindowMs, 35, 0, true},
                                                   {64'000, 72, 1, true},
                                                   {kep::monitor::kMaxWindowMs, 15, 0, true}};

void DumpMonitor(const std::string& label, const std::vector<unsigned>& values) {
  for (const kep::monitor::Settings& settings : kMonitorSettings) {
    std::printf("# %s, monitor, window %lld\n", label.c_str(),
                static_cast<long long>(settings.windowMs));
    kep::monitor::Monitor monitor(settings);
    for (std::size_t i = 0; i < values.size(); ++i) {
      // As the recording is read: a value that does not fit an int is negative.
      (void)monitor.AddValue(static_cast<int>(values[i]));
      if ((i + 1) % kMonitorEvery != 0 && i + 1 != values.size()) {
        continue;
      }
      std::printf("m");
      for (const kep::monitor::NamedFigure& figure :
           kep::monitor::NamedFigures(monitor.Current())) {
        if (figure.value) {
          std::printf(" %a", *figure.value);
        } else {
          std::printf(" null");
        }
      }
      std::printf("\n");
    }
  }
}

// The engine's logarithm of the score's arguments 1000 / RMSSD (RMSSD from 1 to 1200 ms) and of
// bit patterns over every positive double, as one line per kLogBatch results: the first argument
// and a 64-bit FNV-1a hash of the results' bits.
constexpr std::uint64_t kLogArguments = 1'000'000;
constexpr std::uint64_t kLogBatch = 10'000;

double LogArgument(std::uint64_t i, Lcg& lcg) {
  if (i % 2 == 0) {
    return 1000.0 / (1.0 + 1199.0 * static_cast<double>(i) / kLogArguments);
  }
  const std::uint64_t high = lcg.Below(0x7ff00000u);
  return kep::engine::DoubleOf((high << 32) | lcg.Below(0xffffffffu));
}

void DumpNaturalLog() {
  std::printf("# natural log\n");
  Lcg lcg(32);
  std::uint64_t hash = 0xcbf29ce484222325u;
  double first = 0;
  for (std::uint64_t i = 0; i < kLogArguments; ++i) {
    const double x = LogArgument(i, lcg);
    if (i % kLogBatch == 0) {
      first = x;
    }
    const std::uint64_t bits = kep::engine::BitsOf(kep::engine::NaturalLog(x));
    for (int byte = 0; byte < 8; ++byte) {
      hash = (hash ^ ((bits >> (8 * byte)) & 0xffu)) * 0x100000001b3u;
    }
    if ((i + 1) % kLogBatch == 0) {
      std::printf("ln %a %016llx\n", first, static_cast<unsigned long long>(hash));
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  Dump("wandering beats", WanderingBeats(12000, 1), kSyntheticWindows);
  Dump("wandering beats, second seed", WanderingBeats(3000, 2), kSyntheticWindows);
  Dump("widest swings", WidestSwings(4001), kSyntheticWindows);
  DumpHrv("wandering beats", WanderingBeats(12000, 1));
  DumpMonitor("wandering beats", WanderingBeats(12000, 1));
  DumpNaturalLog();
  for (int i = 1; i < argc; ++i) {
    std::vector<unsigned> rris;
    if (!ReadRecording(argv[i], rris)) {
      std::fprintf(stderr, "golden_dump: cannot read %s\n", argv[i]);
      return 1;
    }
    Dump(argv[i], rris, kRecordingWindows);
    DumpHrv(argv[i], rris);
    DumpMonitor(argv[i], rris);
  }
  return std::fflush(stdout) == 0 ? 0 : 1;
}

// The live stream natively over frames given as hex lines, for the tests that hold another front
// end (the page's WebAssembly, Java, Python) to it: one JSON line per frame with what became final
// (the last line for the end of the stream), figures written exactly (shortest round trip).
//
//   stream_replay FRAMES_FILE WINDOW_MS

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "stream/ecg_stream.h"

namespace {

std::vector<std::uint8_t> Bytes(const std::string& hex) {
  std::vector<std::uint8_t> bytes;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
    bytes.push_back(static_cast<std::uint8_t>(std::stoul(hex.substr(i, 2), nullptr, 16)));
  }
  return bytes;
}

void Print(const kep::stream::StreamUpdate& update) {
  std::printf("{\"ok\": %s, \"beats\": [", update.refused ? "false" : "true");
  const char* comma = "";
  for (const auto& beat : update.events.beats) {
    std::printf("%s[%lld, %lld]", comma, static_cast<long long>(beat.sample),
                static_cast<long long>(beat.timeNs));
    comma = ", ";
  }
  std::printf("], \"intervals\": [");
  comma = "";
  for (std::size_t i = 0; i < update.events.intervals.size(); ++i) {
    const auto& interval = update.events.intervals[i];
    std::printf("%s{\"ms\": %lld, \"leftOutMs\": %llu, \"accepted\": %s, \"figures\": {", comma,
                static_cast<long long>(interval.ms),
                static_cast<unsigned long long>(interval.leftOutMs),
                update.accepted[i] ? "true" : "false");
    const char* inner = "";
    for (const auto& figure : kep::monitor::NamedFigures(update.figures[i])) {
      if (figure.value) {
        std::printf("%s\"%s\": %.17g", inner, figure.name, *figure.value);
      } else {
        std::printf("%s\"%s\": null", inner, figure.name);
      }
      inner = ", ";
    }
    std::printf("}}");
    comma = ", ";
  }
  std::printf("], \"breaks\": [");
  comma = "";
  for (const auto& broken : update.events.breaks) {
    std::printf("%s[\"%s\", %lld]", comma, kep::stream::BreakName(broken.kind),
                static_cast<long long>(broken.sample));
    comma = ", ";
  }
  std::printf("]}\n");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: stream_replay FRAMES_FILE WINDOW_MS\n");
    return 2;
  }
  std::ifstream frames(argv[1]);
  kep::stream::StreamSettings settings;
  settings.monitor.windowMs = std::atoll(argv[2]);
  kep::stream::EcgStream stream(settings);
  kep::stream::StreamUpdate update;
  for (std::string line; std::getline(frames, line);) {
    const std::vector<std::uint8_t> frame = Bytes(line);
    stream.AddFrame(frame.data(), frame.size(), update);
    Print(update);
  }
  stream.Finish(update);
  Print(update);
  return 0;
}

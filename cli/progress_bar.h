#pragma once

#include <chrono>
#include <cstddef>
#include <cstdio>
#include <string>

namespace kep::cli {

// How often the bar is redrawn while no input finishes.
constexpr std::chrono::milliseconds kProgressPeriod{250};

// The one line of a run's progress: "[#####     ] 12/60 NAME  0:12 elapsed, 0:48 left". Inputs
// done of the total, the input started last (its name's end, if long), and the time left as the
// inputs done so far took it; "?" before the first is done.
[[nodiscard]] std::string ProgressLine(std::size_t done, std::size_t total,
                                       const std::string& current, double elapsedSeconds);

// The bar on standard error, redrawn in place; off unless standard error is a terminal or it is
// forced on. Not locked: its caller serialises the calls.
class ProgressBar {
 public:
  explicit ProgressBar(std::FILE* err) : m_err(err) {}

  void Start(std::size_t total, bool forced);
  [[nodiscard]] bool On() const { return m_on; }
  void Started(const std::string& name) { m_current = name; }
  void Done() { ++m_done; }
  // Redraws now, or only when the last drawing is a period old.
  void Draw(bool now);
  // Takes the bar off its line, so that a message can take it; the next Draw puts it back.
  void Clear();
  // The last drawing stays, on a line of its own.
  void Finish();

 private:
  using Clock = std::chrono::steady_clock;

  std::FILE* m_err;
  bool m_on = false;
  bool m_shown = false;
  std::size_t m_total = 0;
  std::size_t m_done = 0;
  std::string m_current;
  Clock::time_point m_start;
  Clock::time_point m_drawn;
};

}  // namespace kep::cli

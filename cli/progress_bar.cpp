/*
 * Turns counts of finished inputs and a steady clock into one terminal line, rewritten in place by
 * a carriage return and an erase to the line's end. Start sets the total and the clock that each
 * estimate uses, so it comes before the first Draw. Whether a line is on the terminal is
 * remembered between calls, which lets Clear and Draw alternate around messages.
 */
#include "cli/progress_bar.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>

#include "readers/message_text.h"

namespace kep::cli {
namespace {

constexpr std::size_t kBarWidth = 20;
constexpr std::size_t kLongestName = 40;
constexpr const char* kEraseToEnd = "\033[K";

std::string Duration(double seconds) {
  // Rounded before it is split, so 59.6 s gives 1:00 and not 0:60; 3725 s gives 1:02:05.
  const long long whole = std::llround(std::max(0.0, seconds));
  const long long hours = whole / 3600;
  const long long minutes = whole / 60 % 60;
  char text[32];
  if (hours > 0) {
    std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", hours, minutes, whole % 60);
  } else {
    std::snprintf(text, sizeof text, "%lld:%02lld", minutes, whole % 60);
  }
  return text;
}

}  // namespace

std::string ProgressLine(std::size_t done, std::size_t total, const std::string& current,
                         double elapsedSeconds) {
  // Needs done <= total, as the unsigned subtractions below would wrap. 12 of 60 fills 12 * 20 /
  // 60 = 4 cells.
  const std::size_t filled = total == 0 ? kBarWidth : done * kBarWidth / total;
  std::string name = kep::readers::ShowName(current);
  if (name.size() > kLongestName) {
    name = "..." + name.substr(name.size() - (kLongestName - 3));
  }
  const std::string left = done == 0 ? "?"
                                     : Duration(elapsedSeconds / static_cast<double>(done) *
                                                static_cast<double>(total - done));
  return "[" + std::string(filled, '#') + std::string(kBarWidth - filled, ' ') + "] " +
         std::to_string(done) + "/" + std::to_string(total) + " " + name + "  " +
         Duration(elapsedSeconds) + " elapsed, " + left + " left";
}

void ProgressBar::Start(std::size_t total, bool forced) {
  m_on = forced || ::isatty(::fileno(m_err)) == 1;
  m_total = total;
  m_done = 0;
  m_start = Clock::now();
}

void ProgressBar::Draw(bool now) {
  const Clock::time_point time = Clock::now();
  // After Clear m_shown is false, so the next Draw restores the bar without waiting out the
  // period.
  if (!m_on || (!now && m_shown && time - m_drawn < kProgressPeriod)) {
    return;
  }
  m_drawn = time;
  m_shown = true;
  const double elapsed = std::chrono::duration<double>(time - m_start).count();
  std::fprintf(m_err, "\r%s%s", ProgressLine(m_done, m_total, m_current, elapsed).c_str(),
               kEraseToEnd);
  std::fflush(m_err);
}

void ProgressBar::Clear() {
  if (m_shown) {
    std::fprintf(m_err, "\r%s", kEraseToEnd);
    m_shown = false;
  }
}

void ProgressBar::Finish() {
  if (!m_on) {
    return;
  }
  Draw(true);
  std::fputc('\n', m_err);
  // The cursor is now below the bar, so a later Clear writes nothing.
  m_shown = false;
}

}  // namespace kep::cli

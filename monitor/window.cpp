/*
 * Keeps a ring of intervals with running sums that change by one interval and at most one
 * neighbouring pair per push or pop, so reading them needs no pass over the window.
 */
#include "monitor/window.h"

namespace kep::monitor {
namespace {

// Signed 64 bits keep a falling pair from wrapping: 800 to 750 gives -50, squared 2500.
std::uint64_t SquaredDifference(std::uint32_t from, std::uint32_t to) {
  const std::int64_t d = static_cast<std::int64_t>(to) - static_cast<std::int64_t>(from);
  return static_cast<std::uint64_t>(d * d);
}

}  // namespace

Window::Window(std::uint64_t capacity) : m_entries(capacity) {}

// With capacity 5 and front 3, i = 4 gives slot 7, which wraps to entry 2.
const Entry& Window::At(std::size_t i) const {
  const std::size_t slot = m_front + i;
  return m_entries[slot < m_entries.size() ? slot : slot - m_entries.size()];
}

// Needs a free slot: in a full ring the slot wraps onto the front entry.
void Window::PushBack(const Entry& entry) {
  if (m_size > 0) {
    const Entry& last = Back();
    m_engineSquares += SquaredDifference(last.intervalMs, entry.intervalMs);
    if (FormsDifference(last, entry)) {
      m_moments.AddDifference(last.intervalMs, entry.intervalMs);
    }
  }
  m_moments.AddInterval(entry.intervalMs);
  const std::size_t slot = m_front + m_size;
  m_entries[slot < m_entries.size() ? slot : slot - m_entries.size()] = entry;
  ++m_size;
}

// Needs a non-empty window.
void Window::PopFront() {
  const Entry& first = Front();
  if (m_size > 1) {
    const Entry& second = At(1);
    m_engineSquares -= SquaredDifference(first.intervalMs, second.intervalMs);
    if (FormsDifference(first, second)) {
      m_moments.RemoveDifference(first.intervalMs, second.intervalMs);
    }
  }
  m_moments.RemoveInterval(first.intervalMs);
  m_front = m_front + 1 < m_entries.size() ? m_front + 1 : 0;
  --m_size;
}

void Window::Clear() {
  m_front = 0;
  m_size = 0;
  m_moments = hrv::MomentSums();
  m_engineSquares = 0;
}

}  // namespace kep::monitor

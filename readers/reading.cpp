/*
 * Steps through stored readings in order, and sets a reading's text and engine value together.
 */
#include "readers/reading.h"

#include <utility>

namespace kep::readers {

bool ReadingList::Next(Reading& reading) {
  if (m_next == m_readings.size()) {
    return false;
  }
  reading = m_readings[m_next++];
  return true;
}

void SetMilliseconds(Reading& reading, MillisecondsText ms) {
  // Converted first, since the move below gives `ms` away.
  reading.rri = ToInterval(ms);
  reading.ms = std::move(ms);
}

}  // namespace kep::readers

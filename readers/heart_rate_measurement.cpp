/*
 * Decodes the bytes of one heart-rate notification into its fields, or into a record of what is
 * wrong with them. A bounds-checked cursor takes the flags byte first, because its bits decide the
 * width and presence of the fields after it. The cursor's first failure sticks, so the decoder
 * reads several fields in a row and checks once. RR intervals stay in raw units until IntervalMs
 * converts them, and a problem becomes text in DescribePacketProblem.
 */
#include "readers/heart_rate_measurement.h"

namespace kep::readers {
namespace {

constexpr unsigned kHeartRateUint16 = 0x01;
constexpr unsigned kContactDetected = 0x02;
constexpr unsigned kContactSupported = 0x04;
constexpr unsigned kEnergyExpendedPresent = 0x08;
constexpr unsigned kIntervalsPresent = 0x10;
constexpr int kUnitsPerSecond = 1024;
constexpr int kMsPerSecond = 1000;

// Reads unsigned little-endian fields in order; the first field that does not fit is the problem.
class FieldReader {
 public:
  FieldReader(const std::uint8_t* data, std::size_t size) : m_data(data), m_size(size) {}

  [[nodiscard]] std::size_t Remaining() const { return m_size - m_position; }
  [[nodiscard]] const std::optional<PacketProblem>& Problem() const { return m_problem; }

  // Returns 0 when the byte is missing, which is also a legal value, so callers must consult
  // Problem() before trusting results.
  unsigned Uint8(const char* field) {
    if (!Require(1, field)) {
      return 0;
    }
    return m_data[m_position++];
  }

  unsigned Uint16(const char* field) {
    if (!Require(2, field)) {
      return 0;
    }
    const unsigned value =
        m_data[m_position] | (static_cast<unsigned>(m_data[m_position + 1]) << 8);
    m_position += 2;
    return value;
  }

 private:
  // Keeps the first problem: later reads fail without replacing it or moving m_position. As
  // m_position advances only after a successful check, it stays within m_size and Remaining()
  // cannot wrap.
  bool Require(std::size_t needed, const char* field) {
    if (m_problem) {
      return false;
    }
    if (Remaining() < needed) {
      m_problem = PacketProblem{PacketProblem::Kind::kTooShort, field, needed, m_position, m_size};
      return false;
    }
    return true;
  }

  const std::uint8_t* m_data;
  std::size_t m_size;
  std::size_t m_position = 0;
  std::optional<PacketProblem> m_problem;
};

// The support bit is tested first, so 0x02 alone gives kNotSupported, 0x04 kNotDetected and 0x06
// kDetected.
SensorContact ContactOf(unsigned flags) {
  if ((flags & kContactSupported) == 0) {
    return SensorContact::kNotSupported;
  }
  return (flags & kContactDetected) != 0 ? SensorContact::kDetected : SensorContact::kNotDetected;
}

std::string ByteCount(std::size_t count) {
  return count == 1 ? "1 byte" : std::to_string(count) + " bytes";
}

}  // namespace

DecodedPacket DecodeHeartRateMeasurement(const std::uint8_t* data, std::size_t size) {
  FieldReader reader(data, size);
  HeartRateMeasurement measurement;
  // For an empty value this yields 0 and the heart rate read below fails too, but the reported
  // field remains "flags".
  const unsigned flags = reader.Uint8("flags");
  measurement.heartRate =
      static_cast<int>((flags & kHeartRateUint16) != 0 ? reader.Uint16("heart rate (uint16)")
                                                       : reader.Uint8("heart rate (uint8)"));
  if ((flags & kEnergyExpendedPresent) != 0) {
    measurement.energyExpended = static_cast<int>(reader.Uint16("energy expended"));
  }
  if (reader.Problem()) {
    return {std::nullopt, reader.Problem()};
  }
  measurement.contact = ContactOf(flags);
  if ((flags & kIntervalsPresent) != 0) {
    // The flag announces at least one interval; every remaining byte belongs to one.
    if (reader.Remaining() == 0) {
      return {std::nullopt, PacketProblem{PacketProblem::Kind::kNoIntervals, "", 0, size, size}};
    }
    if (reader.Remaining() % 2 != 0) {
      // The unpaired byte is the last one, hence offset size - 1: with flags 0x10, a uint8 rate
      // and three more bytes, that is 4 of 5.
      return {std::nullopt,
              PacketProblem{PacketProblem::Kind::kHalfInterval, "RR interval", 2, size - 1, size}};
    }
    while (reader.Remaining() > 0) {
      measurement.rawIntervals.push_back(static_cast<std::uint16_t>(reader.Uint16("RR interval")));
    }
  }
  return {std::move(measurement), std::nullopt};
}

// Adding half the divisor before dividing rounds halves up: raw 64 is 62.5 ms, and (64000 + 512) /
// 1024 gives 63.
int IntervalMs(std::uint16_t raw) {
  // Exact integer rounding: at most 65535 * 1000 + 512, well inside an int.
  return (static_cast<int>(raw) * kMsPerSecond + kUnitsPerSecond / 2) / kUnitsPerSecond;
}

std::string DescribePacketProblem(const PacketProblem& problem) {
  switch (problem.kind) {
    case PacketProblem::Kind::kNoIntervals:
      return "heart rate measurement announces RR intervals but has none";
    case PacketProblem::Kind::kHalfInterval:
      return "heart rate measurement ends inside an RR interval: 1 of its 2 bytes is missing";
    case PacketProblem::Kind::kTooShort:
      break;
  }
  return std::string("heart rate measurement too short: ") + problem.field + " missing (it needs " +
         ByteCount(problem.needed) + " at offset " + std::to_string(problem.offset) +
         "; the value has " + ByteCount(problem.size) + ")";
}

}  // namespace kep::readers

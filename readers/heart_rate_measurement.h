#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kep::readers {

// One value of the Bluetooth Heart Rate Measurement characteristic, as a heart-rate sensor sends
// it in a notification: a flags byte, the heart rate (uint8 or uint16), the energy expended
// (uint16, kJ) when the flags say so, and every RR interval (uint16 each, in 1/1024 s) when the
// flags say so, all little-endian. Reserved flag bits are ignored. The Java class
// HeartRateMeasurement decodes by the same rules.
enum class SensorContact { kNotSupported, kNotDetected, kDetected };

struct HeartRateMeasurement {
  int heartRate = 0;  // beats per minute
  SensorContact contact = SensorContact::kNotSupported;
  std::optional<int> energyExpended;        // kJ since the sensor's last reset
  std::vector<std::uint16_t> rawIntervals;  // in 1/1024 s, in the order sent
};

// Why a value could not be decoded, as data.
struct PacketProblem {
  enum class Kind {
    kTooShort,      // `field` needs `needed` bytes at `offset`; the value has `size`
    kNoIntervals,   // the flags announce RR intervals and none follow
    kHalfInterval,  // the bytes after the fields end inside an RR interval
  };
  Kind kind = Kind::kTooShort;
  const char* field = "";
  std::size_t needed = 0;
  std::size_t offset = 0;
  std::size_t size = 0;
};

struct DecodedPacket {
  std::optional<HeartRateMeasurement> measurement;  // empty when there is a problem
  std::optional<PacketProblem> problem;
};

[[nodiscard]] DecodedPacket DecodeHeartRateMeasurement(const std::uint8_t* data, std::size_t size);

// An interval in 1/1024 s as whole ms, to the nearest, halves up: 1024 units are 1000 ms.
[[nodiscard]] int IntervalMs(std::uint16_t raw);

// The problem in the words the Java class uses in its exception's message.
[[nodiscard]] std::string DescribePacketProblem(const PacketProblem& problem);

}  // namespace kep::readers

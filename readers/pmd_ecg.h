#pragma once

// The raw ECG of a chest strap's measurement service (PMD): the service and its characteristics,
// the control-point commands that start and stop the ECG, and the decoding of one notification of
// the data characteristic (a frame). The page, the Java class and Python take these from here.
//
// A data frame: byte 0 the measurement type in its low 6 bits (0 = ECG), bytes 1..8 a u64
// little-endian time stamp in ns since 2000-01-01T00:00:00Z of the frame's last sample, byte 9 the
// frame type (bit 7 set: delta-compressed); for frame type 0 the samples follow, 3-byte signed
// little-endian values in microvolts.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kep::readers {

// The service and its two characteristics, as Web Bluetooth and Android name them (lower case).
inline constexpr const char* kPmdServiceUuid = "fb005c80-02e7-f387-1cad-8acd2d8df0c8";
inline constexpr const char* kPmdControlPointUuid = "fb005c81-02e7-f387-1cad-8acd2d8df0c8";
inline constexpr const char* kPmdDataUuid = "fb005c82-02e7-f387-1cad-8acd2d8df0c8";

// Written to the control point: request a measurement start of type 0 (ECG) with the setting
// "sample rate" (0) of one uint16 value 130 and the setting "resolution" (1) of one value 14 bits.
// The strap answers with a status on the control point and then notifies frames on the data
// characteristic.
inline constexpr std::array<std::uint8_t, 10> kPmdStartEcg = {0x02, 0x00, 0x00, 0x01, 0x82,
                                                              0x00, 0x01, 0x01, 0x0E, 0x00};
// Stops the ECG measurement.
inline constexpr std::array<std::uint8_t, 2> kPmdStopEcg = {0x03, 0x00};
// The rate the start command asks for; the strap's real rate differs a little (about 130.16 Hz).
inline constexpr int kPmdNominalEcgRateHz = 130;

inline constexpr std::uint8_t kPmdEcgMeasurement = 0;
inline constexpr std::size_t kPmdHeaderBytes = 10;
inline constexpr std::size_t kPmdEcgSampleBytes = 3;
// The time stamps' epoch, 2000-01-01T00:00:00Z, in ns since 1970-01-01T00:00:00Z.
inline constexpr std::uint64_t kPmdEpochUnixNs = 946'684'800ULL * 1'000'000'000ULL;

struct PmdEcgFrame {
  std::uint64_t timeStampNs = 0;        // of the last sample, since kPmdEpochUnixNs
  std::vector<std::int32_t> samplesUv;  // in the order sent, each in -2^23 .. 2^23 - 1
};

// Why a frame was refused, as data: `offset` is the byte the refusal concerns.
struct PmdFrameProblem {
  enum class Kind {
    kTooShort,          // the 10-byte header does not fit: the frame has `size` bytes
    kNotEcg,            // the measurement type (`value`) is not ECG
    kCompressed,        // frame type `value` has bit 7 set: delta-compressed samples
    kUnknownFrameType,  // an uncompressed frame type (`value`) other than 0
    kNoSamples,         // a frame of type 0 with nothing after its header
    kPartialSample,     // the last sample, at `offset`, has only size - offset of its 3 bytes
  };
  Kind kind = Kind::kTooShort;
  std::size_t offset = 0;
  std::size_t size = 0;
  unsigned value = 0;
};

struct DecodedPmdFrame {
  std::optional<PmdEcgFrame> frame;  // empty when there is a problem
  std::optional<PmdFrameProblem> problem;
};

[[nodiscard]] DecodedPmdFrame DecodePmdEcgFrame(const std::uint8_t* data, std::size_t size);

// The problem in words, with its byte offset: the message of the Java class's exception, of
// Python's ValueError and of the page.
[[nodiscard]] std::string DescribePmdFrameProblem(const PmdFrameProblem& problem);

}  // namespace kep::readers

/*
 * Turns the bytes of one notification into a list of samples or a problem record, and puts such a
 * record into words. The decoder checks length, measurement type, frame type and payload in that
 * order; the first check that fails decides the problem, so a result holds exactly one of the two.
 * No state is kept between calls.
 */
#include "readers/pmd_ecg.h"

namespace kep::readers {
namespace {

constexpr unsigned kMeasurementTypeMask = 0x3F;  // the two high bits are not the type
constexpr unsigned kCompressedBit = 0x80;
constexpr std::size_t kTypeOffset = 0;
constexpr std::size_t kTimeStampOffset = 1;
constexpr std::size_t kFrameTypeOffset = 9;
constexpr unsigned kRawSamplesFrameType = 0;

std::uint64_t Uint64Le(const std::uint8_t* bytes) {
  std::uint64_t value = 0;
  // Starts at the last byte, the most significant: 01 02 and six zero bytes give 0x0201.
  for (int i = 7; i >= 0; --i) {
    value = (value << 8) | bytes[i];
  }
  return value;
}

// A 24-bit two's complement value: the third byte's top bit is the sign.
std::int32_t Int24Le(const std::uint8_t* bytes) {
  const std::int32_t unsignedValue = bytes[0] | (bytes[1] << 8) | (bytes[2] << 16);
  // FF FF FF is 0xFFFFFF, and less 0x1000000 that is -1; 00 00 80 gives the lowest value,
  // -8388608.
  return (unsignedValue & 0x800000) != 0 ? unsignedValue - 0x1000000 : unsignedValue;
}

PmdFrameProblem Problem(PmdFrameProblem::Kind kind, std::size_t offset, std::size_t size,
                        unsigned value = 0) {
  return PmdFrameProblem{kind, offset, size, value};
}

std::string ByteCount(std::size_t count) {
  return count == 1 ? "1 byte" : std::to_string(count) + " bytes";
}

std::string Hex(unsigned value) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  return std::string("0x") + kDigits[(value >> 4) & 0xF] + kDigits[value & 0xF];
}

}  // namespace

DecodedPmdFrame DecodePmdEcgFrame(const std::uint8_t* data, std::size_t size) {
  using Kind = PmdFrameProblem::Kind;
  // Has to come first, since bytes 0 and 9 are read below with no further check of the size.
  if (size < kPmdHeaderBytes) {
    return {std::nullopt, Problem(Kind::kTooShort, size, size)};
  }
  const unsigned measurement = data[kTypeOffset] & kMeasurementTypeMask;
  if (measurement != kPmdEcgMeasurement) {
    return {std::nullopt, Problem(Kind::kNotEcg, kTypeOffset, size, measurement)};
  }
  const unsigned frameType = data[kFrameTypeOffset];
  // Tested before the comparison with 0, which a compressed type such as 0x81 would also fail, to
  // be reported as unknown.
  if ((frameType & kCompressedBit) != 0) {
    return {std::nullopt, Problem(Kind::kCompressed, kFrameTypeOffset, size, frameType)};
  }
  if (frameType != kRawSamplesFrameType) {
    return {std::nullopt, Problem(Kind::kUnknownFrameType, kFrameTypeOffset, size, frameType)};
  }
  const std::size_t payload = size - kPmdHeaderBytes;
  if (payload == 0) {
    return {std::nullopt, Problem(Kind::kNoSamples, kPmdHeaderBytes, size)};
  }
  if (payload % kPmdEcgSampleBytes != 0) {
    // With size 15 the payload is 5 and 5 % 3 is 2, so the offset is 13, where the cut sample
    // starts. The whole sample before it is not returned.
    return {std::nullopt, Problem(Kind::kPartialSample, size - payload % kPmdEcgSampleBytes, size)};
  }
  PmdEcgFrame frame;
  frame.timeStampNs = Uint64Le(data + kTimeStampOffset);
  frame.samplesUv.reserve(payload / kPmdEcgSampleBytes);
  // The payload is a multiple of 3 here, so the last step lands exactly on size and no sample is
  // read past the end.
  for (std::size_t at = kPmdHeaderBytes; at < size; at += kPmdEcgSampleBytes) {
    frame.samplesUv.push_back(Int24Le(data + at));
  }
  return {std::move(frame), std::nullopt};
}

std::string DescribePmdFrameProblem(const PmdFrameProblem& problem) {
  using Kind = PmdFrameProblem::Kind;
  switch (problem.kind) {
    case Kind::kTooShort:
      return "ECG frame too short: its header needs " + ByteCount(kPmdHeaderBytes) +
             " and the frame has " + ByteCount(problem.size);
    case Kind::kNotEcg:
      return "not an ECG frame: measurement type " + std::to_string(problem.value) +
             " at byte 0 (ECG is 0)";
    case Kind::kCompressed:
      return "delta-compressed ECG frame (frame type " + Hex(problem.value) +
             " at byte 9) is not decoded: only frame type 0, raw samples, is";
    case Kind::kUnknownFrameType:
      return "unknown ECG frame type " + Hex(problem.value) +
             " at byte 9: only frame type 0, raw samples, is decoded";
    case Kind::kNoSamples:
      return "ECG frame without samples: nothing after its header at byte 10";
    case Kind::kPartialSample:
      // Worded after the switch, so that every path returns a text.
      break;
  }
  return "ECG frame ends inside a sample: the one at byte " + std::to_string(problem.offset) +
         " has " + ByteCount(problem.size - problem.offset) + " of its 3";
}

}  // namespace kep::readers

#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "readers/byte_source.h"

namespace kep::readers {

enum class Format {
  kText,  // a list of intervals or a delimited table
  kWfdb,  // a WFDB annotation file
  kHrm,   // a Polar HRM file
};

// How many leading bytes RecogniseFormat looks at.
constexpr std::size_t kFormatProbeBytes = 512;

// A name ending in `.hrm` (any case), or text opening with `[Params]`, is a Polar HRM file; bytes
// that no text holds (control bytes other than tab, line and page breaks) mark a WFDB annotation
// file, whose 16-bit words always have them; anything else is text. A DOS end-of-file mark (0x1A)
// that ends a file shorter than kFormatProbeBytes is text's.
[[nodiscard]] Format RecogniseFormat(std::string_view name, std::string_view firstBytes);

// Byte-order marks of UTF-16 text.
inline constexpr std::string_view kUtf16LittleEndianMark = "\xFF\xFE";
inline constexpr std::string_view kUtf16BigEndianMark = "\xFE\xFF";

// Whether the first bytes of a file are UTF-16 text, which the readers do not read: a UTF-16
// byte-order mark, or characters of ASCII text each paired with a 0 byte (with or without a mark,
// as spreadsheet and Windows programs export). RecogniseFormat would take such text for WFDB
// annotations, as it holds 0 bytes.
[[nodiscard]] bool LooksLikeUtf16(std::string_view firstBytes);

// Reads the first bytes of a source ahead, so that they can be looked at, and then hands out all
// bytes of the source from the first on.
class ProbedSource final : public ByteSource {
 public:
  ProbedSource(ByteSource& source, std::size_t probeBytes);
  [[nodiscard]] std::string_view Probe() const { return m_probe; }

  std::size_t Read(char* into, std::size_t capacity) override;
  [[nodiscard]] bool Failed() const override { return m_source.Failed(); }
  [[nodiscard]] std::string FailureReason() const override { return m_source.FailureReason(); }

 private:
  ByteSource& m_source;
  std::string m_probe;
  std::size_t m_next = 0;  // first byte of the probe not yet handed out
};

}  // namespace kep::readers

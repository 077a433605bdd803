/*
 * Tells the kinds of recording apart from a file's name and first bytes, without using up those
 * bytes. ProbedSource reads the start ahead and shows it through Probe, then replays it before
 * going on with the underlying source, so a reader chosen from the probe still gets the whole
 * input.
 */
#include "readers/format.h"

#include <algorithm>

#include "readers/text.h"

namespace kep::readers {
namespace {

constexpr std::string_view kHrmSuffix = ".hrm";
constexpr std::string_view kHrmOpening = "[Params]";

// The suffix must be given in lower case, as only the text's letters are folded: 'H' (0x48) | 0x20
// is 'h' (0x68).
bool EndsWithIgnoringCase(std::string_view text, std::string_view suffix) {
  if (text.size() < suffix.size()) {
    return false;
  }
  return std::equal(suffix.begin(), suffix.end(), text.end() - static_cast<long>(suffix.size()),
                    [](char a, char b) { return a == (b >= 'A' && b <= 'Z' ? b | 0x20 : b); });
}

bool IsBinary(char c) {
  // Where char is signed, a byte such as 0xE9 would be negative and count as a control byte; as
  // unsigned it is text, so UTF-8 passes.
  const auto byte = static_cast<unsigned char>(c);
  return (byte < 0x20 && (byte < '\t' || byte > '\r')) || byte == 0x7F;
}

// A character of a recording's text: printable ASCII, tab, line or page break, or a DOS end of
// file.
bool IsTextCharacter(char c) {
  const auto byte = static_cast<unsigned char>(c);
  return (byte >= 0x20 && byte < 0x7F) || (byte >= '\t' && byte <= '\r') || c == kDosEndOfFile;
}

}  // namespace

Format RecogniseFormat(std::string_view name, std::string_view firstBytes) {
  if (EndsWithIgnoringCase(name, kHrmSuffix)) {
    return Format::kHrm;
  }
  std::string_view content = firstBytes;
  if (content.size() < kFormatProbeBytes && !content.empty() && content.back() == kDosEndOfFile) {
    content.remove_suffix(1);  // a short text file's end-of-file mark; annotations end in 0 bytes
  }
  // The name has already had its say, and control bytes are looked for before the opening, so a
  // file holding them is not taken for HRM by its "[Params]".
  if (std::any_of(content.begin(), content.end(), IsBinary)) {
    return Format::kWfdb;
  }
  std::string_view text = firstBytes;
  if (text.substr(0, kByteOrderMark.size()) == kByteOrderMark) {
    text.remove_prefix(kByteOrderMark.size());
  }
  const std::size_t start = text.find_first_not_of(" \t\r\n");
  // The test for npos has to come first, since substr throws for a start beyond the end.
  if (start != std::string_view::npos && text.substr(start, kHrmOpening.size()) == kHrmOpening) {
    return Format::kHrm;
  }
  return Format::kText;
}

bool LooksLikeUtf16(std::string_view firstBytes) {
  if (firstBytes.substr(0, kUtf16LittleEndianMark.size()) == kUtf16LittleEndianMark ||
      firstBytes.substr(0, kUtf16BigEndianMark.size()) == kUtf16BigEndianMark) {
    return true;
  }
  // Without a mark: text in the first 128 characters, each with a 0 byte before (big-endian) or
  // after it (little-endian). An annotation file's words never have a 0 byte in every word.
  const std::size_t pairs = std::min(firstBytes.size(), kFormatProbeBytes) / 2;
  if (pairs < 2) {
    return false;
  }
  bool littleEndian = true;
  bool bigEndian = true;
  // Both byte orders start as possible and each pair can rule them out; the loop stops once
  // neither is left. The bytes '8' 0 '1' 0 rule out big-endian at the first pair.
  for (std::size_t i = 0; i < pairs && (littleEndian || bigEndian); ++i) {
    const char first = firstBytes[2 * i];
    const char second = firstBytes[2 * i + 1];
    littleEndian = littleEndian && second == '\0' && IsTextCharacter(first);
    bigEndian = bigEndian && first == '\0' && IsTextCharacter(second);
  }
  return littleEndian || bigEndian;
}

ProbedSource::ProbedSource(ByteSource& source, std::size_t probeBytes) : m_source(source) {
  m_probe.resize(probeBytes);
  std::size_t got = 0;
  // A source may return less than asked for before its end, so reading goes on until the probe is
  // full or a read gives 0.
  while (got < probeBytes) {
    const std::size_t step = m_source.Read(m_probe.data() + got, probeBytes - got);
    if (step == 0) {
      break;
    }
    got += step;
  }
  // Cuts off the zero bytes that resize filled in; left there, they would make a short text look
  // binary.
  m_probe.resize(got);
}

std::size_t ProbedSource::Read(char* into, std::size_t capacity) {
  if (m_next < m_probe.size()) {
    const std::size_t count = std::min(capacity, m_probe.size() - m_next);
    std::copy_n(m_probe.data() + m_next, count, into);
    m_next += count;
    // May be less than the capacity although more follows: probe and source are not joined within
    // one call.
    return count;
  }
  return m_source.Read(into, capacity);
}

}  // namespace kep::readers

/*
 * Decides what kind of recording an input is and answers questions about the known formats, all
 * from one table. The order of the table is the priority of recognition; read backwards it gives
 * the order in which names are listed. Each entry may carry a name suffix and a test of the
 * leading bytes, and RecogniseFormat takes the first entry where either holds. ProbedSource reads
 * those leading bytes ahead and then replays them, so a stream can be examined and still be
 * decoded from its first byte. LooksLikeUtf16 stands apart: RecogniseFormat does not consult it.
 */
#include "readers/format.h"

#include <algorithm>

#include "readers/ecg_text.h"
#include "readers/edf_reader.h"
#include "readers/message_text.h"
#include "readers/text.h"

namespace kep::readers {
namespace {

constexpr std::string_view kHrmOpening = "[Params]";
constexpr std::string_view kFitSignature = ".FIT";
constexpr std::size_t kFitSignatureAt = 8;
constexpr auto kByLine = Location::Kind::kLine;
constexpr auto kByAnnotation = Location::Kind::kAnnotation;

// A character of a recording's text: printable ASCII, tab, line or page break, or a DOS end of
// file.
bool IsTextCharacter(char c) {
  const auto byte = static_cast<unsigned char>(c);
  // '\t' to '\r' covers bytes 9 to 13. Bytes from 0x80 up fail, so unmarked UTF-16 is found only
  // where its text is ASCII.
  return (byte >= 0x20 && byte < 0x7F) || (byte >= '\t' && byte <= '\r') || c == kDosEndOfFile;
}

bool OpensWithHrmParams(std::string_view firstBytes) {
  if (IsBinary(firstBytes)) {
    return false;
  }
  std::string_view text = firstBytes;
  if (text.substr(0, kByteOrderMark.size()) == kByteOrderMark) {
    text.remove_prefix(kByteOrderMark.size());
  }
  const std::size_t start = text.find_first_not_of(" \t\r\n");
  // The npos test must come first, as substr throws for a start beyond the end; it covers empty
  // and all-blank input. The comparison is case-sensitive.
  return start != std::string_view::npos && text.substr(start, kHrmOpening.size()) == kHrmOpening;
}

bool HasFitSignature(std::string_view firstBytes) {
  // At least 12 bytes (8 + 4) are needed; the size is tested first because substr throws when its
  // start lies past the end.
  return firstBytes.size() >= kFitSignatureAt + kFitSignature.size() &&
         firstBytes.substr(kFitSignatureAt, kFitSignature.size()) == kFitSignature;
}

// A first line that names a time-stamp column and an ECG column.
bool OpensWithEcgHeader(std::string_view firstBytes) {
  if (IsBinary(firstBytes)) {
    return false;
  }
  if (firstBytes.substr(0, kByteOrderMark.size()) == kByteOrderMark) {
    firstBytes.remove_prefix(kByteOrderMark.size());
  }
  // Without a line break find gives npos and substr keeps everything, so a first line longer than
  // the bytes given is judged by its beginning.
  return IsEcgTextHeader(firstBytes.substr(0, firstBytes.find('\n')));
}

// Accepts even empty input, so the walk ends at the table entry; the list entry after it is never
// recognised, only chosen by name.
bool Anything(std::string_view /*firstBytes*/) {
  return true;
}

constexpr OptionSet kTextOptions =
    OptionBit(Option::kUnit) | OptionBit(Option::kColumn) | OptionBit(Option::kComma);

// In the order of recognition, the surest signatures first, text last (front ends list the names
// the other way round, lists first).
const std::vector<FormatDescriptor> kFormats = {
    {Format::kFit, "fit", "a Garmin FIT file", "FIT files", "Garmin FIT beat-to-beat intervals",
     "check the device's beat-to-beat (heart rate variability) logging", Yields::kBeatIntervals,
     kByAnnotation, false, OptionBit(Option::kIgnoreCrc), Listing::kAlways, "", HasFitSignature},
    {Format::kWfdbSignal, "wfdb-signal", "a WFDB signal record", "WFDB signal records", "", "",
     Yields::kSignals, kByAnnotation, true, 0, Listing::kNamedOnly, ".hea", nullptr},
    {Format::kEdf, "edf", "an EDF or BDF file", "EDF and BDF files", "", "", Yields::kSignals,
     kByAnnotation, false, 0, Listing::kNamedOnly, ".edf", IsEdfHeader},
    {Format::kEcgText, "ecg-text", "ECG text (time stamps and an ECG column)", "ECG text files", "",
     "", Yields::kSignals, kByAnnotation, true, 0, Listing::kNamedOnly, "", OpensWithEcgHeader},
    {Format::kHrm, "hrm", "a Polar HRM file", "Polar HRM files", "Polar HRM R-R intervals",
     "check that the file was recorded in R-R mode", Yields::kBeatIntervals, kByLine, true, 0,
     Listing::kAlways, ".hrm", OpensWithHrmParams},
    {Format::kWfdb, "wfdb", "a WFDB annotation file", "WFDB annotation files", "WFDB annotations",
     "", Yields::kBeatIntervals, kByAnnotation, false,
     OptionBit(Option::kFs) | OptionBit(Option::kBeats), Listing::kBesideRecordHeader, "",
     IsBinary},
    {Format::kTable, "table", "a list or table", "tables", "", "", Yields::kBeatIntervals, kByLine,
     true, kTextOptions, Listing::kHoldingAnInterval, "", Anything},
    {Format::kList, "list", "a list", "lists", "", "", Yields::kBeatIntervals, kByLine, true,
     kTextOptions & ~OptionBit(Option::kColumn), Listing::kHoldingAnInterval, "", nullptr},
};

}  // namespace

bool IsBinary(std::string_view firstBytes) {
  std::string_view content = firstBytes;
  // Bytes that fill the whole probe may be cut from a longer file, so a mark at their end proves
  // nothing and stays.
  if (content.size() < kFormatProbeBytes && !content.empty() && content.back() == kDosEndOfFile) {
    content.remove_suffix(1);  // a short text file's end-of-file mark; annotations end in 0 bytes
  }
  return std::any_of(content.begin(), content.end(), IsBinaryByte);
}

const std::vector<FormatDescriptor>& Formats() {
  return kFormats;
}

const FormatDescriptor& Describe(Format format) {
  // Dereferenced without a test for the end, which holds only while every Format value has its
  // entry in the table.
  return *std::find_if(kFormats.begin(), kFormats.end(),
                       [format](const FormatDescriptor& d) { return d.format == format; });
}

const FormatDescriptor* FormatNamed(std::string_view name) {
  const auto found = std::find_if(kFormats.begin(), kFormats.end(),
                                  [name](const FormatDescriptor& d) { return d.name == name; });
  return found == kFormats.end() ? nullptr : &*found;
}

std::vector<std::string> FormatNames() {
  std::vector<std::string> names;
  for (auto d = kFormats.rbegin(); d != kFormats.rend(); ++d) {
    names.emplace_back(d->name);
  }
  return names;
}

bool Takes(Format format, Option option) {
  return (Describe(format).options & OptionBit(option)) != 0;
}

std::string FormatsTaking(Option option) {
  std::vector<std::string> names;
  // Lists first, as the text formats have always been named.
  for (auto d = kFormats.rbegin(); d != kFormats.rend(); ++d) {
    // For kColumn only the table entry has the bit, as the list entry masks it out: the result is
    // "tables".
    if ((d->options & OptionBit(option)) != 0) {
      names.emplace_back(d->plural);
    }
  }
  return JoinAsProse(names, "and");
}

Format RecogniseFormat(std::string_view name, std::string_view firstBytes) {
  for (const FormatDescriptor& d : kFormats) {
    // An empty suffix is excluded because every name ends with it. Both tests of an entry run
    // before the next entry, so a file named x.hrm with ".FIT" at byte 8 is FIT.
    const bool byName = !d.suffix.empty() && EndsWithIgnoringCase(name, d.suffix);
    if (byName || (d.content != nullptr && d.content(firstBytes))) {
      return d.format;
    }
  }
  return Format::kTable;
}

bool LooksLikeUtf16(std::string_view firstBytes) {
  if (firstBytes.substr(0, kUtf16LittleEndianMark.size()) == kUtf16LittleEndianMark ||
      firstBytes.substr(0, kUtf16BigEndianMark.size()) == kUtf16BigEndianMark) {
    return true;
  }
  // Without a mark: text in the first 128 characters, each with a 0 byte before (big-endian) or
  // after it (little-endian). An annotation file's words never have a 0 byte in every word.
  const std::size_t pairs = std::min(firstBytes.size(), kFormatProbeBytes) / 2;
  // Under four bytes there are too few pairs to judge by.
  if (pairs < 2) {
    return false;
  }
  bool littleEndian = true;
  bool bigEndian = true;
  // "8\0" "0\0" keeps littleEndian and drops bigEndian at the first pair, since '8' is not 0. An
  // odd last byte is ignored.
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
  // Read may return fewer bytes than asked for, so it is repeated until the probe is full or a
  // read gives 0.
  while (got < probeBytes) {
    const std::size_t step = m_source.Read(m_probe.data() + got, probeBytes - got);
    if (step == 0) {
      break;
    }
    got += step;
  }
  // Drops the unfilled tail, whose zero bytes would otherwise be handed out as content.
  m_probe.resize(got);
}

std::size_t ProbedSource::Read(char* into, std::size_t capacity) {
  // One call never joins probe and source: with a 512-byte probe and a capacity of 300, the calls
  // give 300, then 212, then the source's own bytes. A short count is therefore not the end.
  if (m_next < m_probe.size()) {
    const std::size_t count = std::min(capacity, m_probe.size() - m_next);
    std::copy_n(m_probe.data() + m_next, count, into);
    m_next += count;
    return count;
  }
  return m_source.Read(into, capacity);
}

}  // namespace kep::readers

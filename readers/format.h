#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "readers/byte_source.h"
#include "readers/reading.h"

namespace kep::readers {

// Every recording format the readers know. A new format is its reader plus one entry of the
// table that Formats() returns.
enum class Format {
  kList,        // one interval a line (forced only; recognised text is a table)
  kTable,       // a list of intervals or a delimited table
  kWfdb,        // a WFDB annotation file
  kHrm,         // a Polar HRM file
  kWfdbSignal,  // a WFDB signal record: its header NAME.hea and the signal files it names
  kEdf,         // an EDF, EDF+, BDF or BDF+ file of signals
  kFit,         // a Garmin FIT activity file with beat-to-beat messages
  kEcgText,     // delimited text with a time stamp and an ECG column
};

// The options of reading that only some formats take, as data: each front end spells them.
enum class Option {
  kUnit,       // the unit of the values
  kColumn,     // the column of a table that holds them
  kComma,      // what a comma is
  kFs,         // a WFDB file's sampling frequency
  kBeats,      // which beats' intervals are kept
  kIgnoreCrc,  // a FIT file whose CRC does not match is read all the same
};
using OptionSet = std::uint32_t;
[[nodiscard]] constexpr OptionSet OptionBit(Option option) {
  return OptionSet{1} << static_cast<unsigned>(option);
}

// What a format's reader hands on.
enum class Yields {
  kBeatIntervals,  // intervals between beats, as readings
  kSignals,        // sampled signals, from which beats are still to be found
};

// When a file found in a folder is taken for an input of the format it is recognised as.
enum class Listing {
  kAlways,
  kBesideRecordHeader,  // WFDB: only as a record's file (its header beside it, or an annotator's
                        // suffix), as random binary files would be read as random words
  kHoldingAnInterval,   // text: only if a line holds a value
  kNamedOnly,           // signal records: read when named, not found in folders (where a
                        // database's annotation files stand for them)
};

// What a format is: its names, how it is recognised, what it yields and which options it takes.
struct FormatDescriptor {
  Format format;
  std::string_view name;        // as the format is chosen (`--format NAME`) and named in JSON
  std::string_view kind;        // "a WFDB annotation file", as notes name an input of the format
  std::string_view plural;      // "WFDB annotation files", as messages name what options read
  std::string_view reportText;  // how the report's input line starts
  // What to check when nearly all values are rejected, unless an option of the format explains
  // it (the unit, the frequency).
  std::string_view rejectedAdvice;
  Yields yields;
  // How its readings are placed: by line, or by annotation (an index from 0 and a time).
  Location::Kind positions;
  bool text;          // the format is text, which a UTF-16 file of it is named as
  OptionSet options;  // the options it takes
  Listing listing;
  // Recognition, in the table's order, the first that holds: a name ending in `suffix` (any
  // case; empty for none), or the first bytes passing `content` (null for none).
  std::string_view suffix;
  bool (*content)(std::string_view firstBytes);
};

// The table, in the order in which formats are recognised.
[[nodiscard]] const std::vector<FormatDescriptor>& Formats();
[[nodiscard]] const FormatDescriptor& Describe(Format format);
// The format of that name, or null.
[[nodiscard]] const FormatDescriptor* FormatNamed(std::string_view name);
// The formats' names as the front ends list them, lists first: "list", "table", "wfdb", ...
[[nodiscard]] std::vector<std::string> FormatNames();
// Whether the format takes the option.
[[nodiscard]] bool Takes(Format format, Option option);
// The plural names of the formats that take the option, joined as prose: "lists and tables".
[[nodiscard]] std::string FormatsTaking(Option option);

// How many leading bytes RecogniseFormat looks at.
constexpr std::size_t kFormatProbeBytes = 512;

// The one recogniser that the opener, the folder listing and every front end use: the first
// entry of the table whose name suffix or content test holds. `.FIT` at bytes 8..11 is a FIT
// file; a name ending in `.hrm` (any case), or text opening with `[Params]`, a Polar HRM file;
// bytes that no text holds (control bytes other than tab, line and page breaks) mark a WFDB
// annotation file, whose 16-bit words always have them; anything else is text (a table). A DOS
// end-of-file mark (0x1A) that ends a file shorter than kFormatProbeBytes is text's.
[[nodiscard]] Format RecogniseFormat(std::string_view name, std::string_view firstBytes);

// Whether the first bytes hold a byte that no text holds (a short file's final DOS end-of-file
// mark aside): the mark of a binary file.
[[nodiscard]] bool IsBinary(std::string_view firstBytes);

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

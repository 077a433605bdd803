/*
 * Decodes EDF and BDF recordings, with their EDF+ annotation lists, from a stream of bytes read
 * once from front to back. The constructor reads the main header and then the signal headers,
 * checking each number before later steps rely on it. After that, Next hands out one chunk per
 * ordinary signal from a buffered data record and reads another record when those are used up.
 * Annotation signals give no chunks: their bytes are parsed into annotations and, from the first
 * list, into the record's start time. Fatal problems end the reading, while others are noted and
 * reading goes on with a stated fallback.
 */
#include "readers/edf_reader.h"

#include <algorithm>
#include <cmath>
#include <string_view>
#include <utility>

#include "readers/decimal.h"
#include "readers/message_text.h"
#include "readers/text.h"

namespace kep::readers {
namespace {

constexpr std::size_t kMainHeaderBytes = 256;
constexpr std::size_t kSignalHeaderBytes = 256;
// Two literals, because a hex escape takes in every hex digit after it: in one piece, the B of
// BIOSEMI would become part of the escape.
constexpr std::string_view kBdfVersion =
    "\xFF"
    "BIOSEMI";
constexpr std::string_view kEdfAnnotations = "EDF Annotations";
constexpr std::string_view kBdfAnnotations = "BDF Annotations";
constexpr char kTalOnsetEnd = '\x14';  // also ends each annotation text
constexpr char kTalDuration = '\x15';
// Record start times in annotation lists are written with up to 7 decimals; a start this close to
// the one expected is on time.
constexpr double kOnsetTolerance = 1e-6;
constexpr int kCenturyPivot = 85;  // EDF's two-digit years: 85..99 are 19xx, 00..84 20xx

// A field of the main header: its byte offset, its width and its name in messages.
struct Field {
  std::size_t offset;
  std::size_t width;
  const char* name;
};
// The fields lie end to end: each offset is the previous offset plus its width, and the last ends
// at 252 + 4 = 256, the size of the main header.
constexpr Field kVersion{0, 8, "version"};
constexpr Field kPatient{8, 80, "patient"};
constexpr Field kRecording{88, 80, "recording"};
constexpr Field kStartDate{168, 8, "start date"};
constexpr Field kStartTime{176, 8, "start time"};
constexpr Field kHeaderBytes{184, 8, "number of header bytes"};
constexpr Field kReserved{192, 44, "reserved"};
constexpr Field kDataRecords{236, 8, "number of data records"};
constexpr Field kDuration{244, 8, "duration of a data record"};
constexpr Field kSignalCount{252, 4, "number of signals"};

// The signal header fields, each `width` bytes for every signal in turn.
enum SignalField {
  // The enumerators index kSignalWidths and kSignalNames and follow the order of the fields in the
  // file, from which ReadSignalHeaders adds up the offsets. The three lists must change together.
  kLabel,
  kTransducer,
  kDimension,
  kPhysicalMin,
  kPhysicalMax,
  kDigitalMin,
  kDigitalMax,
  kPrefiltering,
  kSamplesPerRecord,
  kSignalReserved,
  kSignalFieldCount
};
// The widths add up to kSignalHeaderBytes, 256, for each signal.
constexpr std::size_t kSignalWidths[kSignalFieldCount] = {16, 80, 8, 8, 8, 8, 8, 80, 8, 32};
constexpr const char* kSignalNames[kSignalFieldCount] = {"label",
                                                         "transducer",
                                                         "physical dimension",
                                                         "physical minimum",
                                                         "physical maximum",
                                                         "digital minimum",
                                                         "digital maximum",
                                                         "prefiltering",
                                                         "samples per data record",
                                                         "reserved"};

// Takes off zero bytes as well as spaces, so that fields padded with either are read alike.
std::string_view Blankless(std::string_view text) {
  return TrimIf(text, [](char c) { return c == ' ' || c == '\0'; });
}

std::optional<std::int64_t> WholeField(std::string_view text) {
  const std::optional<Decimal> value = ParseDecimal(text);
  // At most 12 digits, leading zeros included, so the sum below cannot overflow 64 bits. "10.0" is
  // refused for its fraction although its value is whole.
  if (!value || !value->fractionDigits.empty() || value->integerDigits.size() > 12) {
    return std::nullopt;
  }
  std::int64_t number = 0;
  for (const char digit : value->integerDigits) {
    number = number * 10 + (digit - '0');
  }
  return value->negative ? -number : number;
}

// `dd.mm.yy` and `hh.mm.ss`: three two-digit numbers separated by points.
bool ThreeNumbers(std::string_view text, int (&parts)[3]) {
  if (text.size() != 8 || text[2] != '.' || text[5] != '.') {
    return false;
  }
  for (int i = 0; i < 3; ++i) {
    // The numbers start at 0, 3 and 6, so "16.09.87" gives 16, 9 and 87. Their ranges are left to
    // the caller, and after a failure `parts` may be partly filled.
    const std::string_view digits = text.substr(static_cast<std::size_t>(3 * i), 2);
    if (!AllDigits(digits)) {
      return false;
    }
    parts[i] = (digits[0] - '0') * 10 + (digits[1] - '0');
  }
  return true;
}

// The four-digit year of EDF+'s recording field, "Startdate dd-MMM-yyyy ...", if it has one.
std::optional<int> StartdateYear(std::string_view recording) {
  constexpr std::string_view kStartdate = "Startdate ";
  if (recording.substr(0, kStartdate.size()) != kStartdate) {
    return std::nullopt;
  }
  // In "02-MAR-2002" the hyphens are at 2 and 6 and the year starts at 7. Another form, such as
  // "X" for an unknown date, gives no year, and the caller falls back on the two-digit one.
  const std::string_view date = recording.substr(kStartdate.size(), 11);
  const std::optional<std::int64_t> year =
      date.size() == 11 && date[2] == '-' && date[6] == '-' && AllDigits(date.substr(7, 4))
          ? WholeField(date.substr(7, 4))
          : std::nullopt;
  return year ? std::optional<int>(static_cast<int>(*year)) : std::nullopt;
}

// Little-endian two's complement of `size` bytes.
std::int32_t Digital(const unsigned char* bytes, std::size_t size) {
  // `size` must be 2 or 3: two bytes are read in any case.
  std::uint32_t value = bytes[0] | (static_cast<std::uint32_t>(bytes[1]) << 8);
  if (size == 3) {
    value |= static_cast<std::uint32_t>(bytes[2]) << 16;
  }
  // Flipping the sign bit and then subtracting its weight extends the sign without shifting
  // negative numbers: for two bytes, 0xFFFE becomes 0x7FFE = 32766, less 32768 gives -2.
  const std::uint32_t sign = 1u << (8 * size - 1);
  return static_cast<std::int32_t>(value ^ sign) - static_cast<std::int32_t>(sign);
}

}  // namespace

bool IsEdfHeader(std::string_view bytes) {
  // Also what makes the fixed positions read below valid.
  if (bytes.size() < kMainHeaderBytes) {
    return false;
  }
  const std::string_view version = bytes.substr(kVersion.offset, kVersion.width);
  const bool edf = version == "0       ";
  const bool bdf = version == kBdfVersion;
  // Date and time lie side by side, 8 bytes each, so the time's points are at 8 + 2 and 8 + 5.
  // Their digits are not looked at here; ReadHeader treats a bad date as a lesser problem.
  const std::string_view stamp = bytes.substr(kStartDate.offset, 16);
  const bool points = stamp[2] == '.' && stamp[5] == '.' && stamp[10] == '.' && stamp[13] == '.';
  const std::string_view size = Blankless(bytes.substr(kHeaderBytes.offset, kHeaderBytes.width));
  return (edf || bdf) && points && AllDigits(size);
}

// Keeps reading from `source` with each data record, so the source must live as long as the reader
// is used.
EdfReader::EdfReader(ByteSource& source) : m_bytes(std::make_unique<ChunkedBytes>(source)) {
  m_ended = !ReadHeader();
}

// For a file that could not be opened: with m_ended set, Next returns false before it would touch
// m_bytes, which is not set up here.
EdfReader::EdfReader(SignalProblem unopened) : m_problems{std::move(unopened)}, m_ended(true) {}

EdfReader::~EdfReader() = default;

std::unique_ptr<EdfReader> EdfReader::Open(const std::string& path) {
  FolderFiles files{std::string()};
  std::string error;
  std::unique_ptr<ByteSource> file = files.Open(path, error);
  if (!file) {
    return std::unique_ptr<EdfReader>(
        new EdfReader(UnopenedFileProblem({}, "cannot open " + ShowName(error))));
  }
  auto reader = std::make_unique<EdfReader>(*file);
  // The reader was built on a reference to this source. Moving the pointer leaves the object where
  // it is, so the reference holds, and the reader now keeps its source alive.
  reader->m_owned = std::move(file);
  return reader;
}

void EdfReader::AddProblem(SignalProblemKind kind, std::optional<std::uint64_t> byte,
                           std::string message, bool fatal) {
  SignalProblem problem;
  problem.kind = kind;
  problem.byte = byte;
  problem.message = std::move(message);
  problem.fatal = fatal;
  m_problems.push_back(std::move(problem));
  // Once set, m_ended stays set: a later problem that is not fatal does not clear it.
  m_ended = m_ended || fatal;
}

bool EdfReader::ReadHeader() {
  std::string header;
  std::uint8_t byte = 0;
  // Read a byte at a time up to the fixed size, which leaves the source exactly at the first
  // signal header.
  while (header.size() < kMainHeaderBytes && m_bytes->Next(byte)) {
    header += static_cast<char>(byte);
  }
  if (header.size() < kMainHeaderBytes) {
    AddProblem(
        SignalProblemKind::kHeader, header.size(),
        "the file ends at byte " + std::to_string(header.size()) + ", within the 256-byte header",
        true);
    return false;
  }
  const auto field = [&header](const Field& f) {
    return std::string_view(header).substr(f.offset, f.width);
  };
  // Always returns false, so that a check can report the field and leave ReadHeader in one
  // statement.
  const auto fail = [this, &field](const Field& f, const std::string& why) {
    AddProblem(SignalProblemKind::kHeader, f.offset,
               std::string(f.name) + " (byte " + std::to_string(f.offset) + ") " +
                   QuoteInput(field(f)) + " " + why,
               true);
    return false;
  };
  const std::string_view version = field(kVersion);
  m_header.bdf = version.substr(0, kBdfVersion.size()) == kBdfVersion;
  if (!m_header.bdf && Blankless(version) != "0") {
    return fail(kVersion, "is neither EDF's \"0\" nor BDF's \"\\xFFBIOSEMI\"");
  }
  m_header.patient = std::string(Blankless(field(kPatient)));
  m_header.recording = std::string(Blankless(field(kRecording)));
  const std::string_view reserved = field(kReserved);
  const std::string_view plus = m_header.bdf ? "BDF+" : "EDF+";
  // A BDF file may say "EDF+" here as well. The character after these four tells the kinds apart:
  // "EDF+D" has records that need not follow on, and anything but D counts as continuous.
  m_header.plus = reserved.substr(0, 4) == plus || reserved.substr(0, 4) == "EDF+";
  m_header.discontinuous = m_header.plus && reserved.substr(4, 1) == "D";

  int date[3] = {0, 0, 0};
  int time[3] = {0, 0, 0};
  // All six numbers must be in range for a start to be set; otherwise the start stays unknown and
  // reading goes on, as the samples do not depend on it.
  if (ThreeNumbers(field(kStartDate), date) && ThreeNumbers(field(kStartTime), time) &&
      date[0] >= 1 && date[0] <= 31 && date[1] >= 1 && date[1] <= 12 && time[0] < 24 &&
      time[1] < 60 && time[2] < 60) {
    RecordStart start;
    start.hasDate = true;
    start.day = date[0];
    start.month = date[1];
    const std::optional<int> year = StartdateYear(m_header.recording);
    // The four-digit year of the recording field wins where there is one. Otherwise 87 becomes
    // 1987 and 24 becomes 2024.
    start.year = year ? *year : (date[2] >= kCenturyPivot ? 1900 : 2000) + date[2];
    start.hour = time[0];
    start.minute = time[1];
    start.second = time[2];
    m_header.start = start;
    m_record.start = start;
  } else {
    AddProblem(SignalProblemKind::kHeader, kStartDate.offset,
               "start date and time (byte 168) " + QuoteInput(field(kStartDate)) + " " +
                   QuoteInput(field(kStartTime)) +
                   " are not dd.mm.yy and hh.mm.ss: the start is left unknown",
               false);
  }

  // Read ahead of the header size, which is checked against it: 3 signals need 256 * 4 = 1024
  // bytes. The field is 4 characters wide, so there are at most 9999 signals, which also limits
  // the buffer reserved for their headers.
  const std::optional<std::int64_t> count = WholeField(Blankless(field(kSignalCount)));
  if (!count || *count < 1) {
    return fail(kSignalCount, "is not a whole number of 1 or more");
  }
  const auto signals = static_cast<std::size_t>(*count);
  const std::optional<std::int64_t> headerBytes = WholeField(Blankless(field(kHeaderBytes)));
  if (!headerBytes || *headerBytes != static_cast<std::int64_t>(256 * (signals + 1))) {
    return fail(kHeaderBytes, "is not 256 + 256 times the " + std::to_string(signals) +
                                  " signals (" + std::to_string(256 * (signals + 1)) + ")");
  }
  m_header.headerBytes = static_cast<std::size_t>(*headerBytes);
  const std::optional<std::int64_t> records = WholeField(Blankless(field(kDataRecords)));
  // -1 is kept as it is: ReadDataRecord then reads until the source ends instead of counting
  // records.
  if (!records || *records < -1) {
    return fail(kDataRecords, "is not a whole number of 0 or more (or -1 for unknown)");
  }
  m_header.dataRecords = *records;
  const std::optional<double> duration = ParseReal(Blankless(field(kDuration)));
  // A duration of 0 passes here, because a file of annotations alone needs no sampling rate.
  // ReadSignalHeaders refuses it as soon as there is an ordinary signal.
  if (!duration || *duration < 0) {
    return fail(kDuration, "is not a number of seconds of 0 or more");
  }
  m_header.recordSeconds = *duration;

  std::string signalBytes;
  const std::size_t size = kSignalHeaderBytes * signals;
  signalBytes.reserve(size);
  while (signalBytes.size() < size && m_bytes->Next(byte)) {
    signalBytes += static_cast<char>(byte);
  }
  if (signalBytes.size() < size) {
    AddProblem(SignalProblemKind::kHeader, m_bytes->Offset(),
               "the file ends at byte " + std::to_string(m_bytes->Offset()) +
                   ", within the signal headers (" + std::to_string(m_header.headerBytes) +
                   " bytes)",
               true);
    return false;
  }
  return ReadSignalHeaders(signalBytes);
}

bool EdfReader::ReadSignalHeaders(const std::string& bytes) {
  const std::size_t count = bytes.size() / kSignalHeaderBytes;
  std::size_t fieldStart[kSignalFieldCount] = {};
  for (std::size_t f = 1; f < kSignalFieldCount; ++f) {
    // The headers are stored by field, not by signal: all labels, then all transducers, and so on.
    // A field therefore starts after the earlier widths times the number of signals.
    fieldStart[f] = fieldStart[f - 1] + kSignalWidths[f - 1] * count;
  }
  // Gives the offset in the file, as messages show it; `text` takes the main header off again to
  // index `bytes`. With 2 signals, the physical minimum of signal 1 is at 256 + (16 + 80 + 8) * 2
  // + 8 = 472.
  const auto offset = [&fieldStart](std::size_t signal, SignalField f) {
    return kMainHeaderBytes + fieldStart[f] + signal * kSignalWidths[f];
  };
  const auto text = [&](std::size_t signal, SignalField f) {
    return Blankless(
        std::string_view(bytes).substr(offset(signal, f) - kMainHeaderBytes, kSignalWidths[f]));
  };
  const auto describe = [&](std::size_t signal, SignalField f) {
    return "signal " + std::to_string(signal) + " (" + QuoteInput(text(signal, kLabel)) + "), " +
           kSignalNames[f] + " (byte " + std::to_string(offset(signal, f)) + ") " +
           QuoteInput(text(signal, f));
  };
  // The range of a sample: -32768 to 32767 in the two bytes of EDF, -8388608 to 8388607 in the
  // three of BDF.
  const std::int64_t lowest = m_header.bdf ? -(1 << 23) : -(1 << 15);
  const std::int64_t highest = -lowest - 1;
  std::size_t recordSamples = 0;
  for (std::size_t s = 0; s < count; ++s) {
    EdfSignalHeader signal;
    signal.label = std::string(text(s, kLabel));
    // The label marks annotations only in a file that declares itself EDF+ or BDF+; in a plain
    // one, a signal of that name is decoded as samples.
    signal.annotations =
        m_header.plus && (signal.label == kEdfAnnotations || signal.label == kBdfAnnotations);
    signal.transducer = std::string(text(s, kTransducer));
    signal.dimension = std::string(text(s, kDimension));
    signal.prefiltering = std::string(text(s, kPrefiltering));
    const std::optional<double> pmin = ParseReal(text(s, kPhysicalMin));
    const std::optional<double> pmax = ParseReal(text(s, kPhysicalMax));
    const std::optional<std::int64_t> dmin = WholeField(text(s, kDigitalMin));
    const std::optional<std::int64_t> dmax = WholeField(text(s, kDigitalMax));
    const std::optional<std::int64_t> spr = WholeField(text(s, kSamplesPerRecord));
    // The first entry that is not valid ends the reading, so past the loop below the five
    // optionals can be dereferenced.
    const std::pair<bool, SignalField> checks[] = {
        {pmin.has_value(), kPhysicalMin},
        {pmax.has_value(), kPhysicalMax},
        {dmin && *dmin >= lowest && *dmin <= highest, kDigitalMin},
        {dmax && *dmax >= lowest && *dmax <= highest, kDigitalMax},
        {spr && *spr >= 1, kSamplesPerRecord}};
    for (const auto& [valid, f] : checks) {
      if (!valid) {
        const char* why = f == kSamplesPerRecord ? " is not a whole number of 1 or more"
                          : f == kDigitalMin || f == kDigitalMax
                              ? " is not a whole number the samples can hold"
                              : " is not a number";
        AddProblem(SignalProblemKind::kHeader, offset(s, f), describe(s, f) + why, true);
        return false;
      }
    }
    // Compared with the room left rather than by adding up. recordSamples never exceeds the limit,
    // so the subtraction cannot wrap, and the sum covers annotation signals too.
    if (*spr > static_cast<std::int64_t>(kLargestEdfDataRecord - recordSamples)) {
      AddProblem(SignalProblemKind::kUnsupported, offset(s, kSamplesPerRecord),
                 describe(s, kSamplesPerRecord) +
                     ": a data record of more samples than this reader buffers (" +
                     std::to_string(kLargestEdfDataRecord) + " of all signals)",
                 true);
      return false;
    }
    signal.physicalMin = *pmin;
    signal.physicalMax = *pmax;
    signal.digitalMin = *dmin;
    signal.digitalMax = *dmax;
    signal.samplesPerRecord = static_cast<std::size_t>(*spr);
    recordSamples += signal.samplesPerRecord;
    // The digital range must rise, but the physical one may fall, which gives a negative scale and
    // so an inverted signal. Equal physical limits would turn every sample into the same value and
    // count as no scale.
    signal.calibrated = signal.digitalMax > signal.digitalMin && *pmax != *pmin;
    if (!signal.calibrated && !signal.annotations) {
      AddProblem(SignalProblemKind::kHeader, offset(s, kPhysicalMin),
                 "signal " + std::to_string(s) + " (" + QuoteInput(signal.label) +
                     "): the ranges " + QuoteInput(text(s, kPhysicalMin)) + ".." +
                     QuoteInput(text(s, kPhysicalMax)) + " and " +
                     QuoteInput(text(s, kDigitalMin)) + ".." + QuoteInput(text(s, kDigitalMax)) +
                     " give no scale: its values are left digital",
                 false);
    }
    // Pushed for annotation signals too, so that the index matches m_header.signals. A range of
    // -3276.8 to 3276.7 over -32768 to 32767 gives 6553.5 / 65535 = 0.1 per digital step.
    m_scale.push_back(signal.calibrated
                          ? (signal.physicalMax - signal.physicalMin) /
                                static_cast<double>(signal.digitalMax - signal.digitalMin)
                          : 1.0);
    m_header.signals.push_back(std::move(signal));
  }
  m_annotationBytes.resize(count);
  for (std::size_t s = 0; s < count; ++s) {
    const EdfSignalHeader& signal = m_header.signals[s];
    if (signal.annotations) {
      continue;
    }
    if (m_header.recordSeconds <= 0) {
      AddProblem(SignalProblemKind::kHeader, kDuration.offset,
                 "duration of a data record (byte 244) is 0: signal " + std::to_string(s) + " (" +
                     QuoteInput(signal.label) + ") has no sampling rate",
                 true);
      return false;
    }
    SignalInfo info;
    info.label = signal.label.empty() ? "signal " + std::to_string(s) : signal.label;
    // 5000 samples in a record of 20 s make 250 Hz. The duration is known to be above 0 here.
    info.rateHz = static_cast<double>(signal.samplesPerRecord) / m_header.recordSeconds;
    info.unit = signal.dimension;
    info.calibrated = signal.calibrated;
    // 0 stands for unknown, which is also what a record count of -1 gives.
    info.expectedSamples =
        m_header.dataRecords > 0
            ? static_cast<std::uint64_t>(m_header.dataRecords) * signal.samplesPerRecord
            : 0;
    // m_record.signals, m_ordinary and m_values grow together, one entry per ordinary signal.
    // Their common index is the number a chunk gives as its signal, and it differs from the
    // position in the file once an annotation signal has come before.
    m_record.signals.push_back(std::move(info));
    m_ordinary.push_back(s);
    // Sized once for a whole record; each data record then overwrites the same buffer.
    m_values.emplace_back(signal.samplesPerRecord);
  }
  const bool hasAnnotations =
      std::any_of(m_header.signals.begin(), m_header.signals.end(),
                  [](const EdfSignalHeader& signal) { return signal.annotations; });
  if (m_header.plus && !hasAnnotations) {
    AddProblem(SignalProblemKind::kHeader, kReserved.offset,
               "an EDF+ file without an annotations signal: its data records are taken to follow "
               "on",
               false);
    // Without annotation lists no record can state its own start, so the starts are counted from
    // the record duration instead.
    m_header.discontinuous = false;
  }
  return true;
}

bool EdfReader::Next(SignalChunk& chunk) {
  while (true) {
    if (m_haveRecord && m_nextSignal < m_ordinary.size()) {
      const std::size_t signal = m_nextSignal++;
      const std::size_t count = m_values[signal].size();
      chunk.signal = signal;
      // m_recordsRead already includes the buffered record, hence the 1 taken off: in the third
      // record, with 256 samples each, the chunk starts at sample 512.
      chunk.first = (m_recordsRead - 1) * count;
      chunk.startSeconds = m_recordStart;
      // Points into the record buffer, so the values last until a call that reads the next data
      // record.
      chunk.values = m_values[signal].data();
      chunk.count = count;
      return true;
    }
    // Reached when the record's signals are used up. In a file with annotation signals alone this
    // happens for each record without a chunk, so the loop runs on to the end and a single call
    // collects all the annotations.
    m_haveRecord = false;
    if (m_ended || !ReadDataRecord()) {
      return false;
    }
  }
}

// One data record: each signal's samples decoded, each annotation signal's lists read.
bool EdfReader::ReadDataRecord() {
  if (m_header.dataRecords >= 0 &&
      m_recordsRead == static_cast<std::uint64_t>(m_header.dataRecords)) {
    m_ended = true;
    std::uint8_t extra = 0;
    // One byte is enough to tell that something follows the last record. It has been consumed by
    // then, so its own position is the offset less 1.
    if (m_bytes->Next(extra)) {
      AddProblem(SignalProblemKind::kData, m_bytes->Offset() - 1,
                 "bytes after the header's " + std::to_string(m_header.dataRecords) +
                     " data records, from byte " + std::to_string(m_bytes->Offset() - 1) +
                     ": not read",
                 false);
    }
    return false;
  }
  const std::size_t width = m_header.bdf ? 3 : 2;
  // Kept to tell, if the bytes run out, whether that happened between two records or inside one.
  const std::uint64_t recordOffset = m_bytes->Offset();
  unsigned char sample[3] = {0, 0, 0};
  std::size_t ordinary = 0;
  std::optional<std::uint64_t> timekeepingOffset;
  for (std::size_t s = 0; s < m_header.signals.size(); ++s) {
    const EdfSignalHeader& signal = m_header.signals[s];
    std::string& annotationBytes = m_annotationBytes[s];
    // Holds the lists of this record alone; a list never runs on into the next one.
    annotationBytes.clear();
    if (signal.annotations && !timekeepingOffset) {
      timekeepingOffset = m_bytes->Offset();
    }
    const double scale = m_scale[s];
    for (std::size_t i = 0; i < signal.samplesPerRecord; ++i) {
      for (std::size_t b = 0; b < width; ++b) {
        std::uint8_t byte = 0;
        if (!m_bytes->Next(byte)) {
          m_ended = true;
          // When the count is unknown, ending exactly between records is the normal end. With a
          // known count, the same position means that records are missing, and it is reported as
          // cut short.
          if (m_bytes->Offset() == recordOffset && m_header.dataRecords < 0) {
            return false;  // the end of a file that did not know its record count
          }
          AddProblem(SignalProblemKind::kCutShort, m_bytes->Offset(),
                     "file cut short: it ends at byte " + std::to_string(m_bytes->Offset()) +
                         ", within data record " + std::to_string(m_recordsRead) + " (from byte " +
                         std::to_string(recordOffset) + ")" +
                         (m_header.dataRecords >= 0
                              ? " of the header's " + std::to_string(m_header.dataRecords)
                              : std::string()) +
                         "; that record is left out",
                     false);
          // m_recordsRead and m_haveRecord are untouched, so signals already decoded from the
          // partial record are never handed out.
          return false;
        }
        sample[b] = byte;
        if (signal.annotations) {
          // An annotation signal's samples are text in disguise, so their bytes are kept in file
          // order and not combined into numbers.
          annotationBytes += static_cast<char>(byte);
        }
      }
      if (!signal.annotations) {
        const std::int32_t digital = Digital(sample, width);
        // The digital minimum maps to the physical minimum: with 0.1 per step from -32768 and
        // -3276.8, a digital 0 gives 32768 * 0.1 - 3276.8 = 0. Without a scale, the digital value
        // is passed on as it is.
        m_values[ordinary][i] =
            signal.calibrated
                ? static_cast<double>(digital - signal.digitalMin) * scale + signal.physicalMin
                : static_cast<double>(digital);
      }
    }
    ordinary += signal.annotations ? 0 : 1;
  }
  // Where the record starts if it follows on; its annotation list may say otherwise (EDF+D).
  if (m_recordsRead > 0) {
    // A continuous file multiplies from the first onset, so that rounding does not build up over
    // many records. A discontinuous one can only go on from the start of the record before, which
    // may itself have come after a gap.
    m_recordStart = m_header.discontinuous
                        ? m_recordStart + m_header.recordSeconds
                        : m_firstOnset.value_or(0) +
                              static_cast<double>(m_recordsRead) * m_header.recordSeconds;
  }
  bool timekeeping = true;
  // Follows each signal's place in the record, so that a problem in a list can be reported by its
  // byte in the file.
  std::uint64_t offset = recordOffset;
  for (std::size_t s = 0; s < m_header.signals.size(); ++s) {
    if (m_header.signals[s].annotations) {
      // Must come after the expected start is set, which SetRecordStart compares with, and before
      // m_recordsRead goes up, which it uses as the number of this record.
      ReadAnnotations(m_annotationBytes[s], offset, timekeeping);
      timekeeping = false;
    }
    offset += m_header.signals[s].samplesPerRecord * width;
  }
  ++m_recordsRead;
  m_haveRecord = true;
  m_nextSignal = 0;
  return true;
}

// The time-stamped annotation lists of one annotation signal in one data record:
// `+onset[\x15duration]\x14text\x14...\x14\x00`, then zero bytes to the end. The first list of
// the first annotation signal gives the record's start.
void EdfReader::ReadAnnotations(const std::string& bytes, std::uint64_t offset, bool timekeeping) {
  const std::uint64_t record = m_recordsRead;
  // Not fatal: the samples of the record are kept, and so are the annotations read before the bad
  // list.
  const auto problem = [&](std::size_t at, const std::string& why) {
    AddProblem(SignalProblemKind::kData, offset + at,
               "data record " + std::to_string(record) + ", annotation list at byte " +
                   std::to_string(offset + at) + ": " + why +
                   "; the rest of the record's lists "
                   "is not read",
               false);
  };
  bool first = true;
  std::size_t at = 0;
  // A zero byte where a list would start is the padding, and nothing after it is read.
  while (at < bytes.size() && bytes[at] != '\0') {
    const std::size_t end = bytes.find('\0', at);
    if (end == std::string::npos) {
      problem(at, "no 0 byte ends the list");
      return;
    }
    const std::string_view list = std::string_view(bytes).substr(at, end - at);
    const std::size_t onsetEnd = list.find_first_of(std::string_view("\x14\x15", 2));
    const std::string_view onsetText = list.substr(0, onsetEnd);
    // The sign is required here, although ParseReal would take a number without one: "12.5" is
    // refused and "+12.5" is read.
    const std::optional<double> onset =
        !onsetText.empty() && (onsetText[0] == '+' || onsetText[0] == '-') ? ParseReal(onsetText)
                                                                           : std::nullopt;
    if (onsetEnd == std::string_view::npos || !onset) {
      problem(at, "onset " + QuoteInput(onsetText) + " is not a signed number of seconds");
      return;
    }
    std::size_t textStart = onsetEnd + 1;
    std::optional<double> duration;
    if (list[onsetEnd] == kTalDuration) {
      // If no \x14 follows, the text taken is the rest of the list. It then serves for the message
      // alone, since a missing end counts as a bad duration.
      const std::size_t durationEnd = list.find(kTalOnsetEnd, textStart);
      const std::string_view durationText = list.substr(textStart, durationEnd - textStart);
      duration = durationEnd == std::string_view::npos ? std::nullopt : ParseReal(durationText);
      if (!duration) {
        problem(at, "duration " + QuoteInput(durationText) + " is not a number of seconds");
        return;
      }
      textStart = durationEnd + 1;
    }
    if (timekeeping && first) {
      SetRecordStart(*onset, offset + at);
    }
    // Each text of the list becomes an annotation of its own with the same onset and duration:
    // "+30\x14Start\x14Pause\x14" gives two at 30 s. An empty text, as in a list that is there
    // just to keep time ("+30\x14\x14"), gives none, and neither does a last piece without its
    // \x14.
    for (std::size_t textEnd = list.find(kTalOnsetEnd, textStart);
         textEnd != std::string_view::npos; textEnd = list.find(kTalOnsetEnd, textStart)) {
      if (textEnd > textStart) {
        m_record.annotations.push_back(SignalAnnotation{
            *onset, duration, std::string(list.substr(textStart, textEnd - textStart))});
      }
      textStart = textEnd + 1;
    }
    first = false;
    at = end + 1;
  }
  // Still true only if the first byte was already padding. The start then stays the expected one.
  if (timekeeping && first) {
    problem(0, "the record has no time-keeping list");
  }
}

// The start a data record's first list gives: the first record's sets the origin of the others
// in EDF+C, where each must follow on; in EDF+D each record starts where its list says.
void EdfReader::SetRecordStart(double onset, std::uint64_t byte) {
  if (m_recordsRead == 0) {
    // Kept apart from m_recordStart, which moves on with each record, because the starts in a
    // continuous file are all counted from this onset.
    m_firstOnset = onset;
    m_recordStart = onset;
    return;
  }
  const std::string where = "data record " + std::to_string(m_recordsRead) + " starts at " +
                            std::to_string(onset) + " s by its annotation list (byte " +
                            std::to_string(byte) + "), ";
  if (m_header.discontinuous) {
    // m_recordStart holds the end of the previous record at this point. After a 1 s record at 10
    // s, an onset of 15 is an ordinary gap and passes silently, while 10.5 overlaps and is
    // reported, yet is still used as the start.
    if (onset < m_recordStart - kOnsetTolerance) {
      AddProblem(SignalProblemKind::kData, byte,
                 where + "before the record before it ends (" + std::to_string(m_recordStart) +
                     " s): records overlap",
                 false);
    }
    m_recordStart = onset;
    return;
  }
  // Here the list is only checked: m_recordStart keeps the counted time, so a deviating onset does
  // not move the samples. Annotations keep the onsets written in their lists.
  if (std::fabs(onset - m_recordStart) > kOnsetTolerance) {
    AddProblem(SignalProblemKind::kData, byte,
               where + "not at " + std::to_string(m_recordStart) +
                   " s where the records before it end in a continuous file: taken as following "
                   "on",
               false);
  }
}

}  // namespace kep::readers

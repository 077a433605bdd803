// The signal readers on hostile records: the invariants of reader_checks.h, for signals.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "readers/byte_source.h"
#include "readers/ecg_text.h"
#include "readers/edf_reader.h"
#include "readers/signal.h"
#include "readers/wfdb_signal.h"
#include "tests/fuzz/piece_source.h"
#include "tests/fuzz/reader_checks.h"

namespace kep_fuzz {
namespace {

using kep::readers::AnyFatal;
using kep::readers::SignalChunk;
using kep::readers::SignalProblem;
using kep::readers::SignalProblemKind;
using kep::readers::SignalSource;

constexpr const char* kWfdbSignals = "WFDB signals";
constexpr const char* kEdf = "EDF";
constexpr const char* kEcgText = "ECG text";

// Each file a header names holds the same bytes, handed out `piece` bytes a read.
class SameBytesFiles final : public kep::readers::SignalFiles {
 public:
  // Keeps a view, not a copy, so the fuzz input must outlive this object and the sources it opens.
  SameBytesFiles(std::string_view bytes, std::size_t piece) : m_bytes(bytes), m_piece(piece) {}
  // The file name is ignored and no error is set, so opening succeeds for whatever name a hostile
  // header holds. Each call makes a new source, so two signals that name one file do not share a
  // read position.
  std::unique_ptr<kep::readers::ByteSource> Open(const std::string&, std::string&) override {
    return std::make_unique<PieceSource>(m_bytes, m_piece);
  }

 private:
  std::string_view m_bytes;
  std::size_t m_piece;
};

// What one pass over a reader handed out, kept whole so that passes can be compared afterwards. An
// index into values is the same signal's index into labels.
struct SignalRun {
  std::vector<std::vector<double>> values;  // per signal
  std::vector<SignalProblem> problems;
  std::vector<std::string> labels;
};

// Reads a source to its end and joins its chunks into one run of samples per signal, checking the
// chunk rules on the way. The WFDB and EDF checks share it; the text check has its own loop
// because it also collects start times and sample times.
SignalRun Drain(SignalSource& source, const char* reader) {
  SignalRun run;
  for (const auto& signal : source.Record().signals) {
    Require(!signal.label.empty() && signal.rateHz > 0, reader,
            "a signal without a label or a positive rate");
    run.labels.push_back(signal.label);
  }
  // One empty list per signal before the first chunk, so that chunk.signal can be checked against
  // the size and then used as an index.
  run.values.resize(run.labels.size());
  for (SignalChunk chunk; source.Next(chunk);) {
    Require(chunk.signal < run.values.size() && chunk.count > 0, reader,
            "a chunk of no signal, or empty");
    std::vector<double>& values = run.values[chunk.signal];
    // chunk.first counts samples within its own signal: after chunks of 100 and 50 samples of
    // signal 0, its next must start at 150, wherever the chunks of other signals fall in between.
    // Gaps, overlaps and repeats all abort here.
    Require(chunk.first == values.size(), reader, "a chunk that does not follow on");
    values.insert(values.end(), chunk.values, chunk.values + chunk.count);
  }
  // Taken after the last chunk, so that problems met while reading samples are included with those
  // of the header.
  run.problems = source.Problems();
  return run;
}

// The four-iterator form also compares the lengths, and SameBits lets NaN samples match, which ==
// would not.
bool SameValues(const std::vector<double>& a, const std::vector<double>& b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), SameBits);
}

// The length is tested first because the three-iterator std::equal would read past the end of a
// shorter whole. An empty part passes, as a cut may leave no samples.
bool StartsWith(const std::vector<double>& whole, const std::vector<double>& part) {
  return part.size() <= whole.size() &&
         std::equal(part.begin(), part.end(), whole.begin(), SameBits);
}

// Order counts as well as content: two passes that report the same problems in another order are
// different.
bool SameProblems(const std::vector<SignalProblem>& a, const std::vector<SignalProblem>& b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                    [](const SignalProblem& x, const SignalProblem& y) {
                      return x.kind == y.kind && x.file == y.file && x.line == y.line &&
                             x.byte == y.byte && x.message == y.message && x.fatal == y.fatal;
                    });
}

// The comparison is nested: the outer std::equal walks the signals and SameValues the samples of
// each, so a differing number of signals fails too.
bool SameRun(const SignalRun& a, const SignalRun& b) {
  return a.labels == b.labels && SameProblems(a.problems, b.problems) &&
         std::equal(a.values.begin(), a.values.end(), b.values.begin(), b.values.end(), SameValues);
}

// Every problem says what and where: a header fault its line (but for a header without any
// record line), a fault of the data the byte, within the data.
void CheckProblems(const std::vector<SignalProblem>& problems, std::size_t dataSize,
                   const char* reader) {
  for (const SignalProblem& problem : problems) {
    Require(!problem.message.empty(), reader, "a problem without a message");
    switch (problem.kind) {
      case SignalProblemKind::kHeader:
      case SignalProblemKind::kUnsupported:
        // rfind with position 0 tests whether the message starts with these words, which ties this
        // check to the wording of the reader's message.
        Require(problem.line > 0 || problem.message.rfind("no record line", 0) == 0, reader,
                "a header problem without its line");
        break;
      case SignalProblemKind::kCutShort:
      case SignalProblemKind::kChecksum:
      case SignalProblemKind::kData:
        // The byte may equal dataSize, since data that ends too early has its fault just behind
        // the last byte. It is tested for presence before it is dereferenced.
        Require(problem.byte && *problem.byte <= dataSize && !problem.file.empty(), reader,
                "a data problem without its file or byte, or past the data");
        break;
      case SignalProblemKind::kFile:
        Require(!problem.file.empty(), reader, "a file problem without its file");
        break;
    }
  }
}

struct WfdbInput {
  std::string_view header;
  std::string_view data;
  std::size_t piece = 1;
};

// The option byte sizes the second pass's reads; the header runs to the first 0 byte and the
// rest is every signal file's bytes.
std::optional<WfdbInput> SplitWfdb(const std::uint8_t* data, std::size_t size) {
  const std::optional<Input> split = Split(data, size);
  if (!split) {
    return std::nullopt;
  }
  const std::string_view bytes = split->bytes;
  // find returns npos when there is no 0 byte, and min turns that into the full length, so the
  // whole input becomes the header and the data stays empty.
  const std::size_t end = std::min(bytes.find('\0'), bytes.size());
  WfdbInput input;
  input.piece = PieceOf(split->options);
  input.header = bytes.substr(0, end);
  // Skips the 0 byte itself. Without the guard, end + 1 would lie past the end of an input that
  // has no 0 byte, and substr would throw.
  input.data = end < bytes.size() ? bytes.substr(end + 1) : std::string_view();
  return input;
}

// One pass over a record. The header and the signal files are read with the same piece size, so a
// small piece splits header lines as well as samples.
SignalRun ReadWfdb(std::string_view header, std::string_view data, std::size_t piece) {
  PieceSource headerSource(header, piece);
  kep::readers::WfdbSignalReader reader(headerSource,
                                        std::make_unique<SameBytesFiles>(data, piece));
  SignalRun run = Drain(reader, kWfdbSignals);
  // Every signal holds its samples per frame times the same number of frames.
  const auto& lines = reader.Header().signals;
  // Neighbours are compared in pairs, and equality carries along the chain. With 2 and 1 samples
  // per frame, 10 and 5 samples both give 5 frames. Writing s + 1 < size rather than s < size - 1
  // keeps the unsigned bound from wrapping when there are no signals.
  for (std::size_t s = 0; s + 1 < run.values.size(); ++s) {
    Require(run.values[s].size() / lines[s].samplesPerFrame ==
                    run.values[s + 1].size() / lines[s + 1].samplesPerFrame &&
                run.values[s].size() % lines[s].samplesPerFrame == 0,
            kWfdbSignals, "signals with different numbers of frames");
  }
  return run;
}

}  // namespace

void CheckWfdbSignals(const std::uint8_t* data, std::size_t size) {
  const std::optional<WfdbInput> input = SplitWfdb(data, size);
  if (!input) {
    return;
  }
  const std::size_t whole = input->header.size() + input->data.size();
  // A piece one byte larger than header and data together lets a single read take everything, and
  // it stays above 0 when both are empty. The second pass then reads the same bytes in pieces of 1
  // to 8.
  const SignalRun first = ReadWfdb(input->header, input->data, whole + 1);
  const SignalRun second = ReadWfdb(input->header, input->data, input->piece);
  Require(SameRun(first, second), kWfdbSignals, "the two passes differ");
  CheckProblems(first.problems, input->data.size(), kWfdbSignals);

  // Signal files cut anywhere hand out the first samples of the whole, and fail only as cut
  // short or by their checksums when the whole reads.
  for (std::size_t quarter = 1; quarter <= 3; ++quarter) {
    // The header stays whole and just the data is cut: 10 bytes of data are tried with their first
    // 2, 5 and 7 bytes. Cuts may therefore fall inside a sample or a frame.
    const std::string_view part = input->data.substr(0, input->data.size() * quarter / 4);
    const SignalRun prefix = ReadWfdb(input->header, part, input->piece);
    // The signals come from the header, which the cut leaves alone, so their number must hold. The
    // loop below also relies on it to index both runs with s.
    Require(prefix.values.size() == first.values.size(), kWfdbSignals,
            "a cut file changes the signals");
    for (std::size_t s = 0; s < first.values.size(); ++s) {
      Require(StartsWith(first.values[s], prefix.values[s]), kWfdbSignals,
              "a cut file's samples are not the first of the whole's");
    }
    // When the whole record already fails fatally, the kinds of problem in its cuts are left
    // unchecked; the samples were still compared above.
    if (!AnyFatal(first.problems)) {
      for (const SignalProblem& problem : prefix.problems) {
        // Wrapping each problem in a list of one reuses SameProblems, so a problem counts as the
        // whole's own if kind, file, line, byte, message and fatal flag all agree.
        const bool ofTheWhole = std::any_of(
            first.problems.begin(), first.problems.end(),
            [&problem](const SignalProblem& other) { return SameProblems({problem}, {other}); });
        Require(ofTheWhole || problem.kind == SignalProblemKind::kCutShort ||
                    problem.kind == SignalProblemKind::kChecksum,
                kWfdbSignals, "a cut of a sound record fails other than as cut short");
      }
    }
  }
}

namespace {

// One pass over the file, followed by a check of the sample counts against the header and the
// number of records the reader says it has read.
SignalRun ReadEdf(std::string_view bytes, std::size_t piece) {
  PieceSource source(bytes, piece);
  kep::readers::EdfReader reader(source);
  SignalRun run = Drain(reader, kEdf);
  // Each chunk is one data record: every signal has its samples per record times the records.
  const auto& signals = reader.Header().signals;
  // Index into run.values, which leaves out annotation signals while the header lists them. With
  // an ordinary, an annotation and an ordinary signal, the third header entry is values[1].
  std::size_t ordinary = 0;
  for (const auto& signal : signals) {
    // A header read in part (a fault in a later signal's fields) yields no signals at all.
    if (!signal.annotations && ordinary < run.values.size()) {
      // With 256 samples per record and 3 records read, the signal must hold 768 samples; a record
      // handed out for some signals but not for others breaks this.
      Require(run.values[ordinary].size() == reader.RecordsRead() * signal.samplesPerRecord, kEdf,
              "a signal's samples are not its samples per record times the records read");
      ++ordinary;
    }
  }
  return run;
}

}  // namespace

void CheckEdfReader(const std::uint8_t* data, std::size_t size) {
  const std::optional<Input> input = Split(data, size);
  if (!input) {
    return;
  }
  const std::string_view bytes = input->bytes;
  const std::size_t piece = PieceOf(input->options);
  // A piece larger than the file serves as the reference pass; the + 1 keeps it above 0 for an
  // empty file.
  const SignalRun first = ReadEdf(bytes, bytes.size() + 1);
  const SignalRun second = ReadEdf(bytes, piece);
  Require(SameRun(first, second), kEdf, "the two passes differ");
  for (const SignalProblem& problem : first.problems) {
    // Unlike the WFDB check, every kind of problem must carry a byte here, since header and
    // samples are in one file. An offset equal to the file size is allowed.
    Require(!problem.message.empty() && problem.byte && *problem.byte <= bytes.size(), kEdf,
            "a problem without a message or a byte, or past the file");
  }
  // A file cut anywhere past its header hands out the first samples of the whole.
  for (std::size_t quarter = 1; quarter <= 3; ++quarter) {
    // The cut counts from the start of the file, header included, so a short file may lose part of
    // its header, which the next branch deals with.
    const SignalRun prefix = ReadEdf(bytes.substr(0, bytes.size() * quarter / 4), piece);
    // A cut inside the header can leave fewer signals than the whole has. That is accepted if the
    // reader calls it fatal, and the samples are then not compared, because the indexes no longer
    // match.
    if (prefix.values.size() != first.values.size()) {
      Require(AnyFatal(prefix.problems), kEdf, "a cut file changes the signals without a fault");
      continue;
    }
    for (std::size_t s = 0; s < first.values.size(); ++s) {
      Require(StartsWith(first.values[s], prefix.values[s]), kEdf,
              "a cut file's samples are not the first of the whole's");
    }
  }
}

namespace {

// SignalRun with the timing the text reader adds, so that the two passes can be compared on times
// as well as on values.
struct EcgTextRun {
  SignalRun run;
  std::vector<double> starts;  // each chunk's start in seconds
  bool timed = false;          // each sample handed with its own time
  std::vector<std::int64_t> timesNs;
};

// The reader opens its text through SameBytesFiles, and the name given here is the one
// CheckEcgText expects in every problem.
EcgTextRun ReadEcgText(std::string_view text, std::size_t piece) {
  kep::readers::EcgTextReader reader(std::make_unique<SameBytesFiles>(text, piece), "ecg.csv");
  EcgTextRun out;
  const auto& signals = reader.Record().signals;
  Require(signals.size() == (reader.Stopped() ? 0u : 1u), kEcgText,
          "a record without its one signal, or a signal of a stopped reader");
  for (const auto& signal : signals) {
    Require(signal.unit == "mV" || signal.unit == "uV", kEcgText, "a signal of no unit");
  }
  for (const auto& signal : signals) {
    Require(!signal.label.empty() && signal.rateHz > 0, kEcgText,
            "a signal without a label or a positive rate");
    out.run.labels.push_back(signal.label);
  }
  // Leaves one list for a reader that runs and none for a stopped one, so a chunk from a stopped
  // reader fails the !empty() test in the loop before values[0] is touched.
  out.run.values.resize(signals.size());
  for (SignalChunk chunk; reader.Next(chunk);) {
    Require(chunk.signal == 0 && !out.run.values.empty() && chunk.count > 0, kEcgText,
            "a chunk of no signal, or empty");
    std::vector<double>& values = out.run.values[0];
    Require(chunk.first == values.size(), kEcgText, "a chunk that does not follow on");
    values.insert(values.end(), chunk.values, chunk.values + chunk.count);
    out.starts.push_back(chunk.startSeconds);
    const std::vector<std::int64_t>* times = reader.ChunkTimesNs();
    // The start was pushed just above, so size 1 marks the first chunk, which sets timed freely;
    // each later chunk must agree with the one before it.
    Require(out.starts.size() == 1 || out.timed == (times != nullptr), kEcgText,
            "some chunks with their samples' times and some without");
    out.timed = times != nullptr;
    if (times != nullptr) {
      // Together with the rule on timed, this makes timesNs as long as the values of a timed run,
      // which the prefix check in CheckEcgText depends on.
      Require(times->size() == chunk.count, kEcgText, "a chunk's times are not one a value");
      out.timesNs.insert(out.timesNs.end(), times->begin(), times->end());
    }
  }
  out.run.problems = reader.Problems();
  return out;
}

// The lines of `text` that end before `end`, with their line ends.
std::string_view WholeLines(std::string_view text, std::size_t end) {
  // For the text "a\nbc\nd" and end 4, the last line end before the cut is at 1, so the result is
  // "a\n". A cut within the first line gives an empty text.
  const std::size_t last = text.substr(0, end).rfind('\n');
  return last == std::string_view::npos ? std::string_view() : text.substr(0, last + 1);
}

}  // namespace

void CheckEcgText(const std::uint8_t* data, std::size_t size) {
  const std::optional<Input> input = Split(data, size);
  if (!input) {
    return;
  }
  const std::string_view text = input->bytes;
  const std::size_t piece = PieceOf(input->options);
  const EcgTextRun first = ReadEcgText(text, text.size() + 1);
  const EcgTextRun second = ReadEcgText(text, piece);
  // Chunk starts are compared bit for bit and in number, so both passes must also divide the
  // samples into the same chunks, however the bytes arrive.
  Require(SameRun(first.run, second.run) &&
              std::equal(first.starts.begin(), first.starts.end(), second.starts.begin(),
                         second.starts.end(), SameBits) &&
              first.timed == second.timed && first.timesNs == second.timesNs,
          kEcgText, "the two passes differ");
  // Counts line ends, so the bound below adds 1 for a last line without one: "a\nb" has one line
  // end and two lines.
  const std::size_t lines = static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
  for (const SignalProblem& problem : first.run.problems) {
    Require(!problem.message.empty() && problem.file == "ecg.csv" && problem.line <= lines + 1,
            kEcgText, "a problem without a message or its file, or past the last line");
  }
  // The file's first lines, where both read, hand out the first samples of the whole: the values
  // are the cells as written, whatever the rate and the units found from the rest.
  if (AnyFatal(first.run.problems)) {
    // Stopping here keeps values[0] below from being used on a run that ended in a fatal problem,
    // which may have no signal.
    return;
  }
  for (std::size_t quarter = 1; quarter <= 3; ++quarter) {
    // Cut at line ends rather than at any byte, because half a cell can still be a number: 1.25
    // cut to 1.2 would read well and yield another sample.
    const EcgTextRun prefix = ReadEcgText(WholeLines(text, text.size() * quarter / 4), piece);
    // Too few lines may not be enough to read as a recording, so a fatal problem in a prefix is no
    // difference.
    if (AnyFatal(prefix.run.problems)) {
      continue;
    }
    Require(StartsWith(first.run.values[0], prefix.run.values[0]), kEcgText,
            "the first lines' samples are not the first of the whole's");
    // The three-iterator std::equal does not look at the end of first.timesNs. StartsWith has just
    // shown the prefix to be no longer, and a timed run has one time per value, so the range fits.
    Require(!first.timed || !prefix.timed ||
                std::equal(prefix.timesNs.begin(), prefix.timesNs.end(), first.timesNs.begin()),
            kEcgText, "the first lines' times are not the first of the whole's");
  }
}

}  // namespace kep_fuzz

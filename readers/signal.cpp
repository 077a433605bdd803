/*
 * Supplies the parts of signal reading that do not depend on a format: opening the files a header
 * names, telling ECG leads by their labels, choosing one lead, and collecting its samples. A
 * caller gets an index into the record's signals from FindLead or DefaultLead, and ReadWholeSignal
 * then keeps the chunks that carry that index. A failed open comes back as text, which
 * UnopenedFileProblem can wrap as a fatal problem; Stopped() looks for such problems.
 */
#include "readers/signal.h"

#include <algorithm>
#include <cstring>

#include "readers/decimal.h"
#include "readers/text.h"

namespace kep::readers {
namespace {

// A file source that closes its file when done.
class OwnedFileSource final : public ByteSource {
 public:
  explicit OwnedFileSource(std::FILE* file) : m_file(file), m_source(file) {}
  ~OwnedFileSource() override { std::fclose(m_file); }
  // Two copies would each close the same FILE, so neither copying nor assignment is allowed.
  OwnedFileSource(const OwnedFileSource&) = delete;
  OwnedFileSource& operator=(const OwnedFileSource&) = delete;

  std::size_t Read(char* into, std::size_t capacity) override {
    return m_source.Read(into, capacity);
  }
  [[nodiscard]] bool Failed() const override { return m_source.Failed(); }
  [[nodiscard]] std::string FailureReason() const override { return m_source.FailureReason(); }

 private:
  std::FILE* m_file;
  FileSource m_source;
};

// Labels compared in any case, ASCII alone (not the C locale's).
std::string Lower(std::string_view text) {
  return ToLower(std::string(text));
}

bool IsLimbLead(const std::string& lower) {
  return lower == "i" || lower == "ii" || lower == "iii" || lower == "avr" || lower == "avl" ||
         lower == "avf";
}

// V1..V6, with anything after the digit ("V5'", "V4R").
bool IsChestLead(const std::string& lower) {
  return lower.size() >= 2 && lower[0] == 'v' && lower[1] >= '1' && lower[1] <= '6';
}

}  // namespace

// Worked out from the problem list at each call, so a reader has no separate flag to keep in step.
bool SignalSource::Stopped() const {
  return AnyFatal(Problems());
}

bool AnyFatal(const std::vector<SignalProblem>& problems) {
  return std::any_of(problems.begin(), problems.end(),
                     [](const SignalProblem& problem) { return problem.fatal; });
}

SignalProblem UnopenedFileProblem(std::string file, std::string message) {
  SignalProblem problem;
  problem.kind = SignalProblemKind::kFile;
  problem.file = std::move(file);
  problem.message = std::move(message);
  problem.fatal = true;
  return problem;
}

std::unique_ptr<ByteSource> FolderFiles::Open(const std::string& name, std::string& error) {
  // An empty folder adds no slash, since "/" + name would point at the root instead of the working
  // directory.
  const std::string path = m_folder.empty() ? name : m_folder + "/" + name;
  const RegularFile opened = OpenRegularFile(path);
  if (opened.file == nullptr) {
    error = opened.notRegular ? path + " is not a regular file"
                              : path + ": " + std::strerror(opened.errorNumber);
    return nullptr;
  }
  return std::make_unique<OwnedFileSource>(opened.file);
}

std::string FolderOf(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string_view::npos) {
    return {};
  }
  // For "/100.hea" the slash itself is the folder; an empty result would mean the working
  // directory to FolderFiles.
  return std::string(slash == 0 ? path.substr(0, 1) : path.substr(0, slash));
}

bool IsEcgLabel(std::string_view label) {
  const std::string lower = Lower(Trim(label, " \t"));
  return lower.rfind("ml", 0) == 0 || IsLimbLead(lower) || IsChestLead(lower) ||
         lower.find("ecg") != std::string::npos || lower.find("ekg") != std::string::npos;
}

std::optional<std::size_t> DefaultLead(const std::vector<SignalInfo>& signals) {
  // A full pass for MLII comes first, so it wins wherever it stands: {"V5", "MLII"} gives 1, not
  // 0.
  for (std::size_t i = 0; i < signals.size(); ++i) {
    if (Lower(Trim(signals[i].label, " \t")) == "mlii") {
      return i;
    }
  }
  for (std::size_t i = 0; i < signals.size(); ++i) {
    if (IsEcgLabel(signals[i].label)) {
      return i;
    }
  }
  return std::nullopt;
}

std::optional<std::size_t> FindLead(const std::vector<SignalInfo>& signals,
                                    std::string_view choice) {
  // The exact pass runs over all signals first, so "ecg" and "ECG" in one record can still be told
  // apart.
  for (std::size_t i = 0; i < signals.size(); ++i) {
    if (signals[i].label == choice) {
      return i;
    }
  }
  const std::string lower = Lower(choice);
  for (std::size_t i = 0; i < signals.size(); ++i) {
    if (Lower(signals[i].label) == lower) {
      return i;
    }
  }
  // Digits are tried as an index after the labels, so a signal labelled "1" wins over the signal
  // at index 1.
  if (AllDigits(choice)) {
    const std::optional<int> index = ParseInt(choice);
    if (index && static_cast<std::size_t>(*index) < signals.size()) {
      return static_cast<std::size_t>(*index);
    }
  }
  return std::nullopt;
}

void ReadWholeSignal(SignalSource& source, std::size_t signal, std::vector<double>& values) {
  SignalChunk chunk;
  while (source.Next(chunk)) {
    if (chunk.signal == signal) {
      // Copied at once, because the chunk's values last only until the next call of Next().
      values.insert(values.end(), chunk.values, chunk.values + chunk.count);
    }
  }
}

}  // namespace kep::readers

#include "tool.h"

#include <cerrno>
#include <cstring>
#include <optional>
#include <string>

#include "analysis.h"
#include "figure_recorder.h"
#include "report.h"

namespace kep_cli {
namespace {

constexpr const char* kStdinName = "<stdin>";
constexpr const char* kDemoName = "demonstration set 0";

struct Loaded {
  std::string content;
  std::optional<std::string> error;  // the system's reason
};

Loaded Load(const std::string& path) {
  Loaded loaded;
  const bool isStdin = path == "-";
  std::FILE* file = isStdin ? stdin : std::fopen(path.c_str(), "rb");
  if (file == nullptr) {
    loaded.error = std::strerror(errno);
    return loaded;
  }
  char block[1 << 16];
  std::size_t got = 0;
  while ((got = std::fread(block, 1, sizeof block, file)) > 0) {
    loaded.content.append(block, got);
  }
  if (std::ferror(file)) {
    loaded.error = std::strerror(errno);
  }
  if (!isStdin) {
    std::fclose(file);
  }
  return loaded;
}

class Session {
 public:
  Session(const Options& options, std::FILE* out, std::FILE* err)
      : m_options(options), m_out(out), m_err(err) {}

  int Run() {
    if (m_options.files.empty()) {
      Report(Source{kDemoName, false, false, {}}, DemonstrationReadings());
    }
    for (const std::string& path : m_options.files) {
      AnalyseFile(path);
    }
    if (std::fflush(m_out) != 0 || std::ferror(m_out)) {
      std::fprintf(m_err, "stressanalyzer: cannot write the output: %s\n", std::strerror(errno));
      m_status = kExitBadInput;
    }
    return m_status;
  }

 private:
  void Fail(const std::string& message) {
    std::fprintf(m_err, "stressanalyzer: %s\n", message.c_str());
    m_status = kExitBadInput;
  }

  void AnalyseFile(const std::string& path) {
    const std::string name = path == "-" ? kStdinName : path;
    const Loaded loaded = Load(path);
    if (loaded.error) {
      Fail(name + ": cannot read: " + *loaded.error);
      return;
    }
    const kep_readers::ReadResult read = kep_readers::ReadIntervals(loaded.content, m_options.read);
    if (read.error) {
      Fail(name + ":" + std::to_string(read.error->line) + ": " + read.error->message);
      return;
    }
    if (read.secondsDetected) {
      std::fprintf(m_err,
                   "stressanalyzer: %s: every value is below 10, reading them as seconds "
                   "(--unit ms reads them as milliseconds)\n",
                   name.c_str());
    }
    Report(Source{name, read.seconds, read.secondsDetected, m_options.read.column}, read.readings);
  }

  void Report(const Source& source, const std::vector<Reading>& readings) {
    const Settings& settings = m_options.settings;
    std::optional<TraceWriter> trace;
    std::optional<FigureRecorder> figure;
    if (m_options.trace) {
      trace.emplace(m_out);
    }
    if (!m_options.plot.empty()) {
      figure.emplace();
    }
    BeatObserver observer;
    if (trace || figure) {
      observer = [&trace, &figure](const Reading& reading, const Beat& beat) {
        if (trace) {
          trace->Row(reading, beat);
        }
        if (figure) {
          figure->Observe(reading, beat);
        }
      };
    }
    const Summary summary = Analyze(readings, settings, observer);
    if (figure) {
      WriteFigure(kep_plot::DrawFigure(figure->Finish(source, settings, summary)));
    }
    if (trace) {
      return;
    }
    if (m_options.json) {
      std::fprintf(m_out, "%s\n", JsonReport(source, settings, summary).c_str());
      return;
    }
    std::fprintf(m_out, "%s%s", m_reported ? "\n" : "",
                 TextReport(source, settings, summary).c_str());
    m_reported = true;
  }

  void WriteFigure(const std::string& svg) {
    const std::string& path = m_options.plot;
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
      Fail(path + ": cannot write the figure: " + std::strerror(errno));
      return;
    }
    const bool written = std::fwrite(svg.data(), 1, svg.size(), file) == svg.size();
    const int writeErrno = errno;
    if (std::fclose(file) != 0 || !written) {
      Fail(path + ": cannot write the figure: " + std::strerror(written ? errno : writeErrno));
    }
  }

  const Options& m_options;
  std::FILE* m_out;
  std::FILE* m_err;
  int m_status = kExitOk;
  bool m_reported = false;  // a text report is already out: separate the next by a blank line
};

}  // namespace

int Run(const Options& options, std::FILE* out, std::FILE* err) {
  return Session(options, out, err).Run();
}

}  // namespace kep_cli

#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

extern char** environ;

namespace kep::cli::test {

struct ToolRun {
  // Stays -1 if the program could not be started.
  int status = -1;  // exit status; 128 + signal number if the program was killed
  std::string out;
  std::string err;
};

inline std::string ReadFile(const std::filesystem::path& path) {
  // A file that cannot be opened reads as an empty text.
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

inline void WriteFile(const std::filesystem::path& path, const std::string& content) {
  // The temporary stream is closed at the end of this statement, so the content is written out
  // before the function returns.
  std::ofstream(path, std::ios::binary) << content;
}

// The lines of a program's output.
inline std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  // A final newline adds no empty line: "a\nb\n" and "a\nb" both give two lines.
  for (std::string line; std::getline(in, line);) {
    lines.push_back(line);
  }
  return lines;
}

// The comma-separated fields of a CSV row; a trailing comma ends an empty last field.
inline std::vector<std::string> Fields(const std::string& line) {
  std::vector<std::string> fields;
  std::istringstream in(line);
  for (std::string field; std::getline(in, field, ',');) {
    fields.push_back(field);
  }
  // getline stops at the end of the text without giving the empty field after a last comma, so
  // "a,b," needs it added to make three.
  if (!line.empty() && line.back() == ',') {
    fields.emplace_back();
  }
  return fields;
}

// A directory of its own for each test, removed afterwards.
class ScratchDir {
 public:
  ScratchDir() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "stressanalyzer-XXXXXX").string();
    // mkdtemp writes the chosen name over the X's, so it needs a buffer that it may change.
    const char* made = ::mkdtemp(pattern.data());
    if (made == nullptr) {
      throw std::runtime_error("cannot create a scratch directory in " + pattern);
    }
    m_path = made;
  }
  // A copy would remove the directory while the first owner still uses it.
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  ~ScratchDir() {
    // With an error code remove_all reports failure without throwing, which a destructor must not
    // do.
    std::error_code ignored;
    std::filesystem::remove_all(m_path, ignored);
  }
  [[nodiscard]] const std::filesystem::path& Path() const { return m_path; }
  std::string Write(const std::string& name, const std::string& content) const {
    WriteFile(m_path / name, content);
    return (m_path / name).string();
  }

 private:
  std::filesystem::path m_path;
};

// The tool's path and the arguments, as exec takes them.
class ToolArguments {
 public:
  explicit ToolArguments(const std::vector<std::string>& args) : m_text{STRESSANALYZER_PATH} {
    m_text.insert(m_text.end(), args.begin(), args.end());
    for (std::string& arg : m_text) {
      m_pointers.push_back(arg.data());
    }
    m_pointers.push_back(nullptr);
  }
  ToolArguments(const ToolArguments&) = delete;
  ToolArguments& operator=(const ToolArguments&) = delete;
  char** data() { return m_pointers.data(); }
  char* operator[](std::size_t at) { return m_pointers[at]; }

 private:
  std::vector<std::string> m_text;
  std::vector<char*> m_pointers;
};

// Runs the built stressanalyzer in `dir` (its working directory) with the arguments, standard input
// from `input`, and standard output to `stdoutPath` if given (else captured).
inline ToolRun RunTool(const ScratchDir& dir, const std::vector<std::string>& args,
                       const std::string& input = "", const std::string& stdoutPath = "") {
  const std::string in = dir.Write(".stdin", input);
  const std::string out = stdoutPath.empty() ? (dir.Path() / ".stdout").string() : stdoutPath;
  const std::string err = (dir.Path() / ".stderr").string();
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addchdir_np(&actions, dir.Path().c_str());
  posix_spawn_file_actions_addopen(&actions, 0, in.c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ToolArguments argv(args);
  ToolRun run;
  pid_t pid = 0;
  if (posix_spawn(&pid, STRESSANALYZER_PATH, &actions, nullptr, argv.data(), environ) == 0) {
    int wait = 0;
    ::waitpid(pid, &wait, 0);
    run.status = WIFEXITED(wait) ? WEXITSTATUS(wait) : 128 + WTERMSIG(wait);
  }
  posix_spawn_file_actions_destroy(&actions);
  if (stdoutPath.empty()) {
    run.out = ReadFile(out);
  }
  run.err = ReadFile(err);
  return run;
}

// A run of the tool that the test steers while it runs: standard input a pipe that the test
// holds (the tool blocks on it until it is closed), standard output and error to files in `dir`.
// `inChild` runs in the child just before the tool starts, after its files are open, and may make
// only async-signal-safe calls; it returns false to give up (the child then exits with 127).
// The signals the tests send have their default action in the tool, whatever the test's.
class StartedTool {
 public:
  StartedTool(const ScratchDir& dir, const std::vector<std::string>& args,
              bool (*inChild)() = nullptr)
      : m_out((dir.Path() / ".stdout").string()), m_err((dir.Path() / ".stderr").string()) {
    ToolArguments argv(args);
    int input[2];
    if (::pipe(input) != 0) {
      throw std::runtime_error("cannot make a pipe");
    }
    const std::string folder = dir.Path().string();
    m_pid = ::fork();
    if (m_pid == 0) {
      const int out = ::open(m_out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      const int err = ::open(m_err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      const bool ready = out >= 0 && err >= 0 && ::dup2(input[0], 0) == 0 && ::dup2(out, 1) == 1 &&
                         ::dup2(err, 2) == 2 && ::chdir(folder.c_str()) == 0;
      ::close(input[1]);
      for (const int sig : {SIGINT, SIGTERM, SIGHUP}) {
        ::signal(sig, SIG_DFL);
      }
      if (ready && (inChild == nullptr || inChild())) {
        ::execv(argv[0], argv.data());
      }
      ::_exit(127);
    }
    ::close(input[0]);
    m_input = input[1];
    if (m_pid < 0) {
      throw std::runtime_error("cannot start the tool");
    }
  }
  StartedTool(const StartedTool&) = delete;
  StartedTool& operator=(const StartedTool&) = delete;
  ~StartedTool() {
    CloseInput();
    if (m_pid > 0) {
      ::kill(m_pid, SIGKILL);
      ::waitpid(m_pid, nullptr, 0);
    }
  }

  void Signal(int sig) const { ::kill(m_pid, sig); }
  void Write(const std::string& input) const {
    if (::write(m_input, input.data(), input.size()) != static_cast<ssize_t>(input.size())) {
      throw std::runtime_error("cannot write to the tool");
    }
  }
  void CloseInput() {
    if (m_input >= 0) {
      ::close(m_input);
      m_input = -1;
    }
  }
  // Waits for the tool to end: its status (128 + the signal that ended it) and output.
  ToolRun Wait() {
    CloseInput();
    ToolRun run;
    int wait = 0;
    ::waitpid(m_pid, &wait, 0);
    m_pid = -1;
    run.status = WIFEXITED(wait) ? WEXITSTATUS(wait) : 128 + WTERMSIG(wait);
    run.out = ReadFile(m_out);
    run.err = ReadFile(m_err);
    return run;
  }

 private:
  std::string m_out;
  std::string m_err;
  pid_t m_pid = -1;
  int m_input = -1;
};

}  // namespace kep::cli::test

#pragma once

#include <fcntl.h>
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
  int status = -1;  // exit status; 128 + signal number if the program was killed
  std::string out;
  std::string err;
};

inline std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

inline void WriteFile(const std::filesystem::path& path, const std::string& content) {
  std::ofstream(path, std::ios::binary) << content;
}

// The lines of a program's output.
inline std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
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
    const char* made = ::mkdtemp(pattern.data());
    if (made == nullptr) {
      throw std::runtime_error("cannot create a scratch directory in " + pattern);
    }
    m_path = made;
  }
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  ~ScratchDir() {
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

// The program's path and then `args`, as its argument vector holds them.
inline std::vector<std::string> ToolArguments(const std::vector<std::string>& args) {
  std::vector<std::string> text{STRESSANALYZER_PATH};
  text.insert(text.end(), args.begin(), args.end());
  return text;
}

// An argument vector pointing into `text`, ended by a null pointer.
inline std::vector<char*> ArgvOf(std::vector<std::string>& text) {
  std::vector<char*> argv;
  for (std::string& arg : text) {
    argv.push_back(arg.data());
  }
  argv.push_back(nullptr);
  return argv;
}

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
  std::vector<std::string> argvText = ToolArguments(args);
  const std::vector<char*> argv = ArgvOf(argvText);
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

// RunTool for a run that might wait for ever (on a pipe, say): the program is ended by an alarm
// after `seconds` (status 128 + SIGALRM), so that a hang fails the test instead of blocking it.
inline ToolRun RunToolWithin(unsigned seconds, const ScratchDir& dir,
                             const std::vector<std::string>& args) {
  const std::string in = dir.Write(".stdin", "");
  const std::string out = (dir.Path() / ".stdout").string();
  const std::string err = (dir.Path() / ".stderr").string();
  std::vector<std::string> argvText = ToolArguments(args);
  const std::vector<char*> argv = ArgvOf(argvText);
  ToolRun run;
  const pid_t pid = ::fork();
  if (pid == 0) {
    // Only calls that are safe after fork; the alarm stays set across exec.
    const int fds[] = {::open(in.c_str(), O_RDONLY),
                       ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644),
                       ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644)};
    for (int fd = 0; fd < 3; ++fd) {
      ::dup2(fds[fd], fd);
    }
    if (::chdir(dir.Path().c_str()) == 0) {
      ::alarm(seconds);
      ::execv(STRESSANALYZER_PATH, argv.data());
    }
    ::_exit(127);
  }
  if (pid > 0) {
    int wait = 0;
    ::waitpid(pid, &wait, 0);
    run.status = WIFEXITED(wait) ? WEXITSTATUS(wait) : 128 + WTERMSIG(wait);
  }
  run.out = ReadFile(out);
  run.err = ReadFile(err);
  return run;
}

}  // namespace kep::cli::test

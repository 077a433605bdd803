// stressanalyzer: analyses recorded RR intervals with the stress engine. See --help.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>

#include "cli/command_line.h"
#include "cli/tool.h"

int main(int argc, char** argv) {
  try {
    const kep::cli::CommandLine commandLine = kep::cli::ParseCommandLine(argc, argv);
    if (!commandLine.err.empty()) {
      std::fprintf(stderr, "%s\n", commandLine.err.c_str());
    }
    if (!commandLine.run) {
      // Help or version text that did not reach its reader is a failed output like any other.
      if ((std::fputs(commandLine.out.c_str(), stdout) < 0 || std::fflush(stdout) != 0) &&
          commandLine.exitStatus == kep::cli::kExitOk) {
        std::fprintf(stderr, "stressanalyzer: cannot write the output: %s\n", std::strerror(errno));
        return kep::cli::kExitBadInput;
      }
      return commandLine.exitStatus;
    }
    return kep::cli::Run(commandLine.options, stdout, stderr);
  } catch (const std::exception& error) {  // out of memory, in practice
    std::fprintf(stderr, "stressanalyzer: %s\n", error.what());
    return kep::cli::kExitBadInput;
  }
}

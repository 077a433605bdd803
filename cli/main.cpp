// stressanalyzer: analyses recorded RR intervals with the stress engine. See --help.
#include <cstdio>
#include <exception>

#include "command_line.h"
#include "tool.h"

int main(int argc, char** argv) {
  try {
    const kep_cli::CommandLine commandLine = kep_cli::ParseCommandLine(argc, argv);
    std::fputs(commandLine.out.c_str(), stdout);
    if (!commandLine.err.empty()) {
      std::fprintf(stderr, "%s\n", commandLine.err.c_str());
    }
    if (!commandLine.run) {
      return commandLine.exitStatus;
    }
    return kep_cli::Run(commandLine.options, stdout, stderr);
  } catch (const std::exception& error) {  // out of memory, in practice
    std::fprintf(stderr, "stressanalyzer: %s\n", error.what());
    return kep_cli::kExitBadInput;
  }
}

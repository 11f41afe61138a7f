// zor — the library in a person's hands: timecode arithmetic, folder scans
// with the metadata cache, WAV and BMP writing, Base64, GUIDs and a tour.
#include <zorfoundation.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "Command.h"
#include "DefaultHost.h"

namespace {

std::vector<const zor::Command*> Commands() {
  return {&zor::TimecodeCommand(), &zor::ScanCommand(), &zor::WavCommand(),
          &zor::BmpCommand(),      &zor::Base64Command(), &zor::GuidCommand(),
          &zor::NowCommand(),      &zor::DemoCommand()};
}

void PrintUsage() {
  std::printf("usage: zor COMMAND [ARGS...]   (zor COMMAND --help for details)\n\ncommands:\n");
  for (const zor::Command* command : Commands()) {
    std::printf("  %-10s %s\n", command->name, command->summary);
  }
}

bool WantsHelp(const std::vector<std::string>& words) {
  for (const std::string& word : words) {
    if (word == "--help" || word == "-h") return true;
  }
  return false;
}

int Run(const zor::Command& command, const std::vector<std::string>& words) {
  if (WantsHelp(words)) {
    std::fputs(command.usage, stdout);
    return zor::kSuccess;
  }
  try {
    return command.run(words);
  } catch (const zor::UsageError& error) {
    std::fprintf(stderr, "zor %s: %s (see zor %s --help)\n", command.name, error.message.c_str(),
                 command.name);
    return zor::kUsageError;
  } catch (const zor::Failure& error) {
    std::fprintf(stderr, "zor %s: %s\n", command.name, error.message.c_str());
    return zor::kFailure;
  } catch (const std::exception& error) {
    std::fprintf(stderr, "zor %s: %s\n", command.name, error.what());
    return zor::kFailure;
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fputs("zor: no command given (see zor --help)\n", stderr);
    return zor::kUsageError;
  }
  std::string name = argv[1];
  if (name == "--help" || name == "-h" || name == "help") {
    PrintUsage();
    return zor::kSuccess;
  }
  std::vector<std::string> words(argv + 2, argv + argc);
  for (const zor::Command* command : Commands()) {
    if (name != command->name) continue;
    if (command->startsLibraryItself) return Run(*command, words);
    zorhost::DefaultHost host;
    ZORFoundation::Initialize(&host);
    int status = Run(*command, words);
    ZORFoundation::Terminate(&host);
    return status;
  }
  std::fprintf(stderr, "zor: unknown command '%s' (see zor --help)\n", name.c_str());
  return zor::kUsageError;
}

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

std::vector<const zortool::Command*> Commands() {
  return {&zortool::TimecodeCommand(), &zortool::ScanCommand(), &zortool::WavCommand(),
          &zortool::BmpCommand(),      &zortool::Base64Command(), &zortool::GuidCommand(),
          &zortool::NowCommand(),      &zortool::DemoCommand()};
}

void PrintUsage() {
  std::printf("usage: zor COMMAND [ARGS...]   (zor COMMAND --help for details)\n\ncommands:\n");
  for (const zortool::Command* command : Commands()) {
    std::printf("  %-10s %s\n", command->name, command->summary);
  }
}

bool WantsHelp(const std::vector<std::string>& words) {
  for (const std::string& word : words) {
    if (word == "--help" || word == "-h") return true;
  }
  return false;
}

int Run(const zortool::Command& command, const std::vector<std::string>& words) {
  if (WantsHelp(words)) {
    std::fputs(command.usage, stdout);
    return zortool::kSuccess;
  }
  try {
    return command.run(words);
  } catch (const zortool::UsageError& error) {
    std::fprintf(stderr, "zor %s: %s (see zor %s --help)\n", command.name, error.message.c_str(),
                 command.name);
    return zortool::kUsageError;
  } catch (const zortool::Failure& error) {
    std::fprintf(stderr, "zor %s: %s\n", command.name, error.message.c_str());
    return zortool::kFailure;
  } catch (const std::exception& error) {
    std::fprintf(stderr, "zor %s: %s\n", command.name, error.what());
    return zortool::kFailure;
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fputs("zor: no command given (see zor --help)\n", stderr);
    return zortool::kUsageError;
  }
  std::string name = argv[1];
  if (name == "--help" || name == "-h" || name == "help") {
    PrintUsage();
    return zortool::kSuccess;
  }
  std::vector<std::string> words(argv + 2, argv + argc);
  for (const zortool::Command* command : Commands()) {
    if (name != command->name) continue;
    if (command->startsLibraryItself) return Run(*command, words);
    zorhost::DefaultHost host;
    ZORFoundation::Initialize(&host);
    int status = Run(*command, words);
    ZORFoundation::Terminate(&host);
    return status;
  }
  std::fprintf(stderr, "zor: unknown command '%s' (see zor --help)\n", name.c_str());
  return zortool::kUsageError;
}

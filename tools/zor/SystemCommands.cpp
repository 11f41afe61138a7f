// zor guid and zor now: fresh identifiers and the local date and time.
#include <zorfoundation/Files.h>

#include <cstdio>

#include "Command.h"

namespace zortool {
namespace {

// 16 bytes => "xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx" (lower-case hex).
std::string FormatGuid(const Korvanta::_VGUID& id) {
  std::string text;
  char hex[3];
  for (size_t i = 0; i < sizeof id.bytes; ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) text.push_back('-');
    std::snprintf(hex, sizeof hex, "%02x", id.bytes[i]);
    text += hex;
  }
  return text;
}

int RunGuid(const std::vector<std::string>& words) {
  Arguments arguments(words, {"count"}, {});
  if (!arguments.Positional().empty()) throw UsageError{"guid takes no arguments"};
  int64_t count = arguments.Integer("count", 1, 1, 100000);
  for (int64_t i = 0; i < count; ++i) {
    Korvanta::_VGUID id{};
    if (Korvanta::VGenerateGUID(&id) != ZOR::kResultSuccess) {
      throw Failure{"no random bytes to make a GUID from"};
    }
    std::puts(FormatGuid(id).c_str());
  }
  return kSuccess;
}

int RunNow(const std::vector<std::string>& words) {
  Arguments arguments(words, {}, {});
  if (!arguments.Positional().empty()) throw UsageError{"now takes no arguments"};
  std::puts(baltrun::utility::UTF16to8(Korvanta::TimeUtils::GetSystemTimeAsString()).c_str());
  return kSuccess;
}

}  // namespace

const Command& GuidCommand() {
  static const Command command{"guid", "print fresh random (version 4) GUIDs",
                               "usage: zor guid [--count N]\n\n"
                               "Prints N (default 1) fresh version-4 GUIDs, one a line.\n\n"
                               "  zor guid --count 3\n",
                               &RunGuid};
  return command;
}

const Command& NowCommand() {
  static const Command command{"now", "print the local date and time",
                               "usage: zor now\n\n"
                               "Prints the current local date and time in the short date and\n"
                               "time style of your locale.\n",
                               &RunNow};
  return command;
}

}  // namespace zortool

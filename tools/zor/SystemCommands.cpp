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

class GuidCommand final : public Command {
 public:
  void Define(CLI::App& app) override {
    app.add_option("--count", count_, "how many (1)")
        ->check(WholeNumberFrom(1, 100000))
        ->type_name("N");
    app.footer("Prints N fresh version-4 GUIDs, one a line.\n\n  zor guid --count 3\n");
  }

  void Run() override {
    for (int64_t i = 0; i < count_; ++i) {
      Korvanta::_VGUID id{};
      if (Korvanta::VGenerateGUID(&id) != ZOR::kResultSuccess) {
        throw Failure{"no random bytes to make a GUID from"};
      }
      std::puts(FormatGuid(id).c_str());
    }
  }

 private:
  int64_t count_ = 1;
};

class NowCommand final : public Command {
 public:
  void Define(CLI::App& app) override {
    app.footer(
        "Prints the current local date and time in the short date and time style\n"
        "of your locale.\n");
  }

  void Run() override {
    std::puts(baltrun::utility::UTF16to8(Korvanta::TimeUtils::GetSystemTimeAsString()).c_str());
  }
};

}  // namespace

std::unique_ptr<Command> MakeGuidCommand() { return std::make_unique<GuidCommand>(); }
std::unique_ptr<Command> MakeNowCommand() { return std::make_unique<NowCommand>(); }

}  // namespace zortool

// zor guid and zor now: fresh identifiers and the local date and time.
#include <zorfoundation/Files.h>

#include <nlohmann/json.hpp>

#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "Command.h"

namespace zortool {
namespace {

// 16 bytes => "xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx" (lower-case hex).
std::string FormatGuid(const Korvanta::_VGUID& id) {
  std::string text;
  // Two hex digits and the terminator that snprintf adds.
  char hex[3];
  for (size_t i = 0; i < sizeof id.bytes; ++i) {
    // Dashes go before bytes 4, 6, 8 and 10, which splits the 32 digits 8-4-4-4-12. The bytes are
    // written in stored order, with no swapping of the leading fields.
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
    app.add_flag("--json", json_, "print a JSON array of strings");
    app.footer("Prints N fresh version-4 GUIDs, one a line.\n\n  zor guid --count 3\n");
  }

  void Run() override {
    nlohmann::json list = nlohmann::json::array();
    std::string lines;
    for (int64_t i = 0; i < count_; ++i) {
      Korvanta::_VGUID id{};
      // Text is written only after the loop, so a failure on a later GUID leaves standard output
      // empty instead of holding part of a list.
      if (Korvanta::VGenerateGUID(&id) != ZOR::kResultSuccess) {
        throw Failure{"no random bytes to make a GUID from"};
      }
      list.push_back(FormatGuid(id));
      lines += FormatGuid(id) + "\n";
    }
    WriteStandardOutput(json_ ? list.dump() + "\n" : lines);
  }

 private:
  int64_t count_ = 1;
  bool json_ = false;
};

// The local date and time of `now` in ISO 8601 with the offset from UTC:
//   2027-01-01T15:20:56+00:00,  2027-01-01T20:50:56+05:30
std::string Iso8601(std::time_t now) {
  std::tm local{};
  // localtime_r gives null when the year does not fit in a tm.
  if (localtime_r(&now, &local) == nullptr) throw Failure{"the local time cannot be shown"};
  char text[64];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &local);
  const long offset = local.tm_gmtoff / 60;  // minutes east of UTC
  // The sign is taken off before the split, or both parts would carry it: an offset of -12600
  // seconds is -210 minutes, 210 / 60 = 3 and 210 % 60 = 30, written -03:30.
  const long minutes = std::labs(offset);
  char zone[32];
  std::snprintf(zone, sizeof zone, "%c%02ld:%02ld", offset < 0 ? '-' : '+', minutes / 60,
                minutes % 60);
  return std::string(text) + zone;
}

class NowCommand final : public Command {
 public:
  void Define(CLI::App& app) override {
    // Kept so that --json can exclude it: the JSON object already holds both texts, and giving the
    // two flags together is a parse error.
    CLI::Option* library =
        app.add_flag("--library", library_,
                     "the library's own text: the short date and time of your locale");
    app.add_flag("--json", json_, "print a JSON object with both texts and the seconds")
        ->excludes(library);
    app.footer(
        "Prints the current local date and time in ISO 8601 with the offset from\n"
        "UTC, such as 2027-01-01T15:20:56+00:00. --library prints the library's\n"
        "text instead, in the short date and time style of your locale.\n\n"
        "  zor now\n  TZ=Asia/Kolkata zor now --json\n");
  }

  void Run() override {
    // Read once, so that iso8601 and unix name the same second. The library's text is made without
    // this value, so it may belong to a slightly later moment.
    const std::time_t now = std::time(nullptr);
    const std::string library =
        baltrun::utility::UTF16to8(Korvanta::TimeUtils::GetSystemTimeAsString());
    if (json_) {
      const nlohmann::ordered_json entry = {
          {"iso8601", Iso8601(now)}, {"library", library}, {"unix", static_cast<int64_t>(now)}};
      WriteStandardOutput(entry.dump() + "\n");
    } else {
      WriteStandardOutput((library_ ? library : Iso8601(now)) + "\n");
    }
  }

 private:
  bool library_ = false;
  bool json_ = false;
};

}  // namespace

std::unique_ptr<Command> MakeGuidCommand() { return std::make_unique<GuidCommand>(); }
std::unique_ptr<Command> MakeNowCommand() { return std::make_unique<NowCommand>(); }

}  // namespace zortool

// zor timecode: read, step and show timecode in any display mode.
//
// The library reads, checks, steps and writes (zorfoundation/app/Timecode.h):
// unless --lenient, typed fields are checked, so that a typing error is
// refused instead of quietly becoming another time. A conversion to another
// mode or rate shows the nearest frame unless --round down.
#include <zorfoundation/Time.h>
#include <zorfoundation/app/Timecode.h>

#include <nlohmann/json.hpp>

#include <array>
#include <cstdio>
#include <optional>

#include "Command.h"

namespace zortool {
namespace {

using ZOR::FrameRate;
using ZOR::Time;
using ZOR::Timecode;
namespace Rates = ZOR::FrameRates;

// Ties a mode's name on the command line to the library's code for it and to the rate used when
// --rate is not given.
struct ModeName {
  const char* name;
  uint32_t mode;
  FrameRate defaultRate;  // the rate the mode counts at, or a usual own rate
};

// ParseMode searches this table in order, and the help of --mode repeats its names, so a new row
// needs both places changed. Some names are digits themselves (30, 60, 23976); they must not equal
// another row's code, because ParseMode accepts either.
constexpr ModeName kModes[] = {
    {"film24", ZOR::kDisplayMode_Film24, Rates::kFrameRate_Film24},
    {"pal", ZOR::kDisplayMode_VideoPAL, Rates::kFrameRate_VideoPAL},
    {"ntsc-df", ZOR::kDisplayMode_VideoNTSC_DropFrame, Rates::kFrameRate_VideoNTSC},
    {"ntsc-ndf", ZOR::kDisplayMode_VideoNTSC_NonDropFrame, Rates::kFrameRate_VideoNTSC},
    {"30", ZOR::kDisplayMode_Video30, Rates::kFrameRate_Video30},
    {"pal-hd", ZOR::kDisplayMode_VideoPAL_HD, Rates::kFrameRate_VideoPAL_HD},
    {"ntsc-hd-df", ZOR::kDisplayMode_VideoNTSC_HD_DropFrame, Rates::kFrameRate_VideoNTSC_HD},
    {"ntsc-hd-ndf", ZOR::kDisplayMode_VideoNTSC_HD_NonDropFrame, Rates::kFrameRate_VideoNTSC_HD},
    {"60", ZOR::kDisplayMode_Video60, Rates::kFrameRate_Video60},
    {"frames", ZOR::kDisplayMode_Frames, Rates::kFrameRate_VideoPAL},
    {"23976", ZOR::kDisplayMode_23976, Rates::kFrameRate_23976},
    {"feet16", ZOR::kDisplayMode_Feet16mm, Rates::kFrameRate_Film24},
    {"feet35", ZOR::kDisplayMode_Feet35mm, Rates::kFrameRate_Film24},
    {"native", ZOR::kDisplayMode_NativeRate, Rates::kFrameRate_Audio48000},
    {"ms", ZOR::kDisplayMode_Milliseconds, FrameRate(1000.0)},
};

// A mode by name (`pal`) or by code (`101`).
const ModeName& ParseMode(const std::string& text) {
  // Empty for text that is no number, so `pal` is compared by name alone. The result refers into
  // kModes, which lives as long as the program, so callers may keep the reference.
  auto code = ParseNumber<int64_t>(text);
  for (const ModeName& mode : kModes) {
    if (text == mode.name || (code && *code == mode.mode)) return mode;
  }
  throw UsageError{"unknown mode '" + text + "'"};
}

// A rate as a number (`25`), a fraction (`30000/1001`) or a name.
FrameRate ParseRate(const std::string& text) {
  // The names come before the number parsing because they stand for the library's own constants:
  // 23.976 would otherwise be taken as that plain decimal.
  if (text == "ntsc") return Rates::kFrameRate_VideoNTSC;
  if (text == "ntsc-hd") return Rates::kFrameRate_VideoNTSC_HD;
  if (text == "23.976") return Rates::kFrameRate_23976;
  double value = 0;
  const size_t slash = text.find('/');
  if (slash == std::string::npos) {
    // Text that is no number becomes 0, which the range test below refuses; a fraction with a bad
    // part or a denominator of 0 leaves value at 0 for the same end.
    value = ParseNumber<double>(text).value_or(0);
  } else {
    auto numerator = ParseNumber<double>(std::string_view(text).substr(0, slash));
    auto denominator = ParseNumber<double>(std::string_view(text).substr(slash + 1));
    if (numerator && denominator && *denominator > 0) value = *numerator / *denominator;
  }
  // Written as a negated "in range" so that NaN, which fails every comparison, is refused too.
  if (!(value >= 0.001 && value <= 1e6)) {
    throw UsageError{"invalid rate '" + text + "': give frames per second from 0.001 to 1000000"};
  }
  return FrameRate(value);
}

// "H:M:S:F" (a leading "-" steps backward) => the four amounts.
std::array<int32_t, 4> ParseStep(const std::string& text, char separator, size_t count) {
  // Amounts beyond `count` stay 0, as when --add-feet asks for two.
  std::array<int32_t, 4> fields{};
  // One leading sign covers the whole step: "-0:0:1:5" gives 0, 0, -1, -5. A sign on a later field
  // is refused below as a negative value.
  const bool negative = !text.empty() && text[0] == '-';
  const std::string_view rest = std::string_view(text).substr(negative ? 1 : 0);
  size_t field = 0;
  for (size_t start = 0; field < count; ++field) {
    const size_t end = rest.find(separator, start);
    // A separator must follow each field but the last, and none may follow the last. For "1:2:3"
    // with count 4, the third field finds no separator although a fourth is due, so the loop stops
    // with field at 2.
    if ((end == std::string_view::npos) != (field + 1 == count)) break;
    auto value =
        ParseNumber<int64_t>(rest.substr(start, end == std::string_view::npos ? end : end - start));
    // The upper limit also keeps the cast to int32_t exact, with either sign.
    if (!value || *value < 0 || *value > 1000000) break;
    fields[field] = static_cast<int32_t>(negative ? -*value : *value);
    // After the last field end is npos and this wraps to 0, which does no harm because the loop
    // ends before start is read again.
    start = end + 1;
  }
  // Each early break leaves field below count, so this one test catches a wrong number of fields
  // as well as a bad value.
  if (field != count) throw UsageError{"invalid step '" + text + "'"};
  return fields;
}

// ---- The command ---------------------------------------------------------------

class TimecodeCommand final : public Command {
 public:
  void Define(CLI::App& app) override {
    app.add_option("TEXT", text_, "the timecode to read (-- before a TEXT that starts with -)")
        ->type_name("");
    // The option is kept because frame_ is 0 by default: only its count tells --frames 0 from no
    // --frames.
    frames_ = app.add_option("--frames", frame_, "start from frame N instead of TEXT")
                  ->check(WholeNumberFrom(-100000000000, 100000000000))
                  ->type_name("N");
    app.add_option("--mode", from_,
                   "the mode TEXT is in (ntsc-df): film24 pal ntsc-df ntsc-ndf 30 pal-hd "
                   "ntsc-hd-df ntsc-hd-ndf 60 frames 23976 feet16 feet35 native ms, or a "
                   "code (100-112, 200, 201)")
        ->type_name("MODE");
    app.add_option("--rate", rate_,
                   "the own rate, frames per second: 25, 30000/1001, ntsc, ntsc-hd, 23.976 "
                   "(the rate the mode counts at)")
        ->type_name("R");
    app.add_option("--to", to_, "the mode to print in (the --mode)")->type_name("MODE");
    app.add_option("--to-rate", toRate_,
                   "the rate that --to native, frames, feet16 and feet35 count at (the --rate); "
                   "other modes count at their own")
        ->type_name("R");
    app.add_option("--round", round_,
                   "how a time between two frames of the --to mode is shown: nearest (the "
                   "nearest frame) or down (the frame that holds it)")
        ->check(CLI::IsMember({"nearest", "down"}))
        ->type_name("HOW");
    app.add_option("--add", add_, "step the fields first (a leading - steps back)")
        ->type_name("H:M:S:F");
    app.add_option("--add-feet", addFeet_, "step by feet and frames first")->type_name("FEET+FR");
    app.add_flag("--wrap", wrap_,
                 "let --add wrap around past 24 hours (100 with --over-24h) instead of failing");
    app.add_flag(
        "--lenient", lenient_,
        "read TEXT the library's forgiving way: fields carry (00:61:00:00 is 01:01:00:00)");
    app.add_flag("--over-24h", over24Hours_,
                 "accept and show hours from 24 up to 99, counted as given");
    app.add_flag("--show-sign", showSign_, "write + or - before the time");
    app.add_flag("--no-hours", noHours_, "leave the hours field out");
    app.add_flag("--no-zero-pad", noZeroPad_, "write fields without leading zeros");
    app.add_flag("--subtract-one-frame", subtractOneFrame_,
                 "the text read and shown names the frame before the time");
    app.add_flag("--json", json_, "print ticks, seconds, frames and the text as JSON");
    app.footer(
        "Reads TEXT as timecode in --mode at --rate and prints it in the --to mode.\n"
        "Minutes and seconds must be 0 to 59, frames below the frames per second of\n"
        "the mode, hours 0 to 23, and drop-frame numbers must exist. A step that\n"
        "reaches 24 hours is refused unless --wrap.\n\n"
        "  zor timecode 00:59:59:29 --mode ntsc-df --add 0:0:0:1      => 01;00;00;00\n"
        "  zor timecode 01:00:00:00 --mode pal --to frames            => 90000\n"
        "  zor timecode 00:00:59:29 --to pal                          => 00:01:00:01\n"
        "  zor timecode 00:00:01:12 --mode pal --to native --to-rate 48000\n"
        "                                                             => 00:00:01:23040\n");
  }

  // Works on a Time from start to end: read it in the --mode, step it there, move it to the --to
  // mode, then format it. The steps come before the conversion, so they count in the input's
  // frames and not the output's.
  void Run() override {
    const bool byFrame = frames_->count() != 0;
    // True when both were given or neither was; byFrame then tells which message fits.
    if (byFrame == text_.has_value()) {
      throw UsageError{byFrame ? "give either TEXT or --frames N" : "give one timecode TEXT"};
    }
    if (text_ && text_->empty()) throw UsageError{"the timecode TEXT is empty"};
    const ModeName& from = ParseMode(from_);
    const ModeName& to = to_ ? ParseMode(*to_) : from;
    // Each rate falls back on the one before it: --to-rate on --rate, and --rate on the input
    // mode's default. The default rate of the --to mode is not used, so --mode pal --to native
    // counts 25 frames a second unless told otherwise.
    const FrameRate rate = rate_ ? ParseRate(*rate_) : from.defaultRate;
    const FrameRate toRate = toRate_ ? ParseRate(*toRate_) : rate;
    // Refused rather than ignored, since the rate would have no effect on a mode that fixes its
    // own.
    if (toRate_ && !zorfoundation::CountsAtOwnRate(to.mode)) {
      throw UsageError{std::string("--to-rate applies to --to native, frames, feet16 and feet35 "
                                   "only: ") +
                       to.name + " counts at a rate of its own"};
    }
    const zorfoundation::TimecodeRules rules{lenient_, over24Hours_};
    // Times as shown: with --subtract-one-frame one frame (of each side's
    // own rate) before the time as set.
    const Time frameIn = subtractOneFrame_ ? Time(1, rate) : Time();
    const Time frameOut = subtractOneFrame_ ? Time(1, toRate) : Time();

    // N names the time as set, so frameIn is taken off to get the time as shown; TEXT is already
    // as shown. With --frames 10 --subtract-one-frame, shown is frame 9 from here on.
    Time shown = byFrame ? Time(frame_, rate) - frameIn : Read(*text_, from.mode, rate, rules);
    if (add_) {
      auto f = ParseStep(*add_, ':', 4);
      try {
        shown = zorfoundation::StepTimecode(shown, rate, from.mode, {f[0], f[1], f[2], f[3], wrap_},
                                            rules);
      } catch (const zorfoundation::TimecodeError& e) {
        // The hint is added only for a step that leaves the range, the one fault that --wrap can
        // cure.
        const bool range = e.code() == zorfoundation::TimecodeFault::kRange;
        throw Failure{"cannot step by '" + *add_ + "': " + e.what() +
                      (range ? " (--wrap wraps around)" : "")};
      }
    }
    if (addFeet_) {
      auto f = ParseStep(*addFeet_, '+', 2);
      // The feet step goes through a Timecode of the input mode and not through StepTimecode, so
      // --wrap and the rules play no part in it. When both steps are given, this one starts from
      // the result of --add.
      Timecode timecode(shown, rate, from.mode);
      timecode.IncrementFeetFrames(f[0], f[1]);
      shown = timecode.GetTime();
    }
    // Define lets only "nearest" and "down" through, so the other branch means nearest.
    const auto rounding = round_ == "down" ? zorfoundation::TimecodeRounding::kDown
                                           : zorfoundation::TimecodeRounding::kNearest;
    // Adding frameIn gives the time as set, and taking off frameOut gives the time as the output
    // shows it; without --subtract-one-frame both are zero. The rounding comes last, so it acts on
    // the value that is printed. For example, 00:00:59:29 in ntsc-df is frame 1799, about 60.027
    // seconds or 1500.67 PAL frames: nearest gives 1501, 00:01:00:01, while down gives 1500,
    // 00:01:00:00.
    shown = zorfoundation::RoundToFrame(shown + frameIn - frameOut, toRate, to.mode, rounding);
    // The flags go by position, and all but showSign_ are the opposite of their options, so a
    // change of order would still compile and show the wrong style.
    const zorfoundation::TimecodeStyle style{!noHours_, !noZeroPad_, showSign_, !over24Hours_};
    std::string text;
    try {
      text = zorfoundation::FormatTimecode(shown, toRate, to.mode, style);
    } catch (const zorfoundation::TimecodeError& e) {
      throw Failure{std::string("cannot show the time in ") + to.name + ": " + e.what()};
    }

    if (json_) {
      // The numbers describe the time as set, after rounding, while text shows the time as shown.
      // With --subtract-one-frame they are therefore one frame apart: frames 10 goes with the text
      // of frame 9.
      const Time set = shown + frameOut;
      nlohmann::ordered_json out;
      out["ticks"] = set.GetTicks();
      out["seconds"] =
          static_cast<double>(set.GetTicks()) / static_cast<double>(ZOR::kTicksPerSecond);
      out["frames"] = set.ToFrame64(toRate);
      out["text"] = text;
      std::puts(out.dump().c_str());
    } else {
      std::puts(text.c_str());
    }
  }

 private:
  // The time TEXT shows; throws Failure for text that is no timecode.
  static Time Read(const std::string& text, uint32_t mode, FrameRate rate,
                   zorfoundation::TimecodeRules rules) {
    try {
      return zorfoundation::ParseTimecode(text, rate, mode, rules);
    } catch (const zorfoundation::TimecodeError& e) {
      // The --over-24h hint is left out when the option is already on, since it could not help
      // then.
      const bool moreHours = e.code() == zorfoundation::TimecodeFault::kHours && !rules.over24h;
      throw Failure{"invalid timecode '" + text + "': " + e.what() +
                    (moreHours ? " (--over-24h allows more)" : "")};
    }
  }

  std::optional<std::string> text_;
  CLI::Option* frames_ = nullptr;
  int64_t frame_ = 0;
  std::string from_ = "ntsc-df";
  std::string round_ = "nearest";
  // Optional, so that Run can tell an option that was not given, and use its fallback or skip the
  // step, from one given as empty text.
  std::optional<std::string> to_, rate_, toRate_, add_, addFeet_;
  bool lenient_ = false;
  bool over24Hours_ = false;
  bool wrap_ = false;
  bool noHours_ = false;
  bool noZeroPad_ = false;
  bool subtractOneFrame_ = false;
  bool showSign_ = false;
  bool json_ = false;
};

}  // namespace

// The class is local to this file, so other files can get the command only through this function.
std::unique_ptr<Command> MakeTimecodeCommand() { return std::make_unique<TimecodeCommand>(); }

}  // namespace zortool

// zor timecode: read, step and show timecode in any display mode.
//
// Typed timecode is read by the library (Timecode::StringToTime), which
// forgives a lot: 00:61:00:00 carries into an hour. Unless --lenient, zor
// first checks the fields the text gives, so that a typing error is refused
// instead of quietly becoming another time.
#include <zorfoundation/Time.h>

#include <nlohmann/json.hpp>

#include <array>
#include <cstdio>
#include <limits>
#include <optional>
#include <vector>

#include "Command.h"

namespace zortool {
namespace {

using ZOR::FrameRate;
using ZOR::Time;
using ZOR::Timecode;
namespace Rates = ZOR::FrameRates;

struct ModeName {
  const char* name;
  uint32_t mode;
  FrameRate defaultRate;  // the rate the mode counts at, or a usual own rate
};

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
  auto code = ParseNumber<int64_t>(text);
  for (const ModeName& mode : kModes) {
    if (text == mode.name || (code && *code == mode.mode)) return mode;
  }
  throw UsageError{"unknown mode '" + text + "'"};
}

// A rate as a number (`25`), a fraction (`30000/1001`) or a name.
FrameRate ParseRate(const std::string& text) {
  if (text == "ntsc") return Rates::kFrameRate_VideoNTSC;
  if (text == "ntsc-hd") return Rates::kFrameRate_VideoNTSC_HD;
  if (text == "23.976") return Rates::kFrameRate_23976;
  double value = 0;
  const size_t slash = text.find('/');
  if (slash == std::string::npos) {
    value = ParseNumber<double>(text).value_or(0);
  } else {
    auto numerator = ParseNumber<double>(std::string_view(text).substr(0, slash));
    auto denominator = ParseNumber<double>(std::string_view(text).substr(slash + 1));
    if (numerator && denominator && *denominator > 0) value = *numerator / *denominator;
  }
  if (!(value >= 0.001 && value <= 1e6)) {
    throw UsageError{"invalid rate '" + text + "': give frames per second from 0.001 to 1000000"};
  }
  return FrameRate(value);
}

// "H:M:S:F" (a leading "-" steps backward) => the four amounts.
std::array<int32_t, 4> ParseStep(const std::string& text, char separator, size_t count) {
  std::array<int32_t, 4> fields{};
  const bool negative = !text.empty() && text[0] == '-';
  const std::string_view rest = std::string_view(text).substr(negative ? 1 : 0);
  size_t field = 0;
  for (size_t start = 0; field < count; ++field) {
    const size_t end = rest.find(separator, start);
    if ((end == std::string_view::npos) != (field + 1 == count)) break;
    auto value =
        ParseNumber<int64_t>(rest.substr(start, end == std::string_view::npos ? end : end - start));
    if (!value || *value < 0 || *value > 1000000) break;
    fields[field] = static_cast<int32_t>(negative ? -*value : *value);
    start = end + 1;
  }
  if (field != count) throw UsageError{"invalid step '" + text + "'"};
  return fields;
}

// ---- The field check ---------------------------------------------------------

bool IsFeetOrCount(uint32_t mode) {
  return mode == ZOR::kDisplayMode_Frames || mode == ZOR::kDisplayMode_Feet16mm ||
         mode == ZOR::kDisplayMode_Feet35mm;
}

// Whole frames in a second of the mode's frame field: the nominal 24, 30 and
// 60 for the 1001-based rates; mode 200 counts at the own rate.
int64_t FramesPerSecond(uint32_t mode, FrameRate rate) {
  switch (mode) {
    case ZOR::kDisplayMode_Film24:
    case ZOR::kDisplayMode_23976:
      return 24;
    case ZOR::kDisplayMode_VideoPAL:
      return 25;
    case ZOR::kDisplayMode_VideoPAL_HD:
      return 50;
    case ZOR::kDisplayMode_VideoNTSC_DropFrame:
    case ZOR::kDisplayMode_VideoNTSC_NonDropFrame:
    case ZOR::kDisplayMode_Video30:
      return 30;
    case ZOR::kDisplayMode_VideoNTSC_HD_DropFrame:
    case ZOR::kDisplayMode_VideoNTSC_HD_NonDropFrame:
    case ZOR::kDisplayMode_Video60:
      return 60;
    case ZOR::kDisplayMode_Milliseconds:
      return 1000;
    default:
      break;
  }
  if (rate == Rates::kFrameRate_VideoNTSC) return 30;
  if (rate == Rates::kFrameRate_VideoNTSC_HD) return 60;
  if (rate == Rates::kFrameRate_23976) return 24;
  return static_cast<int64_t>(rate.GetValue());
}

// How many digits of a separator-free text are frames: the library splits
// such text from the right by the rate it reads at (1000 fps in mode 201).
size_t FrameDigits(uint32_t mode, FrameRate rate) {
  const double fps = mode == ZOR::kDisplayMode_Milliseconds ? 1000.0 : rate.GetValue();
  return fps > 10000.0 ? 5 : fps > 1000.0 ? 4 : fps > 100.0 ? 3 : 2;
}

// The fields that typed timecode gives, read in the shapes the library reads.
struct TypedFields {
  bool negative = false;
  bool frameCount = false;  // ":250", a plain count of frames
  int64_t hours = 0, minutes = 0, seconds = 0, frames = 0;
};

// A run of digits as a number; a value too large for 64 bits is kept as the
// largest, which every check refuses.
int64_t DigitsValue(std::string_view digits) {
  if (digits.empty()) return 0;
  return ParseNumber<int64_t>(digits).value_or(std::numeric_limits<int64_t>::max());
}

bool IsSeparator(char c) { return c == ':' || c == ';' || c == '.'; }

// nullopt for text the library will refuse anyway.
std::optional<TypedFields> SplitTypedFields(std::string_view text, size_t frameDigits) {
  TypedFields typed;
  if (!text.empty() && (text[0] == '-' || text[0] == '+')) {
    typed.negative = text[0] == '-';
    text.remove_prefix(1);
  }
  const bool leadingSeparator = !text.empty() && IsSeparator(text[0]);
  if (leadingSeparator) text.remove_prefix(1);
  std::vector<std::string_view> fields;
  size_t start = 0;
  for (size_t i = 0; i <= text.size(); ++i) {
    if (i < text.size() && !IsSeparator(text[i])) {
      if (text[i] < '0' || text[i] > '9') return std::nullopt;
      continue;
    }
    fields.push_back(text.substr(start, i - start));
    start = i + 1;
  }
  if (text.empty() || fields.size() > 4) return std::nullopt;
  if (fields.size() > 1 && fields.back().empty()) fields.back() = "0";  // "10:" is 10 seconds
  for (std::string_view field : fields) {
    if (field.empty()) return std::nullopt;
  }
  if (fields.size() == 1 && leadingSeparator) {
    typed.frameCount = true;
    return typed;
  }
  if (fields.size() == 1) {  // digits alone: frames, seconds, minutes, hours from the right
    const std::string_view digits = fields[0];
    const size_t split = digits.size() > frameDigits ? digits.size() - frameDigits : 0;
    typed.frames = DigitsValue(digits.substr(split));
    std::string_view rest = digits.substr(0, split);
    for (int64_t* field : {&typed.seconds, &typed.minutes}) {
      const size_t at = rest.size() > 2 ? rest.size() - 2 : 0;
      *field = DigitsValue(rest.substr(at));
      rest = rest.substr(0, at);
    }
    typed.hours = DigitsValue(rest);
    return typed;
  }
  int64_t* slots[4] = {&typed.hours, &typed.minutes, &typed.seconds, &typed.frames};
  for (size_t i = 0; i < fields.size(); ++i) *slots[4 - fields.size() + i] = DigitsValue(fields[i]);
  return typed;
}

// Why the fields are not a timecode of the mode, or nullopt when they are.
std::optional<std::string> FieldFault(const TypedFields& typed, uint32_t mode, int64_t fps,
                                      bool over24Hours) {
  if (typed.frameCount) return std::nullopt;
  if (typed.minutes > 59) return "minutes must be 0 to 59";
  if (typed.seconds > 59) return "seconds must be 0 to 59";
  if (typed.frames >= fps) return "frames must be below " + std::to_string(fps) + " in this mode";
  if (typed.hours > 23 && !over24Hours) return "hours must be 0 to 23 (--over-24h allows more)";
  const int64_t dropped = mode == ZOR::kDisplayMode_VideoNTSC_DropFrame      ? 2
                          : mode == ZOR::kDisplayMode_VideoNTSC_HD_DropFrame ? 4
                                                                             : 0;
  if (typed.minutes % 10 != 0 && typed.seconds == 0 && typed.frames < dropped) {
    return "drop-frame timecode has no frame " + std::to_string(typed.frames) +
           " at the start of minute " + std::to_string(typed.minutes);
  }
  return std::nullopt;
}

// ---- The command ---------------------------------------------------------------

class TimecodeCommand final : public Command {
 public:
  void Define(CLI::App& app) override {
    app.add_option("TEXT", text_, "the timecode to read (-- before a TEXT that starts with -)")
        ->type_name("");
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
                   "the rate that --to native, frames, feet16 and feet35 count at (the --rate)")
        ->type_name("R");
    app.add_option("--add", add_, "step the fields first (a leading - steps back)")
        ->type_name("H:M:S:F");
    app.add_option("--add-feet", addFeet_, "step by feet and frames first")->type_name("FEET+FR");
    app.add_flag(
        "--lenient", lenient_,
        "read TEXT the library's forgiving way: fields carry (00:61:00:00 is 01:01:00:00)");
    app.add_flag("--over-24h", over24Hours_, "accept hours from 24 up and count them as given");
    app.add_flag("--show-sign", style_.mShowSign, "write + or - before the time");
    app.add_flag("--no-hours", noHours_, "leave the hours field out");
    app.add_flag("--no-zero-pad", style_.mSuppressLeadingZeros,
                 "write fields without leading zeros");
    app.add_flag("--subtract-one-frame", style_.mSubtractOneFrame,
                 "read and show the frame before the time");
    app.add_flag("--json", json_, "print ticks, seconds, frames and the text as JSON");
    app.footer(
        "Reads TEXT as timecode in --mode at --rate and prints it in the --to mode.\n"
        "Minutes and seconds must be 0 to 59, frames below the frames per second of\n"
        "the mode, hours 0 to 23, and drop-frame numbers must exist.\n\n"
        "  zor timecode 00:59:59:29 --mode ntsc-df --add 0:0:0:1      => 01;00;00;00\n"
        "  zor timecode 01:00:00:00 --mode pal --to frames            => 90000\n"
        "  zor timecode 00:00:01:12 --mode pal --to native --to-rate 48000\n"
        "                                                             => 00:00:01:23040\n");
  }

  void Run() override {
    const bool byFrame = frames_->count() != 0;
    if (byFrame == text_.has_value()) {
      throw UsageError{byFrame ? "give either TEXT or --frames N" : "give one timecode TEXT"};
    }
    if (text_ && text_->empty()) throw UsageError{"the timecode TEXT is empty"};
    const ModeName& from = ParseMode(from_);
    const ModeName& to = to_ ? ParseMode(*to_) : from;
    const FrameRate rate = rate_ ? ParseRate(*rate_) : from.defaultRate;
    const FrameRate toRate = toRate_ ? ParseRate(*toRate_) : rate;
    style_.mHoursDisplay = noHours_ ? 0 : 1;

    const Time time = byFrame ? Time(frame_, rate) : Read(*text_, from.mode, rate);
    Timecode timecode(time, rate, from.mode, style_);
    if (add_) {
      auto f = ParseStep(*add_, ':', 4);
      timecode.IncrementHMSF(f[0], f[1], f[2], f[3]);
    }
    if (addFeet_) {
      auto f = ParseStep(*addFeet_, '+', 2);
      timecode.IncrementFeetFrames(f[0], f[1]);
    }
    timecode.SetFormat(to.mode, toRate);

    const std::string text = baltrun::utility::UTF16to8(timecode.GetString());
    if (json_) {
      const Time shown = timecode.GetTime();
      nlohmann::ordered_json out;
      out["ticks"] = shown.GetTicks();
      out["seconds"] =
          static_cast<double>(shown.GetTicks()) / static_cast<double>(ZOR::kTicksPerSecond);
      out["frames"] = shown.ToFrame64(toRate);
      out["text"] = text;
      std::puts(out.dump().c_str());
    } else {
      std::puts(text.c_str());
    }
  }

 private:
  // The time TEXT stands for; throws Failure for text that is no timecode.
  Time Read(const std::string& text, uint32_t mode, FrameRate rate) const {
    const auto invalid = [&](const std::string& why) {
      return Failure{"invalid timecode '" + text + "'" + (why.empty() ? "" : ": " + why)};
    };
    Time time = Timecode::StringToTime(baltrun::utility::UTF8to16(text), rate, mode,
                                       style_.mSubtractOneFrame);
    if (time == ZOR::kTime_Invalid) throw invalid("");
    if (IsFeetOrCount(mode)) return time;
    const auto typed = SplitTypedFields(text, FrameDigits(mode, rate));
    if (!typed) throw invalid("");
    if (!lenient_) {
      if (auto fault = FieldFault(*typed, mode, FramesPerSecond(mode, rate), over24Hours_)) {
        throw invalid(*fault);
      }
    }
    if (over24Hours_ && typed->hours >= 24) {  // the library counts hours modulo 24
      if (typed->hours > 99) throw invalid("hours must be 0 to 99");
      const Time hour = Timecode::StringToTime(u"01:00:00:00", rate, mode, false);
      const Time days = hour * static_cast<int32_t>(typed->hours / 24 * 24);
      time = typed->negative ? time - days : time + days;
    }
    return time;
  }

  std::optional<std::string> text_;
  CLI::Option* frames_ = nullptr;
  int64_t frame_ = 0;
  std::string from_ = "ntsc-df";
  std::optional<std::string> to_, rate_, toRate_, add_, addFeet_;
  bool lenient_ = false;
  bool over24Hours_ = false;
  bool noHours_ = false;
  bool json_ = false;
  Timecode::Style style_;
};

}  // namespace

std::unique_ptr<Command> MakeTimecodeCommand() { return std::make_unique<TimecodeCommand>(); }

}  // namespace zortool

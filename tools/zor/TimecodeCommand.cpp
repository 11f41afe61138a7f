// zor timecode: read, step and show timecode in any display mode.
#include <zorfoundation/Time.h>

#include <array>
#include <cinttypes>
#include <cstdio>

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
  auto code = ParseInteger(text);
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
  size_t slash = text.find('/');
  if (slash == std::string::npos) {
    value = ParseNumber(text).value_or(0);
  } else {
    auto numerator = ParseNumber(text.substr(0, slash));
    auto denominator = ParseNumber(text.substr(slash + 1));
    if (numerator && denominator && *denominator > 0) value = *numerator / *denominator;
  }
  if (!(value >= 0.001 && value <= 1e6)) {
    throw UsageError{"invalid rate '" + text + "': give frames per second from 0.001 to 1000000"};
  }
  return FrameRate(value);
}

// "H:M:S:F" (a leading "-" steps backward) => the four amounts.
std::array<int32_t, 4> ParseFields(const std::string& text, char separator, size_t count) {
  std::array<int32_t, 4> fields{};
  bool negative = !text.empty() && text[0] == '-';
  std::string rest = negative ? text.substr(1) : text;
  size_t field = 0;
  for (size_t start = 0; field < count; ++field) {
    size_t end = rest.find(separator, start);
    if ((end == std::string::npos) != (field + 1 == count)) break;
    auto value = ParseInteger(rest.substr(start, end == std::string::npos ? end : end - start));
    if (!value || *value < 0 || *value > 1000000) break;
    fields[field] = static_cast<int32_t>(negative ? -*value : *value);
    start = end + 1;
  }
  if (field != count) {
    throw UsageError{"invalid step '" + text + "'"};
  }
  return fields;
}

Timecode::Style StyleFrom(const Arguments& arguments) {
  Timecode::Style style;
  style.mHoursDisplay = arguments.Has("no-hours") ? 0 : 1;
  style.mSuppressLeadingZeros = arguments.Has("no-zero-pad");
  style.mShowSign = arguments.Has("show-sign");
  style.mSubtractOneFrame = arguments.Has("subtract-one-frame");
  return style;
}

void PrintJson(const Timecode& shown, FrameRate rate) {
  Time time = shown.GetTime();
  std::string text = baltrun::utility::UTF16to8(shown.GetString());
  std::printf("{\"ticks\": %" PRId64 ", \"seconds\": %.9f, \"frames\": %" PRId64
              ", \"text\": \"%s\"}\n",
              time.GetTicks(),
              static_cast<double>(time.GetTicks()) / static_cast<double>(ZOR::kTicksPerSecond),
              time.ToFrame64(rate), text.c_str());
}

int RunTimecode(const std::vector<std::string>& words) {
  Arguments arguments(words, {"mode", "rate", "to", "frames", "add", "add-feet"},
                      {"show-sign", "no-hours", "no-zero-pad", "subtract-one-frame", "json"});
  const auto& positional = arguments.Positional();
  const bool byFrame = arguments.Has("frames");
  if (positional.size() != (byFrame ? 0u : 1u)) {
    throw UsageError{byFrame ? "give either TEXT or --frames N" : "give one timecode TEXT"};
  }
  const ModeName& from = ParseMode(arguments.Value("mode").value_or("ntsc-df"));
  const ModeName& to = arguments.Has("to") ? ParseMode(*arguments.Value("to")) : from;
  const FrameRate rate =
      arguments.Has("rate") ? ParseRate(*arguments.Value("rate")) : from.defaultRate;
  const Timecode::Style style = StyleFrom(arguments);

  Time time;
  if (byFrame) {
    time = Time(arguments.Integer("frames", 0, -100000000000, 100000000000), rate);
  } else {
    UTF16String text = baltrun::utility::UTF8to16(positional[0]);
    time = Timecode::StringToTime(text, rate, from.mode, style.mSubtractOneFrame);
    if (time == ZOR::kTime_Invalid) throw Failure{"invalid timecode '" + positional[0] + "'"};
  }

  Timecode timecode(time, rate, from.mode, style);
  if (auto step = arguments.Value("add")) {
    auto f = ParseFields(*step, ':', 4);
    timecode.IncrementHMSF(f[0], f[1], f[2], f[3]);
  }
  if (auto step = arguments.Value("add-feet")) {
    auto f = ParseFields(*step, '+', 2);
    timecode.IncrementFeetFrames(f[0], f[1]);
  }
  timecode.SetFormat(to.mode, rate);

  if (arguments.Has("json")) {
    PrintJson(timecode, rate);
  } else {
    std::puts(baltrun::utility::UTF16to8(timecode.GetString()).c_str());
  }
  return kSuccess;
}

}  // namespace

const Command& TimecodeCommand() {
  static const Command command{
      "timecode", "read, step and convert timecode between display modes",
      "usage: zor timecode TEXT [options]\n"
      "       zor timecode --frames N [options]\n\n"
      "Reads TEXT as timecode in --mode (default ntsc-df) at --rate (default:\n"
      "the rate the mode counts at) and prints it in the --to mode.\n\n"
      "options:\n"
      "  --mode M, --to M     film24 pal ntsc-df ntsc-ndf 30 pal-hd ntsc-hd-df\n"
      "                       ntsc-hd-ndf 60 frames 23976 feet16 feet35 native ms,\n"
      "                       or a code (100-112, 200, 201)\n"
      "  --rate R             frames per second: 25, 30000/1001, ntsc, ntsc-hd, 23.976\n"
      "  --frames N           start from frame N instead of TEXT\n"
      "  --add H:M:S:F        step the fields first (a leading - steps back)\n"
      "  --add-feet FEET+FR   step by feet and frames first\n"
      "  --show-sign          write + or - before the time\n"
      "  --no-hours           leave the hours field out\n"
      "  --no-zero-pad        write fields without leading zeros\n"
      "  --subtract-one-frame read and show the frame before the time\n"
      "  --json               print ticks, seconds, frames and the text\n\n"
      "  zor timecode 00:59:59:29 --mode ntsc-df --add 0:0:0:1      => 01;00;00;00\n"
      "  zor timecode 01:00:00:00 --mode pal --to frames            => 90000\n",
      &RunTimecode};
  return command;
}

}  // namespace zortool

// Random text, rate, mode and style through the timecode parser, the
// formatter and the increments, and through the zorfoundation layer's strict
// reading, which must agree with the library wherever it accepts. Input: a mode byte, a rate byte (or a raw
// ticks-per-frame value), a flags byte, four step values, then the text, one
// byte a code unit.
#include <zorfoundation/app/Timecode.h>
#include <zorfoundation/Time.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>
#include <string_view>

namespace {

using namespace ZOR;
using namespace ZOR::FrameRates;

const uint32_t kModes[] = {100, 101, 102, 103, 104, 105, 106, 107, 108,
                           109, 110, 111, 112, 200, 201, 150};
const FrameRate kRates[] = {kFrameRate_Video15,     kFrameRate_23976,       kFrameRate_Film24,
                            kFrameRate_VideoPAL,    kFrameRate_VideoNTSC,   kFrameRate_Video30,
                            kFrameRate_VideoPAL_HD, kFrameRate_VideoNTSC_HD, kFrameRate_Video60,
                            kFrameRate_Audio48000,  kFrameRate_Audio192000, kFrameRate_Zero,
                            FrameRate::Create(0),   FrameRate::Create(1),   FrameRate::Create(-1),
                            FrameRate(0.5)};

// Reads a value from the front of the input; zeros once it runs out.
template <typename T>
T Take(const uint8_t*& data, size_t& size) {
  T value{};
  const size_t count = size < sizeof(T) ? size : sizeof(T);
  std::memcpy(&value, data, count);
  data += count;
  size -= count;
  return value;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const uint32_t mode = kModes[Take<uint8_t>(data, size) % std::size(kModes)];
  const uint8_t rateByte = Take<uint8_t>(data, size);
  const FrameRate rate = rateByte < std::size(kRates) ? kRates[rateByte]
                                                      : FrameRate::Create(Take<int64_t>(data, size));
  const uint8_t flags = Take<uint8_t>(data, size);
  int32_t steps[4];
  for (int32_t& step : steps) step = Take<int8_t>(data, size);  // small steps reach the edges
  if (flags & 0x40) steps[3] = Take<int32_t>(data, size);

  Timecode::Style style;
  style.mShowSign = flags & 0x01;
  style.mSuppressLeadingZeros = flags & 0x02;
  style.mSubtractOneFrame = flags & 0x04;
  style.mHoursDisplay = (flags & 0x08) ? 0 : 1;
  const bool addOneFrame = flags & 0x10;

  UTF16String text(data, data + size);
  const Time time = Timecode::StringToTime(text, rate, mode, addOneFrame);
  Timecode timecode(time, rate, mode, style);
  const UTF16String shown = timecode.GetString();
  if (shown.empty() || shown.size() > 64) std::abort();

  // What was written reads back without fault, and the steps stay defined.
  Timecode::StringToTime(shown, rate, mode, style.mSubtractOneFrame);
  timecode.IncrementHMSF(steps[0], steps[1], steps[2], steps[3]);
  timecode.GetString();
  Timecode copy(timecode);  // rebuilt from the stepped time
  copy = timecode;
  copy.GetString();
  timecode.IncrementFeetFrames(steps[0], steps[3]);
  timecode.SetFormat(kModes[static_cast<uint32_t>(steps[1]) % std::size(kModes)], rate);
  timecode.GetString();
  if (flags & 0x20) timecode.SetTime(shown);

  // The layer reads the same bytes as UTF-8.
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const Time library = Timecode::StringToTime(text, rate, mode, false);
  std::error_code error;
  const Time lenient = zorfoundation::ParseTimecode(bytes, rate, mode, {.lenient = true}, error);
  if (!error && lenient != library) std::abort();
  const Time strict = zorfoundation::ParseTimecode(bytes, rate, mode, {}, error);
  if (!error && strict != library) std::abort();
  if (error) return 0;
  // What the layer writes of a strictly read time reads back as the time's
  // nearest frame, where the own rate counts as many frames a second as the
  // mode shows (the library carries frames above the own rate).
  const std::string written = zorfoundation::FormatTimecode(strict, rate, mode, {}, error);
  if (error) std::abort();
  if ((zorfoundation::CountsAtOwnRate(mode) || rate >= FrameRate(1000.0)) &&
      zorfoundation::ParseTimecode(written, rate, mode, {.over24h = true}, error) !=
          zorfoundation::RoundToFrame(strict, rate, mode,
                                      zorfoundation::TimecodeRounding::kNearest)) {
    std::abort();
  }
  zorfoundation::StepTimecode(strict, rate, mode, {steps[0], steps[1], steps[2], steps[3]},
                              {.over24h = (flags & 0x80) != 0}, error);
  return 0;
}

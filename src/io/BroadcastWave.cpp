// The Broadcast WAV chunks: "bext" read and written field by field, the
// timecode of iXML read with pugixml and written as a small document, and
// the file's start as time and timecode.
//
// A "bext" body is, in order: Description (256 bytes), Originator (32),
// OriginatorReference (32), OriginationDate (10), OriginationTime (8),
// TimeReference (64 bits, low half first), Version (16 bits), UMID (64
// bytes), five 16-bit loudness values, 180 reserved bytes, then the coding
// history as text to the end of the chunk.
#include "io/BroadcastWave.h"

#include <pugixml.hpp>

#include <charconv>
#include <cstring>
#include <numeric>

namespace ZORFoundation::io::broadcast {
namespace {

using zorfoundation::BroadcastExtension;
using zorfoundation::IXMLTimecode;

// One text field of a "bext" body: its offset and size.
struct TextField {
  // The member pointer lets ParseBext and BuildChunks walk the same table, so reading and writing
  // cannot disagree on a field's place.
  size_t offset, size;
  std::string BroadcastExtension::*member;
};

constexpr TextField kTextFields[] = {
    {0, 256, &BroadcastExtension::description},
    {256, 32, &BroadcastExtension::originator},
    {288, 32, &BroadcastExtension::originatorReference},
    {320, 10, &BroadcastExtension::originationDate},
    {330, 8, &BroadcastExtension::originationTime},
};
// These offsets follow on from the text fields: 330 + 8 = 338, then 8 bytes to 346, 2 to 348 and
// 64 to 412. The loudness values end at 422, and 180 reserved bytes complete kBextFieldsSize.
constexpr size_t kTimeReferenceOffset = 338;
constexpr size_t kVersionOffset = 346;
constexpr size_t kUmidOffset = 348;
constexpr size_t kLoudnessOffset = 412;

// In the order of the values in the body; both directions step through it 2 bytes at a time.
constexpr int16_t BroadcastExtension::*kLoudness[] = {
    &BroadcastExtension::loudnessValue, &BroadcastExtension::loudnessRange,
    &BroadcastExtension::maxTruePeakLevel, &BroadcastExtension::maxMomentaryLoudness,
    &BroadcastExtension::maxShortTermLoudness,
};

uint16_t Le16(const unsigned char* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
// Starts from the last byte, the most significant, so the result does not depend on the host's
// byte order. The low-half-first layout of TimeReference is the same as one little-endian 64-bit
// number.
uint64_t Le64(const unsigned char* p) {
  uint64_t value = 0;
  for (int i = 7; i >= 0; --i) value = value << 8 | p[i];
  return value;
}

// The bytes up to the first NUL or the end of the field.
std::string FieldText(const unsigned char* field, size_t size) {
  const auto* text = reinterpret_cast<const char*>(field);
  // A field filled to its last byte has no NUL, so the search is bounded by the field's size.
  return std::string(text, strnlen(text, size));
}

// Appends the lowest `bytes` bytes of the value, least significant first: 0x1234 in 2 bytes
// becomes 34 12. Higher bytes are dropped.
void PutLe(std::string& out, uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>(value >> (8 * i)));
}

// The size field counts the body without its pad byte. A 603-byte body is announced as 603 but
// takes 8 + 603 + 1 = 612 bytes, which keeps the next chunk on an even offset.
void PutChunk(std::string& out, const char (&id)[5], const std::string& body) {
  out.append(id, 4);
  PutLe(out, body.size(), 4);
  out += body;
  if (body.size() % 2 != 0) out.push_back('\0');
}

// "30000/1001", "25/1", "25" => the fraction; false for other text.
bool ParseRate(std::string_view text, IXMLTimecode& out) {
  // The whole text must be digits: a sign, an inner space, trailing characters, an overflow of 32
  // bits or a value of zero all fail. "30000 / 1001" is therefore refused.
  const auto number = [](std::string_view digits, uint32_t& value) {
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    return error == std::errc() && end == digits.data() + digits.size() && value != 0;
  };
  const size_t slash = text.find('/');
  // A rate without a slash is a whole number over 1. On failure `out` may already be partly
  // changed, so ParseIXMLTimecode passes a local.
  out.rateDenominator = 1;
  if (slash == std::string_view::npos) return number(text, out.rateNumerator);
  return number(text.substr(0, slash), out.rateNumerator) &&
         number(text.substr(slash + 1), out.rateDenominator);
}

// The view points into `text` and must not outlive it. Text of white space alone returns early,
// since substr would throw for npos.
std::string_view Trimmed(const char* text) {
  std::string_view view(text);
  const size_t first = view.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos) return {};
  return view.substr(first, view.find_last_not_of(" \t\r\n") - first + 1);
}

}  // namespace

// Fills a local and moves it to `out` at the end, so a body that is too short leaves `out`
// untouched.
bool ParseBext(const unsigned char* body, size_t size, BroadcastExtension& out) {
  if (size < kBextFieldsSize) return false;
  BroadcastExtension bext;
  for (const TextField& field : kTextFields) bext.*field.member = FieldText(body + field.offset, field.size);
  bext.timeReference = Le64(body + kTimeReferenceOffset);
  bext.version = Le16(body + kVersionOffset);
  // The UMID is read from version 1 on and the loudness values from version 2 on. For older
  // versions those bytes are ignored and the members keep their defaults.
  if (bext.version >= 1) std::memcpy(bext.umid.data(), body + kUmidOffset, bext.umid.size());
  if (bext.version >= 2) {
    for (size_t i = 0; i < std::size(kLoudness); ++i) {
      bext.*kLoudness[i] = static_cast<int16_t>(Le16(body + kLoudnessOffset + 2 * i));
    }
  }
  // A body of exactly kBextFieldsSize bytes gives an empty history.
  bext.codingHistory = FieldText(body + kBextFieldsSize, size - kBextFieldsSize);
  out = std::move(bext);
  return true;
}

bool ParseIXMLTimecode(const char* text, size_t size, IXMLTimecode& out, bool& found) {
  found = false;
  pugi::xml_document document;
  if (!document.load_buffer(text, size, pugi::parse_default)) return false;
  // pugixml returns an empty node for a missing child, and looking up a child of that is harmless,
  // so one test of `rate` covers all three levels.
  const pugi::xml_node speed = document.child("BWFXML").child("SPEED");
  const pugi::xml_node rate = speed.child("TIMECODE_RATE");
  if (!rate) return true;
  IXMLTimecode timecode;
  if (!ParseRate(Trimmed(rate.child_value()), timecode)) return false;
  const std::string_view flag = Trimmed(speed.child("TIMECODE_FLAG").child_value());
  // A missing flag or any other text counts as non-drop.
  timecode.dropFrame = flag == "DF" || flag == "df";
  out = timecode;
  found = true;
  return true;
}

// Puts "bext" before iXML. The fixed part starts as zeros, so the unused ends of text fields and
// the reserved bytes need no writing of their own.
std::string BuildChunks(const zorfoundation::BroadcastWAVChunks& chunks, uint32_t sampleRate) {
  std::string out;
  if (chunks.hasBext) {
    const BroadcastExtension& bext = chunks.bext;
    std::string body(kBextFieldsSize, '\0');
    for (const TextField& field : kTextFields) {
      const std::string& text = bext.*field.member;
      // Replaces as many bytes as it inserts, so the body keeps its length and later offsets stay
      // valid. A 40-character originator is cut to its first 32; a shorter one keeps zeros behind
      // it.
      body.replace(field.offset, std::min(text.size(), field.size), text, 0, field.size);
    }
    std::string numbers;
    PutLe(numbers, bext.timeReference, 8);
    PutLe(numbers, bext.version, 2);
    numbers.append(reinterpret_cast<const char*>(bext.umid.data()), bext.umid.size());
    // Cast to 16 bits unsigned first, so a negative value keeps its two's complement bytes, which
    // ParseBext casts back.
    for (const auto member : kLoudness) PutLe(numbers, static_cast<uint16_t>(bext.*member), 2);
    // With a 64-byte UMID, this run is 8 + 2 + 64 + 10 = 84 bytes long and ends at 422, just
    // before the reserved bytes.
    body.replace(kTimeReferenceOffset, numbers.size(), numbers);
    body += bext.codingHistory;
    PutChunk(out, "bext", body);
  }
  if (chunks.hasIXMLTimecode) {
    const IXMLTimecode& timecode = chunks.timecode;
    pugi::xml_document document;
    pugi::xml_node root = document.append_child("BWFXML");
    root.append_child("IXML_VERSION").text().set("1.61");
    pugi::xml_node speed = root.append_child("SPEED");
    const std::string rate =
        std::to_string(timecode.rateNumerator) + "/" + std::to_string(timecode.rateDenominator);
    speed.append_child("TIMECODE_RATE").text().set(rate.c_str());
    speed.append_child("TIMECODE_FLAG").text().set(timecode.dropFrame ? "DF" : "NDF");
    // The iXML time stamp repeats the one in "bext", so without "bext" there is none to write. Its
    // halves are decimal numbers: 16588800000 samples give HI 3 and LO 3703898112.
    if (chunks.hasBext) {
      const uint64_t samples = chunks.bext.timeReference;
      speed.append_child("TIMESTAMP_SAMPLE_RATE").text().set(std::to_string(sampleRate).c_str());
      speed.append_child("TIMESTAMP_SAMPLES_SINCE_MIDNIGHT_HI")
          .text()
          .set(std::to_string(samples >> 32).c_str());
      speed.append_child("TIMESTAMP_SAMPLES_SINCE_MIDNIGHT_LO")
          .text()
          .set(std::to_string(samples & 0xFFFFFFFF).c_str());
    }
    // Appends, because pugixml may hand over the document in several pieces.
    struct Writer final : pugi::xml_writer {
      void write(const void* data, size_t size) override {
        text.append(static_cast<const char*>(data), size);
      }
      std::string text;
    } writer;
    document.save(writer, "", pugi::format_raw, pugi::encoding_utf8);
    PutChunk(out, "iXML", writer.text);
  }
  return out;
}

}  // namespace ZORFoundation::io::broadcast

namespace zorfoundation {

// Turns the sample count since midnight into ticks, dropping any fraction of a tick. At 48000 Hz,
// 172824000 samples are 3600 whole seconds and a remainder of 24000, which is half a second more.
ZOR::Time StartTime(const WAVDetails& details) {
  if (!details.broadcast.hasBext || details.info.sampleRate == 0 ||
      details.info.sampleRate > ZOR::kMaxWAVSampleRate) {
    return ZOR::kTime_Invalid;
  }
  // Whole seconds, then the remainder: remainder × ticks a second stays
  // below 2^63 for any rate up to kMaxWAVSampleRate.
  const uint64_t rate = details.info.sampleRate;
  const uint64_t seconds = details.broadcast.bext.timeReference / rate;
  const uint64_t remainder = details.broadcast.bext.timeReference % rate;
  constexpr uint64_t kTicks = ZOR::kTicksPerSecond;
  // Keeps one second's ticks in reserve, as the remainder adds less than that; the sum then fits a
  // signed 64-bit value.
  if (seconds > (INT64_MAX - kTicks) / kTicks) return ZOR::kTime_Invalid;
  return ZOR::Time(static_cast<int64_t>(seconds * kTicks + remainder * kTicks / rate));
}

// Finds the frame rate and display mode for a rate in the table. When it returns false, `rate` and
// `mode` are unchanged.
bool IXMLTimecodeFormat(const IXMLTimecode& timecode, ZOR::FrameRate& rate, uint32_t& mode) {
  namespace Rates = ZOR::FrameRates;
  struct Format {
    uint32_t numerator, denominator;
    ZOR::FrameRate rate;
    // Where both modes are the same, the drop-frame flag has no effect on the result.
    uint32_t mode, dropMode;
  };
  static constexpr Format kFormats[] = {
      {24000, 1001, Rates::kFrameRate_23976, ZOR::kDisplayMode_23976, ZOR::kDisplayMode_23976},
      {24, 1, Rates::kFrameRate_Film24, ZOR::kDisplayMode_Film24, ZOR::kDisplayMode_Film24},
      {25, 1, Rates::kFrameRate_VideoPAL, ZOR::kDisplayMode_VideoPAL, ZOR::kDisplayMode_VideoPAL},
      {30000, 1001, Rates::kFrameRate_VideoNTSC, ZOR::kDisplayMode_VideoNTSC_NonDropFrame,
       ZOR::kDisplayMode_VideoNTSC_DropFrame},
      {30, 1, Rates::kFrameRate_Video30, ZOR::kDisplayMode_Video30, ZOR::kDisplayMode_Video30},
      {50, 1, Rates::kFrameRate_VideoPAL_HD, ZOR::kDisplayMode_VideoPAL_HD,
       ZOR::kDisplayMode_VideoPAL_HD},
      {60000, 1001, Rates::kFrameRate_VideoNTSC_HD, ZOR::kDisplayMode_VideoNTSC_HD_NonDropFrame,
       ZOR::kDisplayMode_VideoNTSC_HD_DropFrame},
      {60, 1, Rates::kFrameRate_Video60, ZOR::kDisplayMode_Video60, ZOR::kDisplayMode_Video60},
  };
  if (timecode.rateNumerator == 0 || timecode.rateDenominator == 0) return false;
  // Reduces the fraction so that equal rates match: 50/2 becomes 25/1, and 60000/2002 becomes
  // 30000/1001. The zero test above also keeps the divisor from being 0.
  const uint32_t common = std::gcd(timecode.rateNumerator, timecode.rateDenominator);
  for (const Format& format : kFormats) {
    if (timecode.rateNumerator / common == format.numerator &&
        timecode.rateDenominator / common == format.denominator) {
      rate = format.rate;
      mode = timecode.dropFrame ? format.dropMode : format.mode;
      return true;
    }
  }
  return false;
}

// The reverse of StartTime. Rounding to the nearest sample makes up for the fraction of a tick
// lost there, as long as a sample lasts more than two ticks. Times before zero or beyond 24 hours,
// and unusable rates, give 0, the same value as midnight.
uint64_t TimeReferenceOf(ZOR::Time time, uint32_t sampleRate) {
  constexpr int64_t kTicks = ZOR::kTicksPerSecond;
  const int64_t ticks = time.GetTicks();
  if (ticks < 0 || ticks > 24 * 3600 * kTicks || sampleRate == 0 ||
      sampleRate > ZOR::kMaxWAVSampleRate) {
    return 0;
  }
  // Whole seconds, then the remainder rounded: both products stay below 2^63.
  const auto seconds = static_cast<uint64_t>(ticks / kTicks);
  const auto remainder = static_cast<uint64_t>(ticks % kTicks);
  return seconds * sampleRate + (remainder * sampleRate + kTicks / 2) / kTicks;
}

ZOR::Timecode StartTimecode(const WAVDetails& details, ZOR::FrameRate rate, uint32_t mode) {
  const ZOR::Time start = StartTime(details);
  const int64_t ticksPerFrame = rate.GetTicksPerFrame();
  // An invalid start is passed on as it is, and a frame length that is unusable never reaches the
  // division below.
  if (start == ZOR::kTime_Invalid || ticksPerFrame <= 0 ||
      ticksPerFrame == ZOR::kInvalidTicksPerFrame) {
    return ZOR::Timecode(start, rate, mode);
  }
  // Rounds to the nearest frame, a half going up, then rebuilds the time from the frame count so
  // that it lies on a frame boundary. With frames of 100 ticks, 249 gives frame 2 and 250 gives
  // frame 3.
  const int64_t frames = (start.GetTicks() + ticksPerFrame / 2) / ticksPerFrame;
  return ZOR::Timecode(ZOR::Time(frames, rate), rate, mode);
}

}  // namespace zorfoundation

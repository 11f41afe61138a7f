// zor wav and zor bmp: a sine tone and colour bars through the writers.
#include <zorfoundation/app/Media.h>
#include <zorfoundation/app/Timecode.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

#include "Command.h"
#include "Media.h"
#include "Names.h"
#include "OutputFile.h"

namespace zortool {
namespace {

using Korvanta::AudioInfo;

// One encoding of a sample: its name on the command line, the library's code for it and the
// numbers EncodeSample works with.
struct SampleFormat {
  const char* name;
  Korvanta::enumVAudioSampleSize code;
  int bytes;
  double peak;  // the integer that stands for 1.0
};

constexpr SampleFormat kSampleFormats[] = {
    {"8", Korvanta::kVAudioSampleSize8, 1, 127.0},
    {"16", Korvanta::kVAudioSampleSize16, 2, 32767.0},
    {"24", Korvanta::kVAudioSampleSize24, 3, 8388607.0},
    {"32", Korvanta::kVAudioSampleSize32, 4, 2147483647.0},
    {"float", Korvanta::kVAudioSampleSize32Float, 4, 1.0},
};

// The result refers into the static table, so it stays valid for the whole run. The text must
// match a name exactly.
const SampleFormat& ParseSampleFormat(const std::string& text) {
  for (const SampleFormat& format : kSampleFormats) {
    if (text == format.name) return format;
  }
  throw UsageError{"--bits must be 8, 16, 24, 32 or float, not '" + text + "'"};
}

struct LayoutName {
  const char* name;
  ZOR::PCMFileLayout layout;
};

constexpr LayoutName kLayouts[] = {
    {"classic", ZOR::PCMFileLayout::kClassic},
    {"extensible", ZOR::PCMFileLayout::kExtensible},
    {"auto", ZOR::PCMFileLayout::kAuto},
};

ZOR::PCMFileLayout ParseLayout(const std::string& text) {
  for (const LayoutName& entry : kLayouts) {
    if (text == entry.name) return entry.layout;
  }
  throw UsageError{"--layout must be classic, extensible or auto, not '" + text + "'"};
}

// The timecode rates of --timecode-rate, as iXML states them.
struct TimecodeRateName {
  const char* name;
  zorfoundation::IXMLTimecode timecode;
};

// Each rate is an exact fraction followed by the drop-frame flag: 30000/1001 is 29.97 frames a
// second, and only the two "df" rows set the flag.
constexpr TimecodeRateName kTimecodeRates[] = {
    {"23.976", {24000, 1001, false}}, {"24", {24, 1, false}},
    {"25", {25, 1, false}},           {"29.97df", {30000, 1001, true}},
    {"29.97ndf", {30000, 1001, false}}, {"30", {30, 1, false}},
    {"50", {50, 1, false}},           {"59.94df", {60000, 1001, true}},
    {"59.94ndf", {60000, 1001, false}}, {"60", {60, 1, false}},
};

// The "bext" and iXML chunks that start the file at `timecode` (H:M:S:F) at
// `rateName` for a file of `sampleRate` samples a second.
zorfoundation::BroadcastWAVChunks StartChunks(const std::string& timecode,
                                              const std::string& rateName, int32_t sampleRate) {
  // Stays null until a name matches. The names are all different, so running the loop to its end
  // cannot replace a match.
  const TimecodeRateName* named = nullptr;
  for (const TimecodeRateName& entry : kTimecodeRates) {
    if (rateName == entry.name) named = &entry;
  }
  if (named == nullptr) {
    throw UsageError{"--timecode-rate must be 23.976, 24, 25, 29.97df, 29.97ndf, 30, 50, "
                     "59.94df, 59.94ndf or 60, not '" + rateName + "'"};
  }
  ZOR::FrameRate rate;
  uint32_t mode = 0;
  // Turns the table's fraction and flag into the library's rate and display mode, which the parser
  // needs to read the text.
  zorfoundation::IXMLTimecodeFormat(named->timecode, rate, mode);
  ZOR::Time start;
  // A bad timecode is the user's input, so the parser's exception becomes a UsageError and the
  // exit status is 2, not 1.
  try {
    start = zorfoundation::ParseTimecode(timecode, rate, mode);
  } catch (const zorfoundation::TimecodeError& error) {
    throw UsageError{"invalid --timecode '" + timecode + "': " + error.what()};
  }
  // The start is stored as a count of samples since midnight, which has no place for an earlier
  // time. Zero itself is accepted.
  if (start < ZOR::kTime_Zero) {
    throw UsageError{"invalid --timecode '" + timecode + "': a start cannot be negative"};
  }
  zorfoundation::BroadcastWAVChunks chunks;
  chunks.hasBext = true;
  chunks.bext.originator = "zor";
  // At 48000 samples a second, a start one hour after midnight is 3600 x 48000 = 172800000.
  chunks.bext.timeReference =
      zorfoundation::TimeReferenceOf(start, static_cast<uint32_t>(sampleRate));
  chunks.hasIXMLTimecode = true;
  chunks.timecode = named->timecode;
  return chunks;
}

// One sample of value v in [-1, 1] in the WAV encoding of `format`: its
// `format.bytes` bytes at `out`.
void EncodeSample(double v, const SampleFormat& format, unsigned char* out) {
  // Float samples are stored as they are, with no scaling or rounding; the peak of 1.0 in their
  // table row is not used here.
  if (format.code == Korvanta::kVAudioSampleSize32Float) {
    const float f = static_cast<float>(v);
    std::memcpy(out, &f, 4);
    return;
  }
  // Rounded half away from zero, as llround does (without its cost).
  const double scaled = v * format.peak;
  // The cast truncates toward zero, so adding a half with the value's own sign rounds both sides
  // alike. For 16 bits, 0.5 gives 16383.5 + 0.5 = 16384 and -0.5 gives -16384.
  auto value = static_cast<int64_t>(scaled + std::copysign(0.5, scaled));
  // Silence becomes 128, and the range -127 to 127 becomes 1 to 255.
  if (format.bytes == 1) value += 128;  // 8-bit WAV samples are unsigned
  // Lowest byte first, as WAV stores samples: 16384 (0x4000) is written as 00 40. Shifting a
  // negative value keeps its sign bits, so -2 comes out as FE FF.
  for (int b = 0; b < format.bytes; ++b) out[b] = static_cast<unsigned char>(value >> (8 * b));
}

// In a ToneSpec 0 bits stands for float, so it is turned back into the table's name. A width the
// table lacks throws UsageError.
const SampleFormat& FormatOf(const ToneSpec& spec) {
  return ParseSampleFormat(spec.bits == 0 ? "float" : std::to_string(spec.bits));
}

// The tone's frames: seconds x rate, truncated.
uint64_t ToneFrames(const ToneSpec& spec) {
  // The cast is defined only while the product fits 64 bits; ToneFits compares it as a double
  // before calling this. 0.5 s at 48000 gives 24000 frames.
  return static_cast<uint64_t>(spec.seconds * spec.rate);
}

// Whether the tone's samples fit a file of spec.layout. The product is
// judged as a double first, so that no length overflows the exact count.
bool ToneFits(const ToneSpec& spec) {
  // One frame holds a sample for every channel: 16-bit stereo is 2 x 2 = 4 bytes. At least one
  // channel is required, since the limit is divided by this below.
  const uint64_t frameBytes = static_cast<uint64_t>(spec.channels * FormatOf(spec).bytes);
  const uint64_t most = ZOR::PCMFileWriter::MaxDataBytes(spec.layout);
  if (std::floor(spec.seconds * spec.rate) * static_cast<double>(frameBytes) >
      static_cast<double>(most)) {
    return false;
  }
  // The exact test divides the limit instead of multiplying the frames, so it cannot overflow.
  return ToneFrames(spec) <= most / frameBytes;
}

// Eight vertical bars: white, yellow, cyan, green, magenta, red, blue, black.
std::vector<unsigned char> ColourBars(int64_t width, int64_t height, int bytesPerPixel) {
  static constexpr unsigned char kBars[8][3] = {// blue, green, red
                                                {235, 235, 235}, {16, 235, 235}, {235, 235, 16},
                                                {16, 235, 16},   {235, 16, 235}, {16, 16, 235},
                                                {235, 16, 16},   {16, 16, 16}};
  std::vector<unsigned char> pixels(static_cast<size_t>(width * height * bytesPerPixel));
  unsigned char* p = pixels.data();
  for (int64_t y = 0; y < height; ++y) {
    for (int64_t x = 0; x < width; ++x) {
      // Since x is below width, the index stays within 0 to 7. At width 320 each bar is 40 pixels:
      // x = 39 gives 0, x = 40 gives 1. Below 8 pixels some bars are skipped: width 4 shows bars
      // 0, 2, 4 and 6.
      const unsigned char* bar = kBars[x * 8 / width];
      *p++ = bar[0];
      *p++ = bar[1];
      *p++ = bar[2];
      // With 32 bits a pixel, the fourth byte is alpha, here fully opaque.
      if (bytesPerPixel == 4) *p++ = 255;
    }
  }
  return pixels;
}

class WavCommand final : public Command {
 public:
  // The options are bound to members, so one that is not given leaves its member's initial value.
  // The word lists for --bits and --layout must agree with the tables above, because Run looks the
  // words up there. --timecode-rate has no check here; StartChunks refuses unknown names.
  void Define(CLI::App& app) override {
    app.add_option("OUT", out_, "the WAV file to write")->required()->type_name("");
    app.add_option("--seconds", spec_.seconds, "how long, up to what the layout holds (1)")
        ->check(NumberFrom(0.0))
        ->type_name("S");
    app.add_option("--rate", spec_.rate, "samples per second (48000)")
        ->check(WholeNumberFrom(1000, 384000))
        ->type_name("R");
    app.add_option("--channels", spec_.channels, "how many channels (2)")
        ->check(WholeNumberFrom(1, 8))
        ->type_name("C");
    app.add_option("--bits", bits_, "bits a sample: 8, 16, 24, 32 or float (16)")
        ->check(CLI::IsMember({"8", "16", "24", "32", "float"}))
        ->type_name("B");
    app.add_option("--tone", spec_.tone, "the tone's frequency, up to half the rate (440)")
        ->check(NumberFrom(0.0, 192000.0))
        ->type_name("HZ");
    app.add_option("--layout", layout_, "the header: classic, extensible or auto (auto)")
        ->check(CLI::IsMember({"classic", "extensible", "auto"}))
        ->type_name("L");
    app.add_option("--timecode", timecode_, "the start as timecode, HH:MM:SS:FF (none)")
        ->type_name("TC");
    app.add_option("--timecode-rate", timecodeRate_,
                   "the timecode's rate: 23.976, 24, 25, 29.97df, 29.97ndf, 30, 50, 59.94df, "
                   "59.94ndf or 60 (25)")
        ->type_name("TR");
    app.footer(
        "Writes S seconds of a HZ sine tone at R samples per second in C channels to\n"
        "OUT, which appears (or replaces an older file) only once it is complete;\n"
        "- is standard output, and a device or FIFO is written in place.\n\n"
        "The layout of the header: classic is the 44-byte header, which holds up to\n"
        "4 GiB; extensible is WAVE_FORMAT_EXTENSIBLE with the valid bits and the\n"
        "channel mask; auto is classic for 8- and 16-bit samples in one or two\n"
        "channels, a float header with a fact chunk for float in one or two, and\n"
        "extensible otherwise. An extensible or auto file past 4 GiB is RF64.\n\n"
        "With --timecode or --timecode-rate the file is a Broadcast WAV file: its\n"
        "bext chunk holds the start TC (00:00:00:00 when not given) as samples\n"
        "since midnight, and its iXML chunk the timecode rate TR.\n\n"
        "  zor wav tone.wav --seconds 2 --channels 6 --bits float\n"
        "  zor wav take.wav --timecode 01:00:00:00 --timecode-rate 29.97df\n"
        "  zor wav long.wav --seconds 1500 --channels 8 --bits 32 --rate 96000\n");
  }

  // Everything that can be a usage error is settled before WriteTone, so a refused command line
  // leaves OUT untouched.
  void Run() override {
    const SampleFormat& format = ParseSampleFormat(bits_);
    spec_.bits = format.code == Korvanta::kVAudioSampleSize32Float ? 0 : format.bytes * 8;
    // This depends on two options together, so a check on one option cannot make it. At 48000
    // samples a second the highest tone is 24000 Hz.
    if (spec_.tone > spec_.rate / 2.0) {
      throw UsageError{"--tone must be at most half the rate, " + std::to_string(spec_.rate / 2) +
                       " Hz"};
    }
    // Must be set before ToneFits, whose limit depends on the layout.
    spec_.layout = ParseLayout(layout_);
    if (!ToneFits(spec_)) {
      throw UsageError{spec_.layout == ZOR::PCMFileLayout::kClassic
                           ? "too long for a classic WAV file, whose sizes must fit 32 bits "
                             "(--layout auto holds more)"
                           : "too long for a WAV file: more than 2^63 bytes"};
    }
    // Either option alone makes a Broadcast WAV file, and the other then takes its default:
    // midnight, or 25 frames a second.
    if (!timecode_.empty() || !timecodeRate_.empty()) {
      spec_.broadcast = StartChunks(timecode_.empty() ? "00:00:00:00" : timecode_,
                                    timecodeRate_.empty() ? "25" : timecodeRate_, spec_.rate);
    }
    WriteTone(spec_, out_);
  }

 private:
  std::string out_;
  std::string bits_ = "16";
  std::string layout_ = "auto";
  // Empty means not given, for the rate below as well; Run supplies the defaults.
  std::string timecode_;
  std::string timecodeRate_;
  ToneSpec spec_;
};

class BmpCommand final : public Command {
 public:
  void Define(CLI::App& app) override {
    app.add_option("OUT", out_, "the BMP file to write")->required()->type_name("");
    app.add_option("--width", width_, "pixels across (640)")
        ->check(WholeNumberFrom(1, 16384))
        ->type_name("W");
    app.add_option("--height", height_, "pixels down (360)")
        ->check(WholeNumberFrom(1, 16384))
        ->type_name("H");
    app.add_option("--bpp", bitsPerPixel_, "bits a pixel: 24 or 32 (24)")
        ->check(CLI::IsMember({24, 32}))
        ->type_name("BPP");
    app.footer(
        "Writes eight vertical colour bars, W x H pixels, to OUT, which appears (or\n"
        "replaces an older file) only once it is complete; - is standard output,\n"
        "and a device or FIFO is written in place.\n\n"
        "  zor bmp bars.bmp --width 1920 --height 1080\n");
  }

  // The ranges were checked when the options were parsed, so the sizes are positive and the depth
  // is 24 or 32.
  void Run() override { WriteColourBars(width_, height_, bitsPerPixel_, out_); }

 private:
  std::string out_;
  int32_t width_ = 640;
  int32_t height_ = 360;
  int32_t bitsPerPixel_ = 24;
};

}  // namespace

// Encodes the tone block by block, so memory use does not grow with its length. Library errors
// collect in one error_code: the first one ends the loop, skips the commit and is handed to
// ThrowIfFailed.
void WriteTone(const ToneSpec& spec, const std::string& path) {
  const SampleFormat& format = FormatOf(spec);
  const bool floating = format.code == Korvanta::kVAudioSampleSize32Float;
  const auto frameBytes = static_cast<size_t>(spec.channels * format.bytes);
  const uint64_t frames = ToneFrames(spec);
  Output out(path, frames * frameBytes);
  std::error_code error;
  zorfoundation::PCMWriter writer = zorfoundation::PCMWriter::Create(
      std::move(out.file),
      {.sampleRate = static_cast<uint32_t>(spec.rate),
       .channels = static_cast<uint32_t>(spec.channels),
       .bits = static_cast<uint32_t>(format.bytes * 8),
       .floatSamples = floating,
       .layout = spec.layout},
      spec.broadcast, error);

  // Blocks of whole frames: each frame's sample is encoded once and copied
  // to every channel. The sine comes from a phasor turned by one step a
  // frame, set afresh from sin and cos at each block so that rounding
  // cannot build up.
  constexpr uint64_t kBlockFrames = 4096;
  // The angle in radians that the sine advances per frame: 440 Hz at 48000 is about 0.0576.
  const double step = 2.0 * std::numbers::pi * spec.tone / spec.rate;
  const double stepSin = std::sin(step), stepCos = std::cos(step);
  std::vector<unsigned char> block(kBlockFrames * frameBytes);
  // There is no increment here because the inner loop advances `frame`. 24000 frames make five
  // full blocks and one of 3520. With 0 frames nothing is written, but the file is still
  // committed.
  for (uint64_t frame = 0; frame < frames && !error;) {
    unsigned char* p = block.data();
    double sine = std::sin(step * static_cast<double>(frame));
    double cosine = std::cos(step * static_cast<double>(frame));
    for (const uint64_t end = std::min(frames, frame + kBlockFrames); frame < end; ++frame) {
      // The factor 0.5 gives the half scale: 16-bit samples reach at most 16384 either way.
      EncodeSample(0.5 * sine, format, p);
      // The angle-sum formulas for sine and cosine. `turned` holds the new sine back because the
      // next line still needs the old one.
      const double turned = sine * stepCos + cosine * stepSin;
      cosine = cosine * stepCos - sine * stepSin;
      sine = turned;
      // Starts at 1 because channel 0 was just encoded at p.
      for (int32_t c = 1; c < spec.channels; ++c) {
        std::memcpy(p + c * format.bytes, p, static_cast<size_t>(format.bytes));
      }
      p += frameBytes;
    }
    // The span ends at p, not at the end of the buffer, so a short last block does not write
    // leftovers of the one before. For 3520 stereo 16-bit frames that is 14080 bytes.
    writer.Write(std::as_bytes(std::span(block.data(), p)), error);
  }
  // Commit completes the file, so it must not run after a failed write.
  if (!error) writer.Commit(error);
  ThrowIfFailed(error, "write", path);
}

void WriteColourBars(int32_t width, int32_t height, int32_t bitsPerPixel, const std::string& path) {
  const int bytesPerPixel = bitsPerPixel / 8;
  // The whole picture is built in memory first, so it needs width x height x 3 or 4 bytes.
  const std::vector<unsigned char> pixels = ColourBars(width, height, bytesPerPixel);
  Output out(path, pixels.size());
  std::error_code error;
  // Rows in the buffer follow each other without padding, so the stride is exactly width x bytes a
  // pixel: 321 pixels at 24 bits take 963 bytes. The pixel format must match the byte order and
  // the alpha byte that ColourBars produces.
  zorfoundation::WriteBMP(
      std::move(out.file), static_cast<uint32_t>(width), static_cast<uint32_t>(height),
      std::as_bytes(std::span(pixels)), static_cast<size_t>(width * bytesPerPixel),
      bytesPerPixel == 4 ? zorfoundation::BMPPixels::kBGRA : zorfoundation::BMPPixels::kBGR, error);
  ThrowIfFailed(error, "write", path);
}

std::unique_ptr<Command> MakeWavCommand() { return std::make_unique<WavCommand>(); }
std::unique_ptr<Command> MakeBmpCommand() { return std::make_unique<BmpCommand>(); }

}  // namespace zortool

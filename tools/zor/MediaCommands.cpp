// zor wav and zor bmp: a sine tone and colour bars through the writers.
#include <zorfoundation/IO.h>
#include <zorfoundation/Writers.h>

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

struct SampleFormat {
  const char* name;
  Korvanta::enumVAudioSampleSize code;
  int bytes;
};

constexpr SampleFormat kSampleFormats[] = {
    {"8", Korvanta::kVAudioSampleSize8, 1},           {"16", Korvanta::kVAudioSampleSize16, 2},
    {"24", Korvanta::kVAudioSampleSize24, 3},         {"32", Korvanta::kVAudioSampleSize32, 4},
    {"float", Korvanta::kVAudioSampleSize32Float, 4},
};

const SampleFormat& ParseSampleFormat(const std::string& text) {
  for (const SampleFormat& format : kSampleFormats) {
    if (text == format.name) return format;
  }
  throw UsageError{"--bits must be 8, 16, 24, 32 or float, not '" + text + "'"};
}

// Appends one sample of value v in [-1, 1] in the WAV encoding of `format`.
void AppendSample(std::vector<unsigned char>& out, double v, const SampleFormat& format) {
  if (format.code == Korvanta::kVAudioSampleSize32Float) {
    float f = static_cast<float>(v);
    unsigned char bytes[4];
    std::memcpy(bytes, &f, 4);
    out.insert(out.end(), bytes, bytes + 4);
    return;
  }
  if (format.bytes == 1) {  // 8-bit WAV samples are unsigned
    out.push_back(static_cast<unsigned char>(std::lround(v * 127.0) + 128));
    return;
  }
  const double peak = std::ldexp(1.0, 8 * format.bytes - 1) - 1.0;
  auto value = static_cast<int64_t>(std::llround(v * peak));
  for (int b = 0; b < format.bytes; ++b)
    out.push_back(static_cast<unsigned char>(value >> (8 * b)));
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
      const unsigned char* bar = kBars[x * 8 / width];
      *p++ = bar[0];
      *p++ = bar[1];
      *p++ = bar[2];
      if (bytesPerPixel == 4) *p++ = 255;
    }
  }
  return pixels;
}

class WavCommand final : public Command {
 public:
  void Define(CLI::App& app) override {
    app.add_option("OUT", out_, "the WAV file to write")->required()->type_name("");
    app.add_option("--seconds", spec_.seconds, "how long (1)")
        ->check(NumberFrom(0.0, 3600.0))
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
    app.footer(
        "Writes S seconds of a HZ sine tone at R samples per second in C channels to\n"
        "OUT, which appears (or replaces an older file) only once it is complete.\n\n"
        "  zor wav tone.wav --seconds 2 --channels 6 --bits float\n");
  }

  void Run() override {
    const SampleFormat& format = ParseSampleFormat(bits_);
    spec_.bits = format.code == Korvanta::kVAudioSampleSize32Float ? 0 : format.bytes * 8;
    if (spec_.tone > spec_.rate / 2.0) {
      throw UsageError{"--tone must be at most half the rate, " + std::to_string(spec_.rate / 2) +
                       " Hz"};
    }
    const auto frames = static_cast<uint64_t>(spec_.seconds * spec_.rate);
    if (frames * static_cast<uint64_t>(spec_.channels * format.bytes) >
        ZOR::PCMFileWriter::kMaxDataBytes) {
      throw UsageError{"too long for a WAV file: its sizes must fit 32 bits"};
    }
    WriteTone(spec_, ZORPathFromBytes(out_));
  }

 private:
  std::string out_;
  std::string bits_ = "16";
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
        "replaces an older file) only once it is complete.\n\n"
        "  zor bmp bars.bmp --width 1920 --height 1080\n");
  }

  void Run() override { WriteColourBars(width_, height_, bitsPerPixel_, ZORPathFromBytes(out_)); }

 private:
  std::string out_;
  int32_t width_ = 640;
  int32_t height_ = 360;
  int32_t bitsPerPixel_ = 24;
};

}  // namespace

void WriteTone(const ToneSpec& spec, const UTF16String& path) {
  const SampleFormat& format =
      ParseSampleFormat(spec.bits == 0 ? "float" : std::to_string(spec.bits));
  OutputFile out(path);
  {
    Korvanta::PortHandle port =
        Korvanta::CPort::FilePort(out.TemporaryPath().c_str(), Korvanta::kAccessWrite);
    if (!port) out.Fail("create");
    AudioInfo info{};
    info.audioMode = (1u << spec.channels) - 1;  // one bit per channel position
    info.sampleSize = format.code;
    info.sampleRate = spec.rate;
    ZOR::PCMFileWriter writer;
    uint32_t result = writer.BeginWriting(
        new Korvanta::CWriteStream(port.release(), kKorvLittleEndian, 65536, 0, 1), info);

    const auto frames = static_cast<uint64_t>(spec.seconds * spec.rate);
    const double step = 2.0 * std::numbers::pi * spec.tone / spec.rate;
    std::vector<unsigned char> block;
    for (uint64_t frame = 0; frame < frames && result == 0;) {
      block.clear();
      for (uint64_t end = std::min<uint64_t>(frames, frame + 4096); frame < end; ++frame) {
        const double v = 0.5 * std::sin(step * static_cast<double>(frame));
        for (int32_t c = 0; c < spec.channels; ++c) AppendSample(block, v, format);
      }
      auto count = static_cast<uint32_t>(block.size());
      result = writer.WriteSamples(block.data(), count);
    }
    const uint32_t ended = writer.EndWriting();
    if (result != 0 || ended != 0) out.Fail("write");
  }
  out.Commit();
}

void WriteColourBars(int32_t width, int32_t height, int32_t bitsPerPixel, const UTF16String& path) {
  const int bytesPerPixel = bitsPerPixel / 8;
  OutputFile out(path);
  {
    ZOR::BMPFileWriter writer;
    if (writer.OpenNewFile(out.TemporaryPath().c_str()) != 0) out.Fail("create");
    const uint32_t colourSpace =
        bytesPerPixel == 4 ? 0x80 : ZOR::BMPFileWriter::kDefaultColourSpace;
    writer.SetBMPProperties({width, height}, colourSpace);
    std::vector<unsigned char> pixels = ColourBars(width, height, bytesPerPixel);
    uint32_t rows = 0;
    if (writer.WriteBMP(pixels.data(), width * bytesPerPixel, static_cast<uint32_t>(height),
                        rows) != 0) {
      out.Fail("write");
    }
  }
  out.Commit();
}

std::unique_ptr<Command> MakeWavCommand() { return std::make_unique<WavCommand>(); }
std::unique_ptr<Command> MakeBmpCommand() { return std::make_unique<BmpCommand>(); }

}  // namespace zortool

// zor wav and zor bmp: a sine tone and colour bars through the writers.
#include <zorfoundation/IO.h>
#include <zorfoundation/Writers.h>

#include <cmath>
#include <cstring>
#include <numbers>

#include "Command.h"
#include "Media.h"

namespace zor {
namespace {

using Korvanta::AudioInfo;

struct SampleFormat {
  const char* name;
  Korvanta::enumVAudioSampleSize code;
  int bytes;
};

constexpr SampleFormat kSampleFormats[] = {
    {"8", Korvanta::kVAudioSampleSize8, 1},     {"16", Korvanta::kVAudioSampleSize16, 2},
    {"24", Korvanta::kVAudioSampleSize24, 3},   {"32", Korvanta::kVAudioSampleSize32, 4},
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
  for (int b = 0; b < format.bytes; ++b) out.push_back(static_cast<unsigned char>(value >> (8 * b)));
}

int RunWav(const std::vector<std::string>& words) {
  Arguments arguments(words, {"seconds", "rate", "channels", "bits", "tone"}, {});
  if (arguments.Positional().size() != 1) throw UsageError{"give one OUT file"};
  ToneSpec spec;
  spec.seconds = arguments.Number("seconds", spec.seconds, 0.0, 3600.0);
  spec.rate = static_cast<int32_t>(arguments.Integer("rate", spec.rate, 1000, 384000));
  spec.channels = static_cast<int32_t>(arguments.Integer("channels", spec.channels, 1, 8));
  const SampleFormat& format = ParseSampleFormat(arguments.Value("bits").value_or("16"));
  spec.bits = format.code == Korvanta::kVAudioSampleSize32Float ? 0 : format.bytes * 8;
  spec.tone = arguments.Number("tone", spec.tone, 0.0, spec.rate / 2.0);
  const auto frames = static_cast<uint64_t>(spec.seconds * spec.rate);
  if (frames * static_cast<uint64_t>(spec.channels * format.bytes) >
      ZOR::PCMFileWriter::kMaxDataBytes) {
    throw UsageError{"too long for a WAV file: its sizes must fit 32 bits"};
  }
  WriteTone(spec, arguments.Positional()[0]);
  return kSuccess;
}

// Eight vertical bars: white, yellow, cyan, green, magenta, red, blue, black.
std::vector<unsigned char> ColourBars(int64_t width, int64_t height, int bytesPerPixel) {
  static constexpr unsigned char kBars[8][3] = {  // blue, green, red
      {235, 235, 235}, {16, 235, 235}, {235, 235, 16}, {16, 235, 16},
      {235, 16, 235},  {16, 16, 235},  {235, 16, 16},  {16, 16, 16}};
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

int RunBmp(const std::vector<std::string>& words) {
  Arguments arguments(words, {"width", "height", "bpp"}, {});
  if (arguments.Positional().size() != 1) throw UsageError{"give one OUT file"};
  const int64_t width = arguments.Integer("width", 640, 1, 16384);
  const int64_t height = arguments.Integer("height", 360, 1, 16384);
  const int64_t bpp = arguments.Integer("bpp", 24, 24, 32);
  if (bpp != 24 && bpp != 32) throw UsageError{"--bpp must be 24 or 32"};
  WriteColourBars(static_cast<int32_t>(width), static_cast<int32_t>(height),
                  static_cast<int32_t>(bpp), arguments.Positional()[0]);
  return kSuccess;
}

}  // namespace

void WriteTone(const ToneSpec& spec, const std::string& path) {
  const SampleFormat& format = ParseSampleFormat(spec.bits == 0 ? "float" : std::to_string(spec.bits));
  Korvanta::PortHandle port =
      Korvanta::CPort::FilePort(baltrun::utility::UTF8to16(path).c_str(), Korvanta::kAccessWrite);
  if (!port) throw Failure{"cannot create '" + path + "'"};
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
  uint32_t ended = writer.EndWriting();
  if (result == 0) result = ended;
  if (result != 0) throw Failure{"could not write '" + path + "' (is the disk full?)"};
}

void WriteColourBars(int32_t width, int32_t height, int32_t bitsPerPixel, const std::string& path) {
  const int bytesPerPixel = bitsPerPixel / 8;
  ZOR::BMPFileWriter writer;
  if (writer.OpenNewFile(baltrun::utility::UTF8to16(path).c_str()) != 0) {
    throw Failure{"cannot create '" + path + "'"};
  }
  const uint32_t colourSpace = bytesPerPixel == 4 ? 0x80 : ZOR::BMPFileWriter::kDefaultColourSpace;
  writer.SetBMPProperties({width, height}, colourSpace);
  std::vector<unsigned char> pixels = ColourBars(width, height, bytesPerPixel);
  uint32_t rows = 0;
  if (writer.WriteBMP(pixels.data(), width * bytesPerPixel, static_cast<uint32_t>(height), rows) !=
      0) {
    throw Failure{"could not write '" + path + "' (is the disk full?)"};
  }
}

const Command& WavCommand() {
  static const Command command{
      "wav", "write a sine tone as a WAV file",
      "usage: zor wav OUT [--seconds S] [--rate R] [--channels C]\n"
      "               [--bits 8|16|24|32|float] [--tone HZ]\n\n"
      "Writes S seconds (default 1) of a HZ sine tone (default 440) at R samples\n"
      "per second (default 48000) in C channels (default 2) to OUT.\n\n"
      "  zor wav tone.wav --seconds 2 --channels 6 --bits float\n",
      &RunWav};
  return command;
}

const Command& BmpCommand() {
  static const Command command{
      "bmp", "write colour bars as a BMP image",
      "usage: zor bmp OUT [--width W] [--height H] [--bpp 24|32]\n\n"
      "Writes eight vertical colour bars, W x H pixels (default 640 x 360) at 24\n"
      "or 32 bits per pixel (default 24), to OUT.\n\n"
      "  zor bmp bars.bmp --width 1920 --height 1080\n",
      &RunBmp};
  return command;
}

}  // namespace zor

// media_tool FOLDER: a small media program on the zorfoundation layer. It converts
// a timecode between 29.97 drop-frame and 25 fps, writes a 2-second 5.1 WAV at
// 48 kHz and 24 bits into FOLDER, reads its header back, lists FOLDER's WAVs through
// the folder cache (kept in FOLDER/cache), and sends a message to a listener.
#include <zorfoundation.h>

#include <cstdio>
#include <vector>

namespace zf = zorfoundation;
using namespace ZOR;

int main(int argc, char** argv) try {
  if (argc != 2) {
    std::fputs("usage: media_tool FOLDER\n", stderr);
    return 2;
  }
  const std::filesystem::path folder = argv[1];
  std::filesystem::create_directories(folder);
  const zf::Library library({.cacheFolder = folder / "cache"});

  const FrameRate ntsc = FrameRates::kFrameRate_VideoNTSC, pal = FrameRates::kFrameRate_VideoPAL;
  const Time time = zf::ParseTimecode("00:00:59;29", ntsc, kDisplayMode_VideoNTSC_DropFrame);
  const std::string at25 = zf::FormatTimecode(time, pal, kDisplayMode_VideoPAL);
  const Time back = zf::ParseTimecode(at25, pal, kDisplayMode_VideoPAL);
  std::printf("00:00:59;29 = %s at 25 fps = %s at 29.97 DF\n", at25.c_str(),
              zf::FormatTimecode(back, ntsc, kDisplayMode_VideoNTSC_DropFrame).c_str());

  zf::PCMWriter wav = zf::PCMWriter::Create(folder / "surround.wav",
                                            {.sampleRate = 48000, .channels = 6, .bits = 24});
  wav.Write(std::vector<std::byte>(2 * 48000 * 6 * 3));  // 2 s of silence, 3 bytes a sample
  wav.Commit();
  const WAVFileInfo info = zf::ReadMediaFileInfo(folder / "surround.wav").wav;
  std::printf("surround.wav: %u channels, %u Hz, %u bits\n", info.channels, info.sampleRate,
              info.validBits);

  auto describe = [](const std::filesystem::path& file, zf::Metadata& metadata) {
    metadata.Set("channels", std::to_string(zf::ReadMediaFileInfo(file).wav.channels));
  };
  for (const zf::ScannedFile& file : zf::ScanFolder(folder, "wav", describe)) {
    std::printf("%s channels=%s\n", file.path.filename().c_str(),
                file.metadata.Get("channels").value_or("?").c_str());
  }

  constexpr MessageID kDone = HashMessageTypeNameToMessageID("Done");
  Broadcaster encoder;
  const zf::Subscription listener = zf::Subscribe(encoder, [&](const Message& message) {
    if (message.Type() == kDone) std::puts("the listener heard Done");
  });
  encoder.BroadcastMessage(Message(kDone));
} catch (const std::exception& error) {
  std::fprintf(stderr, "media_tool: %s\n", error.what());
  return 1;
}

// zor demo: a short tour of each family at work on real files, in a fresh
// folder that it leaves behind for a look.
#include <zorfoundation.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "Command.h"
#include "Media.h"
#include "Names.h"

namespace zortool {
namespace {

std::string Text(const UTF16String& text) { return baltrun::utility::UTF16to8(text); }

void Heading(const char* title) { std::printf("\n== %s\n", title); }

// A fresh folder $TMPDIR/zor-demo-XXXXXX.
std::string MakeDemoFolder() {
  // TMPDIR is used only when it is an absolute path; an unset, empty or relative value falls back
  // to /tmp.
  const char* base = std::getenv("TMPDIR");
  std::string pattern = std::string(base != nullptr && *base == '/' ? base : "/tmp") +
                        "/zor-demo-XXXXXX";
  // mkdtemp writes the chosen letters over the six X characters, so the pattern must be a writable
  // buffer, and on success it already holds the real name to return. Naming and creating are one
  // step, so two tours started together get separate folders.
  if (mkdtemp(pattern.data()) == nullptr) throw Failure{"cannot make a folder in " + pattern};
  return pattern;
}

void ShowTimecodeTable() {
  Heading("one time, every display mode (01:02:03 and 4 frames at 25 fps)");
  using namespace ZOR;
  // 3723 s is 1 x 3600 + 2 x 60 + 3, and 4 frames at 25 fps add 0.16 s. Only the instant is kept,
  // so other rates see the same moment differently: at 24 fps, 0.16 s is 3.84 frames.
  const Time time = Time(3723.0) + Time(4, FrameRates::kFrameRate_VideoPAL);
  // The rate has its own column because the mode does not imply it: the PAL rate serves three of
  // these modes and the film rate two.
  const struct {
    uint32_t mode;
    const char* name;
    FrameRate rate;
  } modes[] = {
      {kDisplayMode_Film24, "film 24", FrameRates::kFrameRate_Film24},
      {kDisplayMode_VideoPAL, "PAL 25", FrameRates::kFrameRate_VideoPAL},
      {kDisplayMode_VideoNTSC_DropFrame, "NTSC drop-frame", FrameRates::kFrameRate_VideoNTSC},
      {kDisplayMode_VideoNTSC_NonDropFrame, "NTSC non-drop", FrameRates::kFrameRate_VideoNTSC},
      {kDisplayMode_VideoPAL_HD, "PAL HD 50", FrameRates::kFrameRate_VideoPAL_HD},
      {kDisplayMode_VideoNTSC_HD_DropFrame, "NTSC HD drop-frame", FrameRates::kFrameRate_VideoNTSC_HD},
      {kDisplayMode_Frames, "frames at 25", FrameRates::kFrameRate_VideoPAL},
      {kDisplayMode_Feet35mm, "35 mm feet+frames", FrameRates::kFrameRate_Film24},
      {kDisplayMode_NativeRate, "samples at 48 kHz", FrameRates::kFrameRate_Audio48000},
      {kDisplayMode_Milliseconds, "milliseconds", FrameRates::kFrameRate_VideoPAL},
  };
  for (const auto& m : modes) {
    Timecode timecode(time, m.rate, m.mode);
    std::printf("  %3u  %-20s %s\n", m.mode, m.name, Text(timecode.GetString()).c_str());
  }
}

void ShowParsing() {
  Heading("typed input read back at 25 fps (mode 101)");
  using namespace ZOR;
  for (const char* typed : {"1:0:0:0", "10:", "99", ":250", "-00:00:01:00", "01::02"}) {
    Time time = Timecode::StringToTime(baltrun::utility::UTF8to16(typed),
                                       FrameRates::kFrameRate_VideoPAL, kDisplayMode_VideoPAL, false);
    // Input that cannot be read comes back as a marker value, not an exception, so it has to be
    // caught before a Timecode is built from it.
    if (time == kTime_Invalid) {
      std::printf("  %-14s => invalid timecode\n", typed);
      continue;
    }
    Timecode::Style signedStyle;
    // The sign matters for "-00:00:01:00", one second before zero, which is -25 frames at 25 fps.
    signedStyle.mShowSign = true;
    Timecode shown(time, FrameRates::kFrameRate_VideoPAL, kDisplayMode_VideoPAL, signedStyle);
    std::printf("  %-14s => %s (%lld frames)\n", typed, Text(shown.GetString()).c_str(),
                static_cast<long long>(time.ToFrame64(FrameRates::kFrameRate_VideoPAL)));
  }
}

// Asks for the short description, without the `full` values that zor info shows. A file that
// cannot be opened still gives a line, since its error is one of the pairs.
void Describe(const std::string& path) {
  std::string line = "  " + path;
  for (const auto& [key, value] : DescribeMediaFile(ZORPathFromBytes(path))) {
    line += "  " + key + "=" + value;
  }
  std::puts(line.c_str());
}

// The media folder must exist already; Run creates it. tone.wav stays there and is one of the
// files that ShowFolderCache scans.
void ShowWriters(const std::string& folder) {
  Heading("a WAV and a BMP written, then read back with the library's header reader");
  ToneSpec tone;
  tone.seconds = 0.5;
  WriteTone(tone, folder + "/media/tone.wav");
  WriteColourBars(320, 180, 24, folder + "/media/bars.bmp");
  Describe(folder + "/media/tone.wav");
  Describe(folder + "/media/bars.bmp");
}

// Counts the files a search offers it and answers 0 for each, so it serves as a tally and treats
// no file differently.
class CountingFilter final : public zor::FileFilterFunc {
 public:
  int32_t operator()(const UTF16String&, zor::MetadataList&) override {
    ++calls;
    return 0;
  }
  int calls = 0;
};

// Generator and filter are new for each call, so both counts belong to this scan alone.
void ScanOnce(const std::string& folder, const char* label) {
  DescribingGenerator generator;
  CountingFilter filter;
  // The search is limited to "wav", so bars.bmp in the same folder is left out and the tour's
  // scans concern tone.wav and take2.wav.
  zor::FolderMetadataSearch search(ZORPathFromBytes(folder), u"wav", 0, generator);
  std::vector<UTF16String> files;
  search.GetFileList(filter, files);
  // Files served by the cache are those the filter saw less those the generator ran for: 2 seen
  // and 0 generated means 2 from the cache.
  std::printf("  %-12s %d files: %d read from the cache, %d regenerated\n", label, filter.calls,
              filter.calls - generator.calls, generator.calls);
}

void ShowFolderCache(const std::string& folder) {
  Heading("a folder scanned twice: metadata is regenerated only for changed files");
  ToneSpec tone;
  tone.seconds = 0.1;
  tone.channels = 1;
  WriteTone(tone, folder + "/media/take2.wav");
  // A file changed in the clock tick in which a scan begins is checked again
  // by the next scan; a moment's pause lets the tour show the cache at work.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  ScanOnce(folder + "/media", "first scan");
  ScanOnce(folder + "/media", "second scan");
}

constexpr ZOR::MessageID kDemoMessage = ZOR::HashMessageTypeNameToMessageID("DemoProgress");

struct ProgressMessage : ZOR::Message {
  explicit ProgressMessage(int step) : ZOR::Message(kDemoMessage), step(step) {}
  int step;
};

class PrintingListener final : public ZOR::Listener {
 public:
  void ListenToMessage(const ZOR::Message& message) override {
    if (message.Type() == kDemoMessage) {
      // The cast is valid because the type was compared first and ProgressMessage is the one class
      // here that is built with kDemoMessage.
      std::printf("  listener heard step %d\n", static_cast<const ProgressMessage&>(message).step);
    }
  }
};

// The order matters: the station is registered before a listener joins it, and the listener, a
// local object held by address, is removed before the station is disposed of and the function
// returns.
void ShowStations() {
  Heading("a broadcast through the station \"zor/demo\"");
  ZOR::StationRegistry::RegisterStation("zor/demo", nullptr);
  PrintingListener listener;
  ZOR::StationUtils::AddListener("zor/demo", &listener);
  for (int step = 1; step <= 3; ++step) {
    ZOR::StationUtils::BroadcastMessage("zor/demo", ProgressMessage(step));
  }
  ZOR::StationUtils::RemoveListener("zor/demo", &listener);
  ZOR::StationRegistry::DisposeStation("zor/demo");
}

class DemoCommand final : public Command {
 public:
  void Define(CLI::App& app) override {
    app.footer("Shows each family of the library at work on real files in a fresh folder\n"
               "under $TMPDIR and says where it put them.\n");
  }

  void Run() override {
    const std::string folder = MakeDemoFolder();
    // The cache and every host folder inside the demo's folder.
    const zorfoundation::Library library({.cacheFolder = folder + "/cache", .dataFolder = folder});
    // The library is up by now and stays up until Run returns, so it covers all the sections
    // below. This folder must come before ShowWriters and ShowFolderCache, which write into it.
    Korvanta::FileUtils::Folder::CreateOnDisk(ZORPathFromBytes(folder + "/media/"));
    std::puts("zorfoundation tour");
    ShowTimecodeTable();
    ShowParsing();
    ShowWriters(folder);
    ShowFolderCache(folder);
    ShowStations();
    std::printf("\nThe files are in %s (cache files in %s/cache).\n", folder.c_str(),
                folder.c_str());
  }

  bool StartsLibraryItself() const override { return true; }
};

}  // namespace

std::unique_ptr<Command> MakeDemoCommand() { return std::make_unique<DemoCommand>(); }

}  // namespace zortool

// The zor program as a person runs it: exit statuses, output and messages.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <cctype>

#include "support/RunProgram.h"
#include "support/TempFolder.h"

namespace {

using zortest::ProgramResult;

class ZorProgram : public ::testing::Test {
 protected:
  // Runs zor with its folders (XDG variables) inside the test's own folder.
  ProgramResult Zor(const std::vector<std::string>& arguments, const std::string& input = "") {
    return zortest::RunProgram(ZOR_PROGRAM, arguments, input,
                               {"XDG_CACHE_HOME=" + folder_.File("cache"),
                                "XDG_DATA_HOME=" + folder_.File("data"),
                                "XDG_CONFIG_HOME=" + folder_.File("config"),
                                "TMPDIR=" + folder_.Path().string()});
  }
  zortest::TempFolder folder_;
};

struct Case {
  std::vector<std::string> arguments;
  std::string input;
  int status;
  std::string out;  // expected in stdout (empty: not checked)
  std::string err;  // expected in stderr (empty: must be empty)
};

// Usage errors (2), failures (1) and successes (0), each with what it prints.
TEST_F(ZorProgram, ExitStatusesAndMessages) {
  const Case cases[] = {
      {{}, "", 2, "", "no command given"},
      {{"--help"}, "", 0, "commands:", ""},
      {{"frobnicate"}, "", 2, "", "unknown command 'frobnicate'"},
      {{"base64", "--help"}, "", 0, "usage: zor base64", ""},
      {{"base64"}, "", 2, "", "say 'encode' or 'decode'"},
      {{"base64", "sideways"}, "", 2, "", "unknown direction 'sideways'"},
      {{"base64", "encode", "--bogus"}, "", 2, "", "unknown option --bogus"},
      {{"base64", "encode"}, "abc", 0, "YWJj\r\n", ""},
      {{"base64", "decode"}, "YW\r\nJj", 0, "abc", ""},
      {{"base64", "decode", "/no/such/file"}, "", 1, "", "cannot open '/no/such/file'"},
      {{"guid", "--count", "0"}, "", 2, "", "--count must be a whole number"},
      {{"guid", "extra"}, "", 2, "", "guid takes no arguments"},
      {{"now", "--help"}, "", 0, "usage: zor now", ""},
      {{"timecode", "00:59:59:29", "--add", "0:0:0:1"}, "", 0, "01;00;00;00\n", ""},
      {{"timecode", "01:00:00:00", "--mode", "pal", "--to", "frames"}, "", 0, "90000\n", ""},
      {{"timecode", "--frames", "17982", "--to", "ntsc-df"}, "", 0, "00;10;00;00\n", ""},
      {{"timecode", "12+05", "--mode", "112", "--to", "frames"}, "", 0, "197\n", ""},
      {{"timecode", "1", "--mode", "pal", "--add", "-0:0:0:26", "--show-sign"}, "", 0,
       "-00:00:01:00\n", ""},
      {{"timecode", "1:0:0:0", "--rate", "30000/1001", "--mode", "ntsc-ndf", "--json"}, "", 0,
       "{\"ticks\": 915372057600000, \"seconds\": 3603.600000000, \"frames\": 108000, "
       "\"text\": \"01:00:00:00\"}\n",
       ""},
      {{"timecode", "01::02", "--mode", "pal"}, "", 1, "", "invalid timecode '01::02'"},
      {{"timecode", "1", "--mode", "bogus"}, "", 2, "", "unknown mode 'bogus'"},
      {{"timecode", "1", "--rate", "0"}, "", 2, "", "invalid rate '0'"},
      {{"timecode", "1", "--add", "1:2"}, "", 2, "", "invalid step '1:2'"},
      {{"timecode"}, "", 2, "", "give one timecode TEXT"},
      {{"scan", "/no/such/folder", "--ext", "wav"}, "", 1, "", "no such folder '/no/such/folder'"},
      {{"scan", "/"}, "", 2, "", "give --ext EXT"},
      {{"scan"}, "", 2, "", "give one FOLDER"},
      {{"wav", "/no/such/folder/x.wav"}, "", 1, "", "cannot create '/no/such/folder/x.wav'"},
      {{"wav", "x.wav", "--bits", "12"}, "", 2, "", "--bits must be 8, 16, 24, 32 or float"},
      {{"wav", "x.wav", "--channels", "9"}, "", 2, "", "--channels must be a whole number"},
      {{"wav", "x.wav", "--seconds", "3600", "--rate", "384000", "--channels", "8", "--bits",
        "32"},
       "", 2, "", "too long for a WAV file"},
      {{"bmp", "/no/such/folder/x.bmp"}, "", 1, "", "cannot create '/no/such/folder/x.bmp'"},
      {{"bmp", "x.bmp", "--bpp", "16"}, "", 2, "", "--bpp must be"},
      {{"demo", "extra"}, "", 2, "", "demo takes no arguments"},
  };
  for (const Case& c : cases) {
    std::string shown = c.arguments.empty() ? "(none)" : c.arguments[0];
    for (size_t i = 1; i < c.arguments.size(); ++i) shown += " " + c.arguments[i];
    SCOPED_TRACE("zor " + shown);
    ProgramResult result = Zor(c.arguments, c.input);
    EXPECT_EQ(result.status, c.status);
    if (!c.out.empty()) {
      EXPECT_NE(result.out.find(c.out), std::string::npos) << result.out;
    }
    if (c.err.empty()) {
      EXPECT_EQ(result.err, "");
    } else {
      EXPECT_NE(result.err.find(c.err), std::string::npos) << result.err;
      EXPECT_EQ(result.err.find('\n'), result.err.size() - 1) << "one line: " << result.err;
    }
  }
}

TEST_F(ZorProgram, Base64RoundTripsAFile) {
  std::string bytes;
  for (int i = 0; i < 1000; ++i) bytes.push_back(static_cast<char>(i * 7));
  std::string file = folder_.Write("data.bin", bytes);
  ProgramResult encoded = Zor({"base64", "encode", file});
  ASSERT_EQ(encoded.status, 0);
  ProgramResult decoded = Zor({"base64", "decode"}, encoded.out);
  ASSERT_EQ(decoded.status, 0);
  EXPECT_EQ(decoded.out, bytes);
}

// "xxxxxxxx-xxxx-4xxx-[89ab]xxx-xxxxxxxxxxxx" in lower-case hex.
bool IsVersionFourGuid(const std::string& text) {
  if (text.size() != 36 || text[14] != '4' || std::string("89ab").find(text[19]) == std::string::npos) {
    return false;
  }
  for (size_t i = 0; i < text.size(); ++i) {
    bool dash = i == 8 || i == 13 || i == 18 || i == 23;
    char c = text[i];
    if (dash ? c != '-' : !(std::isdigit(static_cast<unsigned char>(c)) || (c >= 'a' && c <= 'f'))) {
      return false;
    }
  }
  return true;
}

TEST_F(ZorProgram, GuidsAreFreshVersionFour) {
  ProgramResult result = Zor({"guid", "--count", "2"});
  ASSERT_EQ(result.status, 0);
  ASSERT_EQ(result.out.size(), 74u) << result.out;
  EXPECT_TRUE(IsVersionFourGuid(result.out.substr(0, 36))) << result.out;
  EXPECT_TRUE(IsVersionFourGuid(result.out.substr(37, 36))) << result.out;
  EXPECT_NE(result.out.substr(0, 36), result.out.substr(37, 36));
}

// A canonical 44-byte WAV header: stereo, 48 kHz, 16 bits, no samples.
std::string TinyWav() {
  const unsigned char header[44] = {
      'R', 'I', 'F', 'F', 36, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ', 16, 0, 0, 0, 1, 0,
      2, 0, 0x80, 0xBB, 0, 0, 0, 0xEE, 2, 0, 4, 0, 16, 0, 'd', 'a', 't', 'a', 0, 0, 0, 0};
  return std::string(reinterpret_cast<const char*>(header), sizeof header);
}

TEST_F(ZorProgram, ScanRegeneratesOnlyWhatChanged) {
  folder_.Write("media/a.wav", TinyWav());
  folder_.Write("media/notes.txt", "not listed");
  std::string changed = folder_.Write("media/sub/b.wav", "not really a wav");
  const std::string media = folder_.File("media");
  // Files changed in the clock tick a scan begins in are checked again by
  // the next scan: let the clock move on.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));

  ProgramResult first = Zor({"scan", media, "--ext", "wav", "--recursive"});
  ASSERT_EQ(first.status, 0) << first.err;
  EXPECT_NE(first.out.find("/media/a.wav  size=44  channels=2  rate=48000  bits=16\n"),
            std::string::npos) << first.out;
  EXPECT_NE(first.out.find("/media/sub/b.wav  size=16\n"), std::string::npos) << first.out;
  EXPECT_EQ(first.out.find("notes.txt"), std::string::npos);
  EXPECT_EQ(first.err, "2 files: 0 read from the cache, 2 regenerated\n");

  ProgramResult second = Zor({"scan", media, "--ext", "wav", "--recursive"});
  EXPECT_EQ(second.out, first.out);
  EXPECT_EQ(second.err, "2 files: 2 read from the cache, 0 regenerated\n");

  folder_.Write("media/sub/b.wav", "changed: longer than before");
  // Coarse file-system clocks may give both writes one time: move it on.
  std::filesystem::last_write_time(changed, std::filesystem::last_write_time(changed) +
                                                std::chrono::seconds(2));
  ProgramResult third = Zor({"scan", media, "--ext", "wav", "--recursive", "--json"});
  EXPECT_EQ(third.err, "2 files: 1 read from the cache, 1 regenerated\n");
  EXPECT_NE(third.out.find("\"path\": \"" + changed + "\", \"size\": 27}"), std::string::npos)
      << third.out;
}

// The WAV files zor writes, as Python's wave module and sox read them.
TEST_F(ZorProgram, WavFilesReadBackWithRealReaders) {
  struct WavCase {
    std::vector<std::string> options;
    int channels, rate, bytesPerSample;  // bytesPerSample 0: float
    int frames;
  };
  const WavCase cases[] = {
      {{"--seconds", "0.5", "--channels", "2", "--bits", "16", "--rate", "48000"}, 2, 48000, 2,
       24000},
      {{"--seconds", "0.25", "--channels", "1", "--bits", "24", "--rate", "44100"}, 1, 44100, 3,
       11025},
      {{"--seconds", "0.1", "--channels", "6", "--bits", "float"}, 6, 48000, 0, 4800},
      {{"--seconds", "0.1", "--channels", "1", "--bits", "8", "--rate", "8000"}, 1, 8000, 1, 800},
  };
  for (const WavCase& c : cases) {
    std::string out = folder_.File("tone" + std::to_string(c.channels) + ".wav");
    std::vector<std::string> arguments{"wav", out};
    arguments.insert(arguments.end(), c.options.begin(), c.options.end());
    SCOPED_TRACE(out);
    ProgramResult written = Zor(arguments);
    ASSERT_EQ(written.status, 0) << written.err;

    if (c.bytesPerSample != 0 && zortest::OnPath("python3")) {  // wave reads integer PCM only
      ProgramResult read = zortest::RunProgram(
          "python3",
          {"-c",
           "import sys, wave\n"
           "w = wave.open(sys.argv[1])\n"
           "frames = w.readframes(w.getnframes())\n"
           "print(w.getnchannels(), w.getframerate(), w.getsampwidth(), w.getnframes(),"
           " len(frames) == w.getnframes() * w.getnchannels() * w.getsampwidth(),"
           " len(set(frames)) > 2)",
           out});
      EXPECT_EQ(read.out, std::to_string(c.channels) + " " + std::to_string(c.rate) + " " +
                              std::to_string(c.bytesPerSample) + " " + std::to_string(c.frames) +
                              " True True\n")
          << read.err;
    }
    if (zortest::OnPath("soxi")) {
      ProgramResult info = zortest::RunProgram("soxi", {"-c", out});
      EXPECT_EQ(info.out, std::to_string(c.channels) + "\n");
      info = zortest::RunProgram("soxi", {"-r", out});
      EXPECT_EQ(info.out, std::to_string(c.rate) + "\n");
      info = zortest::RunProgram("soxi", {"-s", out});
      EXPECT_EQ(info.out, std::to_string(c.frames) + "\n");
    } else {
      std::printf("soxi not found: sox read-back skipped\n");
    }
  }
}

// The BMP files zor writes, as ImageMagick reads them: size, depth, pixels.
TEST_F(ZorProgram, BmpFilesReadBackWithImageMagick) {
  if (!zortest::OnPath("identify") || !zortest::OnPath("convert")) {
    GTEST_SKIP() << "ImageMagick (identify, convert) not found";
  }
  for (const char* bpp : {"24", "32"}) {
    std::string out = folder_.File(std::string("bars") + bpp + ".bmp");
    ProgramResult written = Zor({"bmp", out, "--width", "17", "--height", "3", "--bpp", bpp});
    ASSERT_EQ(written.status, 0) << written.err;
    ProgramResult info = zortest::RunProgram("identify", {"-format", "%w %h %z", out});
    EXPECT_EQ(info.out, "17 3 8") << info.err;
    // The first pixel is the white bar, the last the black one, on every row.
    ProgramResult pixels = zortest::RunProgram("convert", {out, "-depth", "8", "rgb:-"});
    ASSERT_EQ(pixels.out.size(), 17u * 3 * 3);
    for (size_t row = 0; row < 3; ++row) {
      const unsigned char* p = reinterpret_cast<const unsigned char*>(pixels.out.data()) + row * 51;
      EXPECT_EQ(p[0], 235);
      EXPECT_EQ(p[50], 16);
    }
  }
}

TEST_F(ZorProgram, DemoTakesTheTourInAFreshFolder) {
  ProgramResult result = Zor({"demo"});
  ASSERT_EQ(result.status, 0) << result.err;
  for (const char* part : {"every display mode", "01;02;03;05", "invalid timecode",
                           "channels=2  rate=48000  bits=16", "width=320  height=180  depth=24",
                           "second scan  2 files: 2 read from the cache, 0 regenerated",
                           "listener heard step 3", "The files are in "}) {
    EXPECT_NE(result.out.find(part), std::string::npos) << part << "\n" << result.out;
  }
  EXPECT_EQ(result.err, "");
  const std::string where = folder_.Path().string() + "/zor-demo-";
  EXPECT_NE(result.out.find(where), std::string::npos) << result.out;
}

TEST_F(ZorProgram, NowPrintsADateAndTime) {
  ProgramResult result = Zor({"now"});
  ASSERT_EQ(result.status, 0);
  size_t colon = result.out.find(':');
  ASSERT_NE(colon, std::string::npos) << result.out;
  EXPECT_TRUE(colon > 0 && std::isdigit(static_cast<unsigned char>(result.out[colon - 1])) &&
              std::isdigit(static_cast<unsigned char>(result.out[colon + 1])))
      << result.out;
}

}  // namespace

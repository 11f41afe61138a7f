// zor's commands run in-process: the full disk through the system-call seam,
// and the pure pieces behind the messages and the output (names, Base64
// faults, scan progress).
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>

#include "Base64Text.h"
#include "Command.h"
#include "Names.h"
#include "Progress.h"
#include "foundation/os/SystemCalls.h"
#include "support/RunProgram.h"
#include "support/SystemCallFaults.h"
#include "support/TempFolder.h"

namespace {

namespace os = ZORFoundation::os;

// Bytes written past a file's first MiB never reach the disk: the write
// reports success and the file only grows to hold them, as a sparse file.
// So a WAV file past 4 GiB costs seconds and no space, and its header is real.
ssize_t SparsePwrite(int fd, const void* data, size_t count, off_t offset) {
  const os::SystemCallTable& system = os::DefaultSystemCalls();
  if (offset < (off_t{1} << 20)) return system.pwrite(fd, data, count, offset);
  struct stat info {};
  const off_t end = offset + static_cast<off_t>(count);
  if (system.fstat(fd, &info) != 0) return -1;
  if (info.st_size < end && system.ftruncate(fd, end) != 0) return -1;
  return static_cast<ssize_t>(count);
}

int RunZor(std::vector<std::string> words) {
  words.insert(words.begin(), "zor");
  std::vector<const char*> argv;
  for (const std::string& word : words) argv.push_back(word.c_str());
  return zortool::RunZor(static_cast<int>(argv.size()), argv.data());
}

std::set<std::string> Names(const std::filesystem::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    names.insert(entry.path().filename().string());
  }
  return names;
}

class ZorCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("XDG_CACHE_HOME", folder_.File("cache").c_str(), 1);
    setenv("XDG_DATA_HOME", folder_.File("data").c_str(), 1);
    std::filesystem::create_directory(out_);
  }
  void TearDown() override {
    unsetenv("XDG_CACHE_HOME");
    unsetenv("XDG_DATA_HOME");
  }
  zortest::TempFolder folder_;
  const std::filesystem::path out_ = folder_.Path() / "out";
};

// A disk that fills at the first or a later write: the command fails with the
// system's reason, and the folder holds what it held before, the old file of
// the same name untouched.
TEST_F(ZorCommands, AFullDiskLeavesNothingNewAndTheOldFileWhole) {
  // Base64 writes its file a MiB at a time: this makes four writes.
  const std::string input = folder_.Write("input.bin", std::string(2500000, 'x'));
  struct Case {
    std::vector<std::string> words;  // the target file comes last
  };
  const Case cases[] = {
      {{"wav", "--seconds", "2"}},
      {{"bmp", "--width", "800", "--height", "600"}},
      {{"base64", "encode", input, "-o"}},
  };
  for (const Case& c : cases) {
    for (int failAt : {1, 3}) {
      for (const bool replacing : {false, true}) {
        const std::string target = (out_ / "target").string();
        std::filesystem::remove_all(out_);
        std::filesystem::create_directory(out_);
        if (replacing) folder_.Write("out/target", "old contents");
        SCOPED_TRACE(c.words[0] + " failing at write " + std::to_string(failAt) +
                     (replacing ? " over an old file" : ""));
        std::vector<std::string> words = c.words;
        words.push_back(target);

        const zortest::Fault full{.failAt = failAt, .error = ENOSPC};
        zortest::FailingCall<&os::SystemCallTable::write> write(full);
        zortest::FailingCall<&os::SystemCallTable::pwrite> pwrite(full);
        testing::internal::CaptureStderr();
        const int status = RunZor(words);
        const std::string err = testing::internal::GetCapturedStderr();

        EXPECT_EQ(status, 1);
        EXPECT_NE(err.find("cannot write '" + target + "': No space left on device"),
                  std::string::npos)
            << err;
        const std::set<std::string> before =
            replacing ? std::set<std::string>{"target"} : std::set<std::string>{};
        EXPECT_EQ(Names(out_), before);
        if (replacing) {
          EXPECT_TRUE(zortest::TempFolder::Read(target) == "old contents");
        }
      }
    }
  }
}

// A tone past 4 GiB goes through a 64-bit port and turns into RF64, as
// ffprobe and zor scan read it back: 350 s of 8 channels of 32 bits at
// 384 kHz are 4300800000 bytes of samples behind a 104-byte header.
TEST_F(ZorCommands, AWavFilePast4GiBIsRF64) {
  const std::string target = (out_ / "long.wav").string();
  {
    os::ScopedSystemCall pwrite(&os::SystemCallTable::pwrite, &SparsePwrite);
    ASSERT_EQ(RunZor({"wav", target, "--seconds", "350", "--rate", "384000", "--channels", "8",
                      "--bits", "32"}),
              0);
  }
  EXPECT_EQ(std::filesystem::file_size(target), 4300800104u);
  if (zortest::OnPath("ffprobe")) {
    zortest::ProgramResult probe = zortest::RunProgram(
        "ffprobe", {"-v", "error", "-show_entries",
                    "stream=codec_name,channels,channel_layout,duration_ts", "-of",
                    "default=noprint_wrappers=1", target});
    EXPECT_EQ(probe.out,
              "codec_name=pcm_s32le\nchannels=8\nchannel_layout=7.1\nduration_ts=134400000\n")
        << probe.err;
  }
  testing::internal::CaptureStdout();
  ASSERT_EQ(RunZor({"scan", out_.string(), "--ext", "wav"}), 0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            target +
                "  size=4300800104  channels=8  rate=384000  bits=32  validbits=32"
                "  channelmask=0x63F  rf64=true  seconds=350\n");
}

// A Broadcast WAV file: its start reaches ffprobe and libsndfile as the bext
// time reference and zor scan as timecode, also once its end is cut off.
TEST_F(ZorCommands, ABroadcastWavFileCarriesItsTimecode) {
  const std::string target = (out_ / "take.wav").string();
  ASSERT_EQ(RunZor({"wav", target, "--seconds", "0.5", "--timecode", "01:00:00:00",
                    "--timecode-rate", "29.97df"}),
            0);
  // 01;00;00;00 drop-frame is 107892 frames of 1001/30000 s: sample 172799827.2.
  if (zortest::OnPath("ffprobe")) {
    zortest::ProgramResult probe = zortest::RunProgram(
        "ffprobe", {"-v", "error", "-show_entries", "format_tags=time_reference", "-of",
                    "default=noprint_wrappers=1", target});
    EXPECT_EQ(probe.out, "TAG:time_reference=172799827\n") << probe.err;
  }
  if (zortest::OnPath("sndfile-info")) {
    zortest::ProgramResult info = zortest::RunProgram("sndfile-info", {"--broadcast", target});
    EXPECT_NE(info.out.find("Time ref                 : 0x00a4cb753 (3599.996396 seconds)"),
              std::string::npos)
        << info.out;
  }
  std::filesystem::resize_file(target, 20000);  // as a killed recorder leaves it
  testing::internal::CaptureStdout();
  ASSERT_EQ(RunZor({"scan", out_.string(), "--ext", "wav"}), 0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            target + "  size=20000  channels=2  rate=48000  bits=16  seconds=0.09858333333333333"
                     "  truncated=true  timecode=01;00;00;00\n");
}

// A file deleted between the listing and its reading: zor scan lists it with
// the system's reason and exits 1, and lists the other files as usual.
TEST_F(ZorCommands, AFileDeletedDuringTheScanIsReportedWithItsReason) {
  const std::string media = folder_.File("media");
  folder_.Write("media/a.wav", "kept");
  const std::string gone = folder_.Write("media/gone.wav", "deleted while the scan runs");
  static std::string sDoomed;
  sDoomed = gone;
  os::ScopedSystemCall deleting(&os::SystemCallTable::open, +[](const char* path, int flags,
                                                                mode_t mode) {
    if (path == sDoomed) unlink(path);
    return os::DefaultSystemCalls().open(path, flags, mode);
  });
  testing::internal::CaptureStdout();
  EXPECT_EQ(RunZor({"scan", media, "--ext", "wav"}), 1);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            media + "/a.wav  size=4\n" + gone + "  error=No such file or directory\n");
  EXPECT_FALSE(std::filesystem::exists(gone));
  testing::internal::CaptureStdout();
  EXPECT_EQ(RunZor({"scan", media, "--ext", "wav"}), 0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), media + "/a.wav  size=4\n");
}

// Names show the bytes that are not UTF-8 written out, a backslash doubled,
// control characters escaped, and everything else as the UTF-8 it is.
TEST(ZorNames, ShowTheirEscapedBytes) {
  struct Case {
    std::u16string path;
    std::string shown;
  };
  const Case cases[] = {
      {u"/media/take 1.wav", "/media/take 1.wav"},
      {u"café.wav", "caf\xc3\xa9.wav"},
      {u"caf\xdce9.wav", "caf\\xe9.wav"},                       // a Latin-1 byte
      {u"\xdcc0\xdcaf", "\\xc0\\xaf"},                         // an overlong '/'
      {u"\xdcff" "a", "\\xffa"},
      {u"\U00010080", "\xf0\x90\x82\x80"},                     // a pair ending in U+DC80
      {u"a\xd800", "a\xef\xbf\xbd"},                            // a lone half, no byte
      {u"caf\\xe9.wav", "caf\\\\xe9.wav"},                      // typed, not a byte
      {u"two\nlines\t\r.wav", "two\\nlines\\t\\r.wav"},
      {u"\x01\x1b[31m\x7f", "\\x01\\x1b[31m\\x7f"},                 // a terminal's escape
      {u"\x85", "\\xc2\\x85"},                                     // C1: its UTF-8 bytes
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shown);
    EXPECT_EQ(zortool::DisplayName(c.path), c.shown);
  }
  EXPECT_EQ(zortool::Cannot("create", u"x/y\xdce9.wav", ENOENT),
            "cannot create 'x/y\\xe9.wav': No such file or directory");
  EXPECT_EQ(zortool::Cannot("create", u"x.wav", 0), "cannot create 'x.wav'");
  EXPECT_TRUE(zortool::HasNonUtf8Bytes(u"caf\xdce9.wav"));
  EXPECT_FALSE(zortool::HasNonUtf8Bytes(u"caf\\xe9.wav\U00010080"));
}

// The suggestion for a misspelt word: the nearest candidate, a swap of two
// neighbours counting as one edit, and nothing when none is near.
TEST(ZorNearest, SuggestsOnlyWhatIsNear) {
  const std::vector<std::string> options = {"--mode", "--rate", "--recursive", "--to-rate", "-h"};
  struct Case {
    const char* word;
    const char* nearest;
  };
  const Case cases[] = {
      {"--mdoe", "--mode"},     {"--moed", "--mode"},     {"--recurive", "--recursive"},
      {"--torate", "--to-rate"}, {"--rat", "--rate"},      {"--xyzzy", ""},
      {"--recursion", "--recursive"}, {"-x", ""},        {"", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.word);
    EXPECT_EQ(zortool::Nearest(c.word, options), c.nearest);
  }
}

TEST(ZorBase64, FaultsNameTheFirstBadByte) {
  struct Case {
    const char* text;
    long offset;  // -1: no fault
  };
  const Case cases[] = {
      {"", -1},          {"YWJj", -1},       {"YWJj\r\n", -1},  {"Y W\tJ\nj", -1},
      {"YQ==\n\n", -1},  {"YWE=", -1},       {"!", 0},          {"YWJj@", 4},
      {"YWJ", 3},        {"YWJjY", 5},       {"=", 0},          {"Y===", 1},
      {"YW=j", 3},       {"YQ==YQ==", 4},    {"YQ== =", 5},     {"YQ=", 3},
      {"YW\x01Jj", 2},   {"YW\xc3\xa9", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    auto fault = zortool::FindBase64Fault(c.text);
    if (c.offset < 0) {
      EXPECT_FALSE(fault) << fault->reason;
    } else {
      ASSERT_TRUE(fault);
      EXPECT_EQ(fault->offset, static_cast<size_t>(c.offset)) << fault->reason;
    }
  }
}

// The progress line: silent for half a second, then at most ten updates a
// second, wiped at the end; nothing at all for a scan that ends in time.
TEST(ZorProgress, ShowsALongScanOnlyAndWipesItsLine) {
  using std::chrono::milliseconds;
  char* text = nullptr;
  size_t size = 0;
  FILE* terminal = open_memstream(&text, &size);
  ASSERT_NE(terminal, nullptr);
  const auto start = zortool::ScanProgress::Clock::now();
  {
    zortool::ScanProgress quick(terminal, start);
    quick.Update(1, 1, start + milliseconds(400));
    quick.Finish();
  }
  std::fflush(terminal);
  EXPECT_EQ(size, 0u);

  zortool::ScanProgress progress(terminal, start);
  progress.Update(10, 2, start + milliseconds(499));
  progress.Update(11, 2, start + milliseconds(500));
  progress.Update(12, 3, start + milliseconds(550));
  progress.Update(13, 3, start + milliseconds(600));
  progress.Finish();
  std::fclose(terminal);
  EXPECT_EQ(std::string(text, size),
            "\rscanning: 11 files seen, 2 regenerated"
            "\rscanning: 13 files seen, 3 regenerated"
            "\r\033[K");
  std::free(text);
}

}  // namespace

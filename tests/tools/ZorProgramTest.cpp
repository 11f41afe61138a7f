// The zor program as a person runs it: exit statuses, output and messages.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <fcntl.h>
#include <pty.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <thread>

#include "support/RunProgram.h"
#include "support/TempFolder.h"

namespace {

using zortest::ProgramResult;

// The name of the user running the tests, as zor shows a folder's owner.
std::string UserName() {
  // getpwuid returns null when the user id has no account entry, as can happen in a container, so
  // the numeric id stands in. The entry lives in storage that the system library owns; returning a
  // std::string copies the name out of it.
  const passwd* entry = getpwuid(geteuid());
  return entry != nullptr ? entry->pw_name : std::to_string(geteuid());
}

// gtest builds a new fixture object for each test, so folder_ is constructed afresh and no order
// between tests is needed. Within one test the calls of Zor share that folder, which is what lets
// a second scan find the cache that the first one filled.
class ZorProgram : public ::testing::Test {
 protected:
  // Runs zor with its folders (XDG variables) inside the test's own folder.
  ProgramResult Zor(const std::vector<std::string>& arguments, const std::string& input = "") {
    // The input becomes zor's standard input. A test that needs other variables, such as TZ, calls
    // RunProgram itself instead.
    return zortest::RunProgram(ZOR_PROGRAM, arguments, input, Environment());
  }
  // Runs zor in `folder` under umask 022, so that bare names land there.
  ProgramResult ZorIn(const std::string& folder, const std::vector<std::string>& arguments) {
    // ZOR_PROGRAM becomes $0 and the folder $1. After the cd the shift drops the folder, so "$@"
    // is exactly the caller's arguments: ZorIn(f, {"wav", "tone.wav"}) runs `zor wav tone.wav`
    // inside f. The && chain keeps zor from running in the wrong place when the cd fails, and exec
    // makes the status returned zor's own.
    std::vector<std::string> shell{"-c", "cd \"$1\" && umask 022 && shift && exec \"$0\" \"$@\"",
                                   ZOR_PROGRAM, folder};
    shell.insert(shell.end(), arguments.begin(), arguments.end());
    return zortest::RunProgram("sh", shell, "", Environment());
  }
  // The cache, data and config folders are only named here, not created. TMPDIR is the test's
  // folder itself, and the demo test relies on that when it looks for zor-demo- directly below it.
  std::vector<std::string> Environment() const {
    return {"XDG_CACHE_HOME=" + folder_.File("cache"), "XDG_DATA_HOME=" + folder_.File("data"),
            "XDG_CONFIG_HOME=" + folder_.File("config"), "TMPDIR=" + folder_.Path().string()};
  }
  zortest::TempFolder folder_;
};

// One command line with what it should give. Both texts are matched as substrings, so a row may
// quote just the telling part of a message. The two empty strings mean different things: an empty
// out skips the check, an empty err demands silence.
struct Case {
  std::vector<std::string> arguments;
  std::string input;
  int status;
  std::string out;  // expected in stdout (empty: not checked)
  std::string err;  // expected in stderr (empty: must be empty)
};

// Usage errors (2), failures (1) and successes (0), each with what it prints.
TEST_F(ZorProgram, ExitStatusesAndMessages) {
  // Some numbers, worked out. Ten drop-frame minutes are 10 x 60 x 30 - 9 x 2 = 17982 frames. At
  // 16 frames a foot, 12+05 is 12 x 16 + 5 = 197. In 00:00:59;29 there are 1799 frames, or 1799 x
  // 1001 / 30000 = 60.027 seconds, which is 1500.67 frames at 25 a second: 1501 to the nearest,
  // 1500 rounded down. For the classic WAV limit, 134217726 x 32 = 4294967232 bytes fit below
  // 4294967252, and one more frame does not.
  const Case cases[] = {
      {{}, "", 2, "", "zor: no command given (see zor --help)"},
      {{"--help"}, "", 0, "Subcommands:", ""},
      {{"-h"}, "", 0, "Subcommands:", ""},
      {{"--version"}, "", 0, "zor " ZOR_VERSION "\n", ""},
      {{"frobnicate"}, "", 2, "", "zor: unknown command 'frobnicate'"},
      {{"--bogus"}, "", 2, "", "zor: unknown option '--bogus'"},
      {{"help", "bogus"}, "", 2, "", "zor help: unknown command 'bogus'"},
      {{"base64", "--help"}, "", 0, "Usage: zor base64", ""},
      {{"base64"}, "", 2, "", "zor base64: DIRECTION is required (see zor base64 --help)"},
      {{"base64", "sideways"}, "", 2, "", "sideways not in {encode,decode}"},
      {{"base64", "encode", "--bogus"}, "", 2, "", "zor base64: unknown option '--bogus'"},
      {{"base64", "encode", "--wrpa", "4"}, "", 2, "",
       "unknown option '--wrpa'; did you mean '--wrap'?"},
      {{"timecode", "pal", "--mdoe"}, "", 2, "",
       "zor timecode: unknown option '--mdoe'; did you mean '--mode'? (see zor timecode --help)"},
      {{"scan", "/", "--ext=wav", "--no-folow"}, "", 2, "", "did you mean '--no-follow'?"},
      {{"info", "/dev/null", "--jsno"}, "", 2, "", "did you mean '--json'?"},
      {{"now", "--libary"}, "", 2, "", "did you mean '--library'?"},
      {{"guid", "--count=2", "--xyzzy"}, "", 2, "", "zor guid: unknown option '--xyzzy' (see"},
      {{"--verison"}, "", 2, "", "zor: unknown option '--verison'; did you mean '--version'?"},
      {{"scna"}, "", 2, "", "zor: unknown command 'scna'; did you mean 'scan'?"},
      {{"now", "--json"}, "", 0, "{\"iso8601\":\"", ""},
      {{"now", "--library", "--json"}, "", 2, "", "excludes"},
      {{"guid", "--json", "--count", "2"}, "", 0, "[\"", ""},
      {{"info"}, "", 2, "", "FILE is required"},
      {{"info", "/no/such/file"}, "", 1, "/no/such/file  error=No such file or directory\n",
       "zor info: 1 file could not be read"},
      {{"info", "/", "/dev/null"}, "", 1, "/  error=Is a directory\n/dev/null  error=not a regular",
       "zor info: 2 files could not be read"},
      {{"base64", "encode"}, "abc", 0, "YWJj\n", ""},
      {{"base64", "encode", "--library"}, "abc", 0, "YWJj\r\n", ""},
      {{"base64", "encode", "-o", ""}, "abc", 2, "", "zor base64: the output name is empty"},
      {{"wav", ""}, "", 2, "", "zor wav: the output name is empty"},
      {{"base64", "encode", "--wrap=0"}, "abcd", 0, "YWJjZA==", ""},
      {{"base64", "encode", "--library", "--wrap", "4"}, "", 2, "", "excludes"},
      {{"base64", "decode", "--wrap", "76"}, "", 2, "",
       "--wrap and --library apply to encode only"},
      {{"base64", "decode"}, "YW\r\nJj", 0, "abc", ""},
      {{"base64", "decode"}, "!!!notbase64@@@", 1, "",
       "zor base64: invalid Base64 at offset 0: '!' is not a Base64 character"},
      {{"base64", "decode"}, "YWJ", 1, "", "invalid Base64 at offset 3: the text ends inside"},
      {{"base64", "decode"}, "YWJj\nYW=j", 1, "", "invalid Base64 at offset 8"},
      {{"base64", "decode", "/no/such/file"}, "", 1, "",
       "cannot open '/no/such/file': No such file or directory"},
      {{"base64", "decode", "/"}, "", 1, "", "cannot read '/': Is a directory"},
      {{"guid", "--count", "0"}, "", 2, "",
       "zor guid: --count: must be a whole number from 1 to 100000, not '0'"},
      {{"guid", "--count=x"}, "", 2, "", "not 'x'"},
      {{"guid", "extra"}, "", 2, "", "not expected: extra"},
      {{"now", "--help"}, "", 0, "Usage: zor now", ""},
      {{"timecode", "00:59:59:29", "--add", "0:0:0:1"}, "", 0, "01;00;00;00\n", ""},
      {{"timecode", "01:00:00:00", "--mode=pal", "--to", "frames"}, "", 0, "90000\n", ""},
      {{"timecode", "--frames", "17982", "--to", "ntsc-df"}, "", 0, "00;10;00;00\n", ""},
      {{"timecode", "12+05", "--mode", "112", "--to", "frames"}, "", 0, "197\n", ""},
      {{"timecode", "1", "--mode", "pal", "--add", "-0:0:0:26", "--show-sign"}, "", 0,
       "-00:00:01:00\n", ""},
      {{"timecode", "--mode", "pal", "--show-sign", "--", "-00:00:01:00"}, "", 0,
       "-00:00:01:00\n", ""},
      {{"timecode", "1:0:0:0", "--rate", "30000/1001", "--mode", "ntsc-ndf", "--json"}, "", 0,
       "{\"ticks\":915372057600000,\"seconds\":3603.6,\"frames\":108000,"
       "\"text\":\"01:00:00:00\"}\n",
       ""},
      {{"timecode", "00:00:01:12", "--mode", "pal", "--to", "native", "--to-rate", "48000"}, "", 0,
       "00:00:01:23040\n", ""},
      {{"timecode", ":250", "--mode", "pal"}, "", 0, "00:00:10:00\n", ""},
      {{"timecode", "00:00:00:24", "--mode", "pal"}, "", 0, "00:00:00:24\n", ""},
      {{"timecode", "00:10:00;00"}, "", 0, "00;10;00;00\n", ""},
      {{"timecode", "00:01:00;02"}, "", 0, "00;01;00;02\n", ""},
      {{"timecode", "00:00:01.999", "--mode", "ms"}, "", 0, "00:00:01.999\n", ""},
      {{"timecode", "00:61:00:00", "--mode", "pal", "--lenient"}, "", 0, "01:01:00:00\n", ""},
      {{"timecode", "25:00:00:00", "--mode", "pal", "--over-24h", "--to", "frames"}, "", 0,
       "2250000\n", ""},
      {{"timecode", "00:00:59;29", "--to", "pal"}, "", 0, "00:01:00:01\n", ""},
      {{"timecode", "00:01:00:01", "--mode", "pal", "--to", "ntsc-df"}, "", 0, "00;00;59;29\n", ""},
      {{"timecode", "00:00:59;29", "--to", "pal", "--round", "down"}, "", 0, "00:01:00:00\n", ""},
      {{"timecode", "1", "--round", "up"}, "", 2, "", "--round: up not in {nearest,down}"},
      {{"timecode", "25:00:00:00", "--mode", "pal", "--over-24h"}, "", 0, "25:00:00:00\n", ""},
      {{"timecode", "--frames", "2250000", "--mode", "pal", "--over-24h", "--show-sign"}, "", 0,
       "+25:00:00:00\n", ""},
      {{"timecode", "25:00:00:00", "--mode", "pal", "--over-24h", "--json"}, "", 0,
       "\"seconds\":90000.0,\"frames\":2250000,\"text\":\"25:00:00:00\"}\n", ""},
      {{"timecode", "23:00:00:00", "--mode", "pal", "--add", "48:00:00:00"}, "", 1, "",
       "zor timecode: cannot step by '48:00:00:00': the step goes 24 hours or more from zero, "
       "beyond the range of the mode (--wrap wraps around)"},
      {{"timecode", "23:00:00:00", "--mode", "pal", "--add", "2:0:0:0", "--wrap"}, "", 0,
       "01:00:00:00\n", ""},
      {{"timecode", "99:00:00:00", "--mode", "pal", "--over-24h", "--add", "1:0:0:0"}, "", 1, "",
       "goes 100 hours or more"},
      {{"timecode", "1", "--to", "pal", "--to-rate", "48000"}, "", 2, "",
       "--to-rate applies to --to native, frames, feet16 and feet35 only: pal counts at a rate "
       "of its own"},
      {{"timecode", "00:61:00:00", "--mode", "pal"}, "", 1, "",
       "zor timecode: invalid timecode '00:61:00:00': minutes must be 0 to 59"},
      {{"timecode", "00:00:60:00", "--mode", "pal"}, "", 1, "", "seconds must be 0 to 59"},
      {{"timecode", "00:00:00:25", "--mode", "pal"}, "", 1, "", "frames must be below 25"},
      {{"timecode", "99", "--mode", "pal"}, "", 1, "", "frames must be below 25"},
      {{"timecode", "00:00:01.1000", "--mode", "ms"}, "", 1, "", "frames must be below 1000"},
      {{"timecode", "00:00:00:48000", "--mode", "native", "--rate", "48000"}, "", 1, "",
       "frames must be below 48000"},
      {{"timecode", "24:00:00:00", "--mode", "pal"}, "", 1, "", "hours must be 0 to 23"},
      {{"timecode", "00:01:00;00"}, "", 1, "", "drop-frame timecode has no frame 0"},
      {{"timecode", "00:01:00;03", "--mode", "ntsc-hd-df"}, "", 1, "", "has no frame 3"},
      {{"timecode", "01::02", "--mode", "pal"}, "", 1, "", "invalid timecode '01::02'"},
      {{"timecode", ""}, "", 2, "", "the timecode TEXT is empty"},
      {{"timecode", "1", "--mode", "bogus"}, "", 2, "", "unknown mode 'bogus'"},
      {{"timecode", "1", "--rate", "0"}, "", 2, "", "invalid rate '0'"},
      {{"timecode", "1", "--to-rate", "x"}, "", 2, "", "invalid rate 'x'"},
      {{"timecode", "1", "--add", "1:2"}, "", 2, "", "invalid step '1:2'"},
      {{"timecode"}, "", 2, "", "give one timecode TEXT"},
      {{"timecode", "1", "--frames", "2"}, "", 2, "", "give either TEXT or --frames N"},
      {{"scan", "/no/such/folder", "--ext", "wav"}, "", 1, "", "no such folder '/no/such/folder'"},
      {{"scan", "/dev/null", "--ext", "wav"}, "", 1, "", "'/dev/null' is not a folder"},
      {{"scan", "/"}, "", 2, "", "--ext is required"},
      {{"scan", "/", "--ext", "."}, "", 2, "", "give --ext EXT"},
      {{"scan"}, "", 2, "", "FOLDER is required"},
      {{"wav", "/no/such/folder/x.wav"}, "", 1, "",
       "zor wav: cannot create '/no/such/folder/x.wav': No such file or directory"},
      {{"wav", "/"}, "", 1, "", "cannot create '/'"},
      {{"wav", "x.wav", "--bits", "12"}, "", 2, "", "--bits: 12 not in {8,16,24,32,float}"},
      {{"wav", "x.wav", "--channels", "9"}, "", 2, "",
       "--channels: must be a whole number from 1 to 8, not '9'"},
      {{"wav", "x.wav", "--seconds", "-1"}, "", 2, "",
       "--seconds: must be a number of at least 0, not '-1'"},
      {{"wav", "x.wav", "--seconds", "inf"}, "", 2, "", "not 'inf'"},
      {{"wav", "x.wav", "--rate", "8000", "--tone", "5000"}, "", 2, "",
       "--tone must be at most half the rate"},
      {{"wav", "x.wav", "--layout", "rf64"}, "", 2, "",
       "--layout: rf64 not in {classic,extensible,auto}"},
      // A start timecode is read as zor timecode reads it: a field out of
      // range is refused, never carried into another start.
      {{"wav", "x.wav", "--timecode", "00:00:00:29", "--timecode-rate", "25"}, "", 2, "",
       "invalid --timecode '00:00:00:29': frames must be below 25 in this mode"},
      {{"wav", "x.wav", "--timecode", "25:00:00:00", "--timecode-rate", "25"}, "", 2, "",
       "hours must be 0 to 23"},
      {{"wav", "x.wav", "--timecode", "00:01:00:00", "--timecode-rate", "29.97df"}, "", 2, "",
       "drop-frame timecode has no frame 0 at the start of minute 1"},
      {{"wav", "x.wav", "--timecode", "-00:00:01:00"}, "", 2, "", "a start cannot be negative"},
      // What a layout holds, at 32 bytes a frame and 1000 frames a second: a
      // classic file 2^32 - 44 bytes of samples (134217726 frames), the
      // others 2^63 - 128. A length that fits gets as far as creating the
      // file, which cannot be made here (nor can one that should not fit).
      {{"wav", "/no/such/folder/x.wav", "--layout", "classic", "--seconds", "134217.7265",
        "--rate", "1000", "--channels", "8", "--bits", "32"},
       "", 1, "", "cannot create '/no/such/folder/x.wav'"},
      {{"wav", "/no/such/folder/x.wav", "--layout", "classic", "--seconds", "134217.7275",
        "--rate", "1000", "--channels", "8", "--bits", "32"},
       "", 2, "", "too long for a classic WAV file, whose sizes must fit 32 bits"},
      {{"wav", "/no/such/folder/x.wav", "--seconds", "134217.7275", "--rate", "1000",
        "--channels", "8", "--bits", "32"},
       "", 1, "", "cannot create '/no/such/folder/x.wav'"},
      {{"wav", "/no/such/folder/x.wav", "--layout", "extensible", "--seconds", "288230000000000",
        "--rate", "1000", "--channels", "8", "--bits", "32"},
       "", 1, "", "cannot create '/no/such/folder/x.wav'"},
      {{"wav", "/no/such/folder/x.wav", "--layout", "extensible", "--seconds", "288240000000000",
        "--rate", "1000", "--channels", "8", "--bits", "32"},
       "", 2, "", "too long for a WAV file: more than 2^63 bytes"},
      {{"wav", "/no/such/folder/x.wav", "--seconds", "1e300", "--rate", "384000"}, "", 2, "",
       "too long for a WAV file"},
      {{"bmp", "/no/such/folder/x.bmp"}, "", 1, "",
       "cannot create '/no/such/folder/x.bmp': No such file or directory"},
      {{"bmp", "x.bmp", "--bpp", "16"}, "", 2, "", "--bpp: 16 not in {24,32}"},
      {{"demo", "extra"}, "", 2, "", "not expected: extra"},
  };
  for (const Case& c : cases) {
    // The label is the whole command line, so a failure in this long table can be traced to its
    // row. The first argument is taken apart from the rest because a row may have none, and
    // arguments[0] would then be out of range.
    std::string shown = c.arguments.empty() ? "(none)" : c.arguments[0];
    for (size_t i = 1; i < c.arguments.size(); ++i) shown += " " + c.arguments[i];
    SCOPED_TRACE("zor " + shown);
    // Each row starts a zor process of its own. The rows meet only in the fixture's folders, and
    // no row expects what another left there, so rows may be added or moved freely.
    ProgramResult result = Zor(c.arguments, c.input);
    EXPECT_EQ(result.status, c.status);
    // A row that expects nothing particular on standard output leaves out empty and is judged by
    // its status and its messages. Most usage errors are such rows.
    if (!c.out.empty()) {
      EXPECT_NE(result.out.find(c.out), std::string::npos) << result.out;
    }
    if (c.err.empty()) {
      EXPECT_EQ(result.err, "");
    } else {
      EXPECT_NE(result.err.find(c.err), std::string::npos) << result.err;
      // The first newline must also be the last character, which holds the message to exactly one
      // finished line. For an empty err this comparison alone would pass, since find gives npos
      // and size() - 1 wraps round to the same value; the substring check before it is what fails
      // then.
      EXPECT_EQ(result.err.find('\n'), result.err.size() - 1) << "one line: " << result.err;
    }
  }
}

TEST_F(ZorProgram, HelpForACommandIsItsOwnHelp) {
  EXPECT_EQ(Zor({"help"}).out, Zor({"--help"}).out);
  // This list is written out by hand, so a new command has to be added here to be covered. The
  // completion and manual tests further down read the commands from zor --help instead.
  for (const char* command :
       {"timecode", "scan", "wav", "bmp", "base64", "info", "guid", "now", "demo"}) {
    SCOPED_TRACE(command);
    ProgramResult help = Zor({"help", command});
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find(std::string("Usage: zor ") + command), std::string::npos) << help.out;
    // The whole text is compared, not just the usage line, so both ways of asking have to print
    // the same help to the byte.
    EXPECT_EQ(help.out, Zor({command, "--help"}).out);
  }
}

// Encoded text is coreutils' byte for byte at every width, and each side
// decodes what the other wrote; the library's own layout decodes as well.
TEST_F(ZorProgram, Base64RoundTripsWithCoreutils) {
  // Sizes 0 to 3 cover no data and each kind of padding. 57 bytes make exactly 76 characters (57 /
  // 3 x 4), so 56, 57 and 58 lie on both sides of a full line at width 76, and 1000 bytes fill
  // many lines.
  for (size_t size : {0, 1, 2, 3, 56, 57, 58, 1000}) {
    std::string bytes;
    // Stepping by 7, which is odd, passes through all 256 byte values before repeating. The
    // 1000-byte file therefore holds zero bytes, newlines and bytes above 127 as well as text: it
    // starts 3, 10, 17.
    for (size_t i = 0; i < size; ++i) bytes.push_back(static_cast<char>(i * 7 + 3));
    const std::string file = folder_.Write("data" + std::to_string(size), bytes);
    // The empty width passes no -w at all, so that the two programs' default widths are compared
    // too. Width 0 asks for no wrapping.
    for (const char* width : {"", "0", "1", "7", "76", "100"}) {
      SCOPED_TRACE(std::to_string(size) + " bytes, width " + width);
      std::vector<std::string> wrap;
      if (*width != '\0') wrap = {"-w", width};
      std::vector<std::string> zorEncode{"base64", "encode", file};
      zorEncode.insert(zorEncode.end(), wrap.begin(), wrap.end());
      // The file name joins wrap only after wrap has been copied into zorEncode, which already has
      // the name. Pushing it earlier would hand zor the file twice.
      wrap.push_back(file);
      const ProgramResult ours = Zor(zorEncode);
      const ProgramResult theirs = zortest::RunProgram("base64", wrap);
      ASSERT_EQ(ours.status, 0) << ours.err;
      EXPECT_EQ(ours.out, theirs.out);
      // Decoding is crossed: coreutils reads zor's text and zor reads coreutils' text. A mistake
      // that zor made alike in encoding and decoding would not cancel out here.
      EXPECT_EQ(zortest::RunProgram("base64", {"-d"}, ours.out).out, bytes);
      EXPECT_EQ(Zor({"base64", "decode"}, theirs.out).out, bytes);
    }
    // The library layout ends its lines with CR LF, as the "YWJj\r\n" row of the table above
    // shows, so it is not compared with coreutils. It has to survive zor's own decoder.
    const ProgramResult library = Zor({"base64", "encode", "--library", file});
    EXPECT_EQ(Zor({"base64", "decode"}, library.out).out, bytes);
  }
}

// A command whose output cannot be written fails with the system's reason.
TEST_F(ZorProgram, OutputThatCannotBeWrittenFails) {
  folder_.Write("media/a.wav", "not really a wav");
  // Plain and JSON output of the same command are both here, as each has to notice the failed
  // write. The help and version texts are included because they too must fail when nobody can
  // receive them.
  const std::vector<std::vector<std::string>> commands = {
      {"timecode", "1"},  {"guid"},          {"now"},           {"--version"},
      {"help", "wav"},    {"scan", folder_.File("media"), "--ext", "wav"},
      {"base64", "encode", folder_.File("media/a.wav")},
      {"info", folder_.File("media/a.wav"), "--json"},
      {"now", "--json"},
      {"guid", "--json"},
      {"scan", folder_.File("media"), "--ext", "wav", "--json"},
  };
  for (const auto& command : commands) {
    SCOPED_TRACE(command[0]);
    // Writing to /dev/full fails with "No space left on device". A small output may sit in a
    // buffer until the program ends, so status 1 here means that zor also notices a failure that
    // shows only when the buffer is flushed.
    std::vector<std::string> arguments{"-c", "exec \"$0\" \"$@\" > /dev/full", ZOR_PROGRAM};
    arguments.insert(arguments.end(), command.begin(), command.end());
    ProgramResult full = zortest::RunProgram("sh", arguments);
    EXPECT_EQ(full.status, 1);
    EXPECT_NE(full.err.find("cannot write standard output: No space left on device"),
              std::string::npos)
        << full.err;
  }
  // With >&- the program starts with no standard output at all. The system's reason differs from
  // that of a full device, so only the part of the message before the reason is compared.
  ProgramResult closed = zortest::RunProgram("sh", {"-c", "exec \"$0\" guid >&-", ZOR_PROGRAM});
  EXPECT_EQ(closed.status, 1);
  EXPECT_NE(closed.err.find("zor guid: cannot write standard output"), std::string::npos)
      << closed.err;
}

// "xxxxxxxx-xxxx-4xxx-[89ab]xxx-xxxxxxxxxxxx" in lower-case hex.
bool IsVersionFourGuid(const std::string& text) {
  // The length is tested first, which keeps the indexes 14 and 19 in range. They are the first
  // digits of the third and fourth groups: 8 digits and a dash, then 4 and a dash, put the third
  // group at 14 and the fourth at 19. The first holds the version, the second the variant, whose
  // two top bits 10 leave 8, 9, a or b.
  if (text.size() != 36 || text[14] != '4' || std::string("89ab").find(text[19]) == std::string::npos) {
    return false;
  }
  for (size_t i = 0; i < text.size(); ++i) {
    bool dash = i == 8 || i == 13 || i == 18 || i == 23;
    char c = text[i];
    // One condition serves both kinds of position: a dash has to stand at the four separators, and
    // a digit or a to f elsewhere. Upper-case digits are refused. The cast is needed because
    // isdigit is undefined for a negative char.
    if (dash ? c != '-' : !(std::isdigit(static_cast<unsigned char>(c)) || (c >= 'a' && c <= 'f'))) {
      return false;
    }
  }
  return true;
}

TEST_F(ZorProgram, GuidsAreFreshVersionFour) {
  ProgramResult result = Zor({"guid", "--count", "2"});
  ASSERT_EQ(result.status, 0);
  // Two GUIDs of 36 characters, each with its newline, make 2 x 37 = 74. This is an ASSERT so that
  // the substr calls below have that much text: the first GUID starts at 0 and the second at 37.
  ASSERT_EQ(result.out.size(), 74u) << result.out;
  EXPECT_TRUE(IsVersionFourGuid(result.out.substr(0, 36))) << result.out;
  EXPECT_TRUE(IsVersionFourGuid(result.out.substr(37, 36))) << result.out;
  EXPECT_NE(result.out.substr(0, 36), result.out.substr(37, 36));
}

// A canonical 44-byte WAV header: stereo, 48 kHz, 16 bits, no samples.
std::string TinyWav() {
  // Numbers are little-endian: 0x80, 0xBB is 0xBB80 = 48000 frames a second, and 0, 0xEE, 2 is
  // 0x2EE00 = 192000 bytes a second, which is 48000 x 4 bytes a frame. The RIFF size is 36, the 44
  // bytes less the 8 of its own header, because the data chunk is empty. The tests that expect
  // size=44 and seconds=0 depend on these values.
  const unsigned char header[44] = {
      'R', 'I', 'F', 'F', 36, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ', 16, 0, 0, 0, 1, 0,
      2, 0, 0x80, 0xBB, 0, 0, 0, 0xEE, 2, 0, 4, 0, 16, 0, 'd', 'a', 't', 'a', 0, 0, 0, 0};
  // The length is passed because the header is full of zero bytes; built from the pointer alone,
  // the string would stop at the first of them.
  return std::string(reinterpret_cast<const char*>(header), sizeof header);
}

// Three scans share one cache. The first finds it empty, the second finds nothing changed, and the
// third follows a change to one of the two files, so the counts on standard error go from 0 and 2
// to 2 and 0, then to 1 and 1.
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
  EXPECT_NE(first.out.find("/media/a.wav  size=44  channels=2  rate=48000  bits=16  seconds=0\n"),
            std::string::npos) << first.out;
  // A file with the extension but no WAV header is still listed, with its size alone (16 bytes)
  // and no error.
  EXPECT_NE(first.out.find("/media/sub/b.wav  size=16\n"), std::string::npos) << first.out;
  EXPECT_EQ(first.out.find("notes.txt"), std::string::npos);
  EXPECT_EQ(first.err, "2 files: 0 read from the cache, 2 regenerated\n");

  ProgramResult second = Zor({"scan", media, "--ext", "wav", "--recursive"});
  // The same text has to come out whether the metadata was read from the files or from the cache.
  EXPECT_EQ(second.out, first.out);
  EXPECT_EQ(second.err, "2 files: 2 read from the cache, 0 regenerated\n");

  folder_.Write("media/sub/b.wav", "changed: longer than before");
  // Coarse file-system clocks may give both writes one time: move it on.
  std::filesystem::last_write_time(changed, std::filesystem::last_write_time(changed) +
                                                std::chrono::seconds(2));
  // The change is read back as JSON, so this also shows that records cached by a text scan serve a
  // JSON one.
  ProgramResult third = Zor({"scan", media, "--ext", "wav", "--recursive", "--json"});
  EXPECT_EQ(third.err, "2 files: 1 read from the cache, 1 regenerated\n");
  const auto listed = nlohmann::json::parse(third.out);
  ASSERT_EQ(listed.size(), 2u) << third.out;
  // The whole object is compared, so a file that is not a WAV must have no further fields. The
  // size 27 is that of the new contents; a stale record would say 16. Index 1 relies on a.wav
  // being listed before sub/b.wav.
  EXPECT_EQ(listed[1], (nlohmann::json{{"path", changed}, {"size", 27}}));
  EXPECT_EQ(listed[0]["channels"], 2);
}

// A cache that keeps nothing says so in one line, with the folder and the
// reason, and the scan still answers and exits 0.
TEST_F(ZorProgram, ScanSaysOnceWhyTheCacheKeptNothing) {
  const std::string media = folder_.File("media");
  folder_.Write("media/a.wav", TinyWav());
  folder_.Write("media/b.wav", TinyWav());
  const std::string parent = folder_.File("cache");
  const std::string cache = parent + "/zorfoundation";
  // Only the parent is made here. Whether the zorfoundation folder below it exists is decided for
  // each case in the loop.
  std::filesystem::create_directories(parent);
  using std::filesystem::perms;
  // The order of the cases matters, as they share one cache folder. The first two keep nothing, so
  // the third still regenerates both files; it fills the cache that the fourth reads; the fifth
  // changes one file, so one record is still good and the other cannot be stored.
  const struct {
    const char* name;
    std::string folder;  // whose mode is set; the cache folder is made when it is missing
    perms mode;
    bool unprivileged;  // root passes the mode by
    std::string says;   // empty: nothing
    std::string summary;
  } cases[] = {
      {"cannot be made", parent, perms::owner_read | perms::owner_exec, true,
       "'" + cache + "': the folder could not be made or opened: Permission denied: metadata was "
                     "not kept (the files were read afresh)\n",
       "2 files: 0 read from the cache, 2 regenerated"},
      {"writable by all", cache, perms::all, false,
       "or writable by others): owner " + UserName() +
           ", mode 0777: metadata was not kept (the files were read afresh)\n",
       "2 files: 0 read from the cache, 2 regenerated"},
      {"its own", cache, perms::owner_all, false, "", "2 files: 0 read from the cache, 2 regenerated"},
      {"its own, unchanged", cache, perms::owner_all, false, "",
       "2 files: 2 read from the cache, 0 regenerated"},
      {"read but not written, one file changed", cache, perms::owner_read | perms::owner_exec, true,
       "Permission denied: metadata was not kept\n", "2 files: 1 read from the cache, 1 regenerated"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Root may write whatever the mode says, so the cases that count on being refused would not
    // fail as expected. The cases left over still agree with each other when these are skipped.
    if (c.unprivileged && geteuid() == 0) continue;
    // The steps build up each case from any state the last one left: make the parent writable,
    // make sure the cache folder exists, remove it again when the case is about making it, and
    // then set the mode. Setting the mode earlier would stop the test itself from making or
    // removing the folder.
    std::filesystem::permissions(parent, perms::owner_all);
    std::filesystem::create_directories(cache);
    if (c.folder == parent) std::filesystem::remove_all(cache);
    std::filesystem::permissions(c.folder, c.mode);
    // The bytes written are the same as before, so only the file's times tell it from the cached
    // one, and that has to be enough for one regeneration. The case is recognised by its summary
    // text; "2 regenerated" and "0 regenerated" do not match.
    if (c.summary.find("1 regenerated") != std::string::npos) folder_.Write("media/a.wav", TinyWav());
    // Each scan starts clear of the clock tick in which a file may just have been written.
    // Otherwise the next case could count that file as regenerated once more.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const ProgramResult scan = Zor({"scan", media, "--ext", "wav"});
    // The mode is put back before anything is checked, so a failed expectation cannot leave a
    // folder closed to the next case.
    std::filesystem::permissions(c.folder, perms::owner_all);
    EXPECT_EQ(scan.status, 0);
    EXPECT_NE(scan.out.find("a.wav  size=44"), std::string::npos);
    EXPECT_NE(scan.err.find(c.summary), std::string::npos) << scan.err;
    if (c.says.empty()) {
      EXPECT_EQ(scan.err.find("zor scan:"), std::string::npos) << scan.err;
      continue;
    }
    EXPECT_NE(scan.err.find("zor scan: cache '"), std::string::npos) << scan.err;
    // The reason has to be the last thing on standard error, after the summary. Together with the
    // count of two newlines below, that leaves one summary line and one line of explanation,
    // however many files were not kept.
    EXPECT_TRUE(scan.err.ends_with(c.says)) << scan.err;
    EXPECT_EQ(std::count(scan.err.begin(), scan.err.end(), '\n'), 2) << "said more than once: " << scan.err;
  }
}

// A cache that an older zor wrote, whose WAV records lack the seconds: the
// files are shown as this zor describes them, without being regenerated.
TEST_F(ZorProgram, ScanDescribesWhatAnOlderCacheLacks) {
  if (!zortest::OnPath("python3")) GTEST_SKIP() << "python3 (plistlib) not found";
  folder_.Write("media/a.wav", TinyWav());
  const std::string media = folder_.File("media");
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  ASSERT_EQ(Zor({"scan", media, "--ext", "wav"}).status, 0);
  // The script opens each cache file as a property list, takes the seconds out of the record keyed
  // a.wav and writes the list back. Python raises KeyError when the record or its seconds are
  // missing, which ends the script with a failing status and is caught by the check after it.
  ProgramResult older = zortest::RunProgram(
      "python3", {"-c",
                  "import glob, plistlib, sys\n"
                  "for name in glob.glob(sys.argv[1] + '/zorfoundation/ZORCache*.vpc'):\n"
                  "    with open(name, 'rb') as f: root = plistlib.load(f)\n"
                  "    del root['a.wav']['seconds']\n"
                  "    with open(name, 'wb') as f: plistlib.dump(root, f)\n",
                  folder_.File("cache")});
  ASSERT_EQ(older.status, 0) << older.err;
  ProgramResult scan = Zor({"scan", media, "--ext", "wav"});
  EXPECT_EQ(scan.out, media + "/a.wav  size=44  channels=2  rate=48000  bits=16  seconds=0\n");
  // The seconds are back in the output although nothing counts as regenerated: filling in the
  // missing field has to leave the file in the "read from the cache" count.
  EXPECT_EQ(scan.err, "1 file: 1 read from the cache, 0 regenerated\n");
}

// The WAV files zor writes in each layout, as ffprobe, sox, Python's wave
// module and zor scan read them back: a channel mask where the layout gives
// one, the valid bits of an extensible file, float marked as float.
TEST_F(ZorProgram, WavLayoutsReadBackWithRealReaders) {
  // What one written file should look like to each reader. The empty mask doubles as the sign that
  // the file is not extensible, and the code below uses it to choose which fields zor scan should
  // give and whether Python can read the file.
  struct WavCase {
    const char* layout;
    int channels;
    std::string bits;           // --bits
    const char* codec;          // ffprobe's
    const char* channelLayout;  // ffprobe's: "unknown" without a channel mask
    const char* mask;           // zor scan's channelmask; "" when the file is not extensible
    // sox 14.4 warns "missing extended part of fmt chunk" about a float file
    // without cbSize (the classic header) and about every extensible float
    // file, ffmpeg's own included; only format 3 with cbSize 0 satisfies it.
    bool soxWarns;
  };
  // A mask has one bit set for each channel: 0x33 has four, 0x37 five and 0x70F seven. In the auto
  // rows the files of one and two channels have no mask, and those of three or more do. Python's
  // reader takes part only in the rows of whole-number samples without a mask.
  const WavCase cases[] = {
      {"classic", 2, "16", "pcm_s16le", "unknown", "", false},
      {"classic", 6, "24", "pcm_s24le", "unknown", "", false},
      {"classic", 1, "float", "pcm_f32le", "unknown", "", true},
      {"extensible", 1, "8", "pcm_u8", "mono", "0x4", false},
      {"extensible", 2, "float", "pcm_f32le", "stereo", "0x3", true},
      {"extensible", 4, "32", "pcm_s32le", "quad", "0x33", false},
      {"extensible", 7, "16", "pcm_s16le", "6.1", "0x70F", false},
      {"auto", 1, "8", "pcm_u8", "unknown", "", false},
      {"auto", 2, "16", "pcm_s16le", "unknown", "", false},
      {"auto", 1, "float", "pcm_f32le", "unknown", "", false},
      {"auto", 3, "24", "pcm_s24le", "3.0", "0x7", false},
      {"auto", 5, "32", "pcm_s32le", "5.0", "0x37", false},
      {"auto", 6, "24", "pcm_s24le", "5.1", "0x3F", false},
      {"auto", 8, "float", "pcm_f32le", "7.1", "0x63F", true},
  };
  const bool haveFfprobe = zortest::OnPath("ffprobe"), haveSox = zortest::OnPath("soxi");
  if (!haveFfprobe) std::printf("ffprobe not found: its read-back skipped\n");
  if (!haveSox) std::printf("soxi not found: sox read-back skipped\n");
  // The name is made from layout, channels and bits, as in "extensible-2-float.wav", and is used
  // both to write a file and to find it again in the scan. Two rows with the same three values
  // would overwrite each other's file.
  auto name = [](const WavCase& c) {
    return std::string(c.layout) + "-" + std::to_string(c.channels) + "-" + c.bits + ".wav";
  };
  std::filesystem::create_directory(folder_.File("media"));
  for (const WavCase& c : cases) {
    const std::string out = folder_.File("media/" + name(c));
    SCOPED_TRACE(name(c));
    // 0.1 seconds at 44100 frames a second is 4410 frames, the length that ffprobe, sox and Python
    // are each asked for below.
    ProgramResult written = Zor({"wav", out, "--layout", c.layout, "--channels",
                                 std::to_string(c.channels), "--bits", c.bits, "--rate", "44100",
                                 "--seconds", "0.1"});
    ASSERT_EQ(written.status, 0) << written.err;
    const bool isFloat = c.bits == "float";
    const std::string channels = std::to_string(c.channels);

    if (haveFfprobe) {
      ProgramResult probe = zortest::RunProgram(
          "ffprobe", {"-v", "error", "-show_entries",
                      "stream=codec_name,sample_rate,channels,channel_layout,duration_ts", "-of",
                      "default=noprint_wrappers=1", out});
      EXPECT_EQ(probe.out, std::string("codec_name=") + c.codec +
                               "\nsample_rate=44100\nchannels=" + channels +
                               "\nchannel_layout=" + c.channelLayout + "\nduration_ts=4410\n")
          << probe.err;
    }
    if (haveSox) {
      ProgramResult info = zortest::RunProgram("soxi", {"-c", out});
      EXPECT_EQ(info.out, channels + "\n");
      // This works in both directions: a warning where none is expected fails, and so does a
      // missing one where the table expects it.
      EXPECT_EQ(info.err.find("WARN") != std::string::npos, c.soxWarns) << info.err;
      EXPECT_EQ(zortest::RunProgram("soxi", {"-r", out}).out, "44100\n");
      EXPECT_EQ(zortest::RunProgram("soxi", {"-s", out}).out, "4410\n");
    }
    // Python's wave module (before 3.12) reads format 1 only.
    if (!isFloat && *c.mask == '\0' && zortest::OnPath("python3")) {
      // For classic-2-16.wav the expected line is "2 44100 16 4410 True True". The first True says
      // that the bytes read match the header's frame count, the second that more than two
      // different byte values occur, so a file of silence would fail.
      ProgramResult read = zortest::RunProgram(
          "python3",
          {"-c",
           "import sys, wave\n"
           "w = wave.open(sys.argv[1])\n"
           "frames = w.readframes(w.getnframes())\n"
           "print(w.getnchannels(), w.getframerate(), w.getsampwidth() * 8, w.getnframes(),"
           " len(frames) == w.getnframes() * w.getnchannels() * w.getsampwidth(),"
           " len(set(frames)) > 2)",
           out});
      EXPECT_EQ(read.out, channels + " 44100 " + c.bits + " 4410 True True\n") << read.err;
    }
  }

  // One scan reads the files of all the rows at once, after the loop that wrote them.
  ProgramResult scan = Zor({"scan", folder_.File("media"), "--ext", "wav", "--json"});
  ASSERT_EQ(scan.status, 0) << scan.err;
  std::map<std::string, nlohmann::json> scanned;
  // The entries are keyed by path, so the checks below do not depend on the order in which zor
  // scan lists them.
  for (const auto& entry : nlohmann::json::parse(scan.out)) scanned[entry["path"]] = entry;
  for (const WavCase& c : cases) {
    SCOPED_TRACE(name(c));
    const auto found = scanned.find(folder_.File("media/" + name(c)));
    ASSERT_NE(found, scanned.end()) << scan.out;
    const nlohmann::json& entry = found->second;
    // "float" is not a number that stoi could read; such samples are 32 bits wide.
    const int bits = c.bits == "float" ? 32 : std::stoi(c.bits);
    // The path and size are copied from the entry itself and so always agree. The remaining fields
    // are compared as a whole object: a missing field, a wrong one or one too many fails the row.
    nlohmann::json expected = {{"path", entry["path"]},       {"size", entry["size"]},
                               {"channels", c.channels},      {"rate", 44100},
                               {"bits", bits}};
    // These two fields belong to extensible files alone. In each of them the valid bits equal the
    // sample width, so a 24-bit file has bits and validbits both at 24.
    if (*c.mask != '\0') {
      expected["validbits"] = bits;
      expected["channelmask"] = c.mask;
    }
    if (c.bits == "float") expected["format"] = "float";
    expected["seconds"] = 0.1;
    EXPECT_EQ(entry, expected);
  }
}

// The BMP files zor writes, as ImageMagick reads them: size, depth, pixels.
TEST_F(ZorProgram, BmpFilesReadBackWithImageMagick) {
  if (!zortest::OnPath("identify") || !zortest::OnPath("convert")) {
    GTEST_SKIP() << "ImageMagick (identify, convert) not found";
  }
  for (const char* bpp : {"24", "32"}) {
    std::string out = folder_.File(std::string("bars") + bpp + ".bmp");
    // An odd width makes the padding matter: 17 pixels of 3 bytes are 51 bytes, which a BMP row
    // rounds up to 52. A writer that forgot the extra byte would shift the second and third rows.
    // At 32 bits a row is 68 bytes and needs none.
    ProgramResult written = Zor({"bmp", out, "--width", "17", "--height", "3", "--bpp", bpp});
    ASSERT_EQ(written.status, 0) << written.err;
    ProgramResult info = zortest::RunProgram("identify", {"-format", "%w %h %z", out});
    EXPECT_EQ(info.out, "17 3 8") << info.err;
    // The first pixel is the white bar, the last the black one, on every row.
    ProgramResult pixels = zortest::RunProgram("convert", {out, "-depth", "8", "rgb:-"});
    // The converted output has 3 bytes a pixel whatever the file's depth: 17 x 3 x 3 = 153 bytes.
    // The ASSERT keeps the pointer reads below inside the string.
    ASSERT_EQ(pixels.out.size(), 17u * 3 * 3);
    for (size_t row = 0; row < 3; ++row) {
      // A converted row is 17 x 3 = 51 bytes with no padding. p[0] is therefore the red byte of
      // the first pixel and p[50] the blue byte of the last.
      const unsigned char* p = reinterpret_cast<const unsigned char*>(pixels.out.data()) + row * 51;
      EXPECT_EQ(p[0], 235);
      EXPECT_EQ(p[50], 16);
    }
  }
}

// zor scan describes BMP files by their headers: its own with rows stored
// top-down, ImageMagick's bottom-up in a 40-byte and in a V5 header.
TEST_F(ZorProgram, ScanDescribesBmpFiles) {
  const std::string media = folder_.File("media");
  std::filesystem::create_directory(media);
  ProgramResult bars =
      Zor({"bmp", media + "/a.bmp", "--width", "17", "--height", "3", "--bpp", "32"});
  ASSERT_EQ(bars.status, 0) << bars.err;
  // The size is 54 bytes of headers and 17 x 3 x 4 = 204 bytes of pixels, 258 together.
  std::string expected = media + "/a.bmp  size=258  width=17  height=3  depth=32  topdown=true\n";
  if (zortest::OnPath("convert")) {
    // The BMP3: prefix asks ImageMagick for the older 40-byte header. The half-transparent image
    // further down needs an alpha channel, which gives it 32 bits a pixel and the larger header.
    ASSERT_EQ(zortest::RunProgram("convert", {"-size", "5x4", "xc:red", "BMP3:" + media + "/b.bmp"})
                  .status,
              0);
    ASSERT_EQ(zortest::RunProgram("convert", {"-size", "6x2", "xc:red", "-alpha", "set",
                                              "-channel", "A", "-evaluate", "set", "50%",
                                              media + "/c.bmp"})
                  .status,
              0);
    // The sizes of ImageMagick's files are taken from the disk, as they depend on the headers it
    // chooses to write.
    const auto size = [&](const char* name) {
      return std::to_string(std::filesystem::file_size(media + "/" + name));
    };
    expected += media + "/b.bmp  size=" + size("b.bmp") + "  width=5  height=4  depth=24\n" +
                media + "/c.bmp  size=" + size("c.bmp") + "  width=6  height=2  depth=32\n";
  } else {
    std::printf("ImageMagick (convert) not found: its BMP files skipped\n");
  }
  ProgramResult scan = Zor({"scan", media, "--ext", "bmp"});
  ASSERT_EQ(scan.status, 0) << scan.err;
  // The entire output is compared, so the files have to come in the order a, b, c, and the two
  // bottom-up files must not mention topdown at all.
  EXPECT_EQ(scan.out, expected);
  const auto listed = nlohmann::json::parse(Zor({"scan", media, "--ext", "bmp", "--json"}).out);
  // In JSON the field is a real boolean; the string "true" would not be equal to it.
  EXPECT_EQ(listed[0]["topdown"], true);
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
  // The demo makes its folder under TMPDIR, which Environment points at the test's folder, so the
  // path printed has to start there.
  const std::string where = folder_.Path().string() + "/zor-demo-";
  EXPECT_NE(result.out.find(where), std::string::npos) << result.out;
}

// ISO 8601 with the offset of the time zone; the library's own text on request.
TEST_F(ZorProgram, NowPrintsIso8601WithTheOffset) {
  // A POSIX TZ value counts hours west of Greenwich, so the sign is the reverse of the ISO one:
  // IST-5:30 is +05:30 and, further down, NST+3:30 is -03:30. Both have a half hour, so an offset
  // printed in whole hours would fail, and no time zone files are needed.
  const std::vector<std::string> india{"TZ=IST-5:30"};
  const std::regex iso("\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\+05:30\n");
  ProgramResult now = zortest::RunProgram(ZOR_PROGRAM, {"now"}, "", india);
  ASSERT_EQ(now.status, 0) << now.err;
  EXPECT_TRUE(std::regex_match(now.out, iso)) << now.out;
  ProgramResult library = zortest::RunProgram(ZOR_PROGRAM, {"now", "--library"}, "", india);
  EXPECT_TRUE(std::regex_match(library.out, std::regex("\\d\\d/\\d\\d/\\d\\d \\d\\d:\\d\\d:\\d\\d\n")))
      << library.out;
  const auto json = nlohmann::json::parse(
      zortest::RunProgram(ZOR_PROGRAM, {"now", "--json"}, "", {"TZ=NST+3:30"}).out);
  EXPECT_TRUE(std::regex_match(json["iso8601"].get<std::string>() + "\n",
                               std::regex(".*T.*-03:30\n")))
      << json;
  EXPECT_TRUE(json["unix"].is_number_integer());
}

// zor scan and zor info on a folder of every kind of item: what each lists,
// shows and answers with.
TEST_F(ZorProgram, ScanAndInfoOfEveryKindOfItem) {
  const std::string media = folder_.File("media");
  folder_.Write("media/a.wav", TinyWav());
  // The length 16 is given because the text contains zero bytes. The file ends straight after the
  // name of its format chunk, so it begins like a WAV but has nothing to describe.
  folder_.Write("media/bad.wav", std::string("RIFF\x20\0\0\0WAVEfmt ", 16));
  folder_.Write("media/two\nlines.wav", "");
  folder_.Write("media/back\\slash.wav", "");
  folder_.Write("media/only/one.wav", "");
  ASSERT_EQ(Zor({"wav", media + "/tone.wav", "--seconds", "0.1", "--rate", "44100"}).status, 0);
  // The link targets are relative and so resolve inside media. link.wav leads to a real file,
  // loop.wav to itself and dangling.wav to nothing; only/up.wav leads back to media, so a
  // recursive scan that followed it would go round in circles.
  std::filesystem::create_symlink("tone.wav", media + "/link.wav");
  std::filesystem::create_symlink("loop.wav", media + "/loop.wav");
  std::filesystem::create_symlink("nowhere.wav", media + "/dangling.wav");
  std::filesystem::create_directory_symlink("..", media + "/only/up.wav");
  // Opening a FIFO for reading normally waits for a writer, and none comes here. A zor that opened
  // it like a file could hang instead of failing.
  ASSERT_EQ(mkfifo((media + "/fifo.wav").c_str(), 0644), 0);
  const std::string tone = "  size=17720  channels=2  rate=44100  bits=16  seconds=0.1\n";

  struct Row {
    std::vector<std::string> arguments;
    int status;
    std::string out;     // in stdout
    std::string err;     // in stderr
    std::string absent;  // in neither
  };
  // Six files count in media itself: a, bad, the two with odd names, tone and link. Without
  // following links it is five, and with --recursive only/one.wav makes seven. The tone is 0.1 x
  // 44100 = 4410 frames of 4 bytes, 17640 in all, and its header of 80 bytes brings the file to
  // 17720.
  const Row rows[] = {
      {{"scan", media, "--ext", "wav"}, 0, media + "/link.wav" + tone, "6 files: ", "fifo"},
      {{"scan", media, "--ext", "wav"}, 0, media + "/tone.wav" + tone, "", "loop.wav"},
      {{"scan", media, "--ext", "wav"}, 0,
       media + "/bad.wav  size=16  damaged=damaged or hostile header\n", "", "dangling"},
      {{"scan", media, "--ext", "wav"}, 0, media + "/two\\nlines.wav  size=0\n", "", "lines.wav\n"},
      {{"scan", media, "--ext", "wav"}, 0, media + "/back\\\\slash.wav  size=0\n", "", "fifo"},
      {{"scan", media, "--ext", "wav", "--no-follow"}, 0, media + "/tone.wav", "5 files: ",
       "link.wav"},
      {{"scan", media, "--ext", "wav", "--recursive"}, 0, media + "/only/one.wav", "7 files: ",
       "up.wav"},
      {{"scan", media + "/only", "--ext", "wav"}, 0, "/only/one.wav  size=0\n",
       "1 file: ", "up.wav"},
      {{"scan", media, "--ext", "wav", "--json"}, 0, "\"path\": \"" + media + "/two\\nlines.wav\"",
       "", "path_bytes"},
      {{"scan", media, "--ext", "wav", "--json"}, 0, "\"seconds\": 0.1", "", "fifo"},
      {{"info", media + "/link.wav"}, 0,
       media + "/link.wav  size=17720  type=wav  channels=2  rate=44100  bits=16  seconds=0.1  "
               "frames=4410  blockalign=4  byterate=176400  dataoffset=80  datasize=17640\n",
       "", ""},
      {{"info", media + "/a.wav", media + "/bad.wav", "--json"}, 0, "\"damaged\": \"damaged or", "",
       ""},
      {{"info", media + "/fifo.wav", media + "/loop.wav"}, 1,
       "fifo.wav  error=not a regular file\n" + media +
           "/loop.wav  error=Too many levels of symbolic links\n",
       "zor info: 2 files could not be read", ""},
  };
  for (const Row& row : rows) {
    std::string shown;
    for (const std::string& word : row.arguments) shown += " " + word;
    SCOPED_TRACE("zor" + shown);
    const ProgramResult result = Zor(row.arguments);
    EXPECT_EQ(result.status, row.status) << result.err;
    // An empty text is found at position 0 and so passes by itself. Unlike in the table of exit
    // statuses, an empty err here asks for nothing.
    EXPECT_NE(result.out.find(row.out), std::string::npos) << result.out;
    EXPECT_NE(result.err.find(row.err), std::string::npos) << result.err;
    // An empty absent has to be skipped: an empty string is found in any text, so the check would
    // fail on every row that names nothing.
    if (!row.absent.empty()) {
      EXPECT_EQ((result.out + result.err).find(row.absent), std::string::npos) << result.out;
    }
  }
}

// As a user who may not read a file or a folder, zor scan and zor info say
// why and exit 1; the other files are listed, and the cache keeps what it
// knew of them.
TEST_F(ZorProgram, AFileThatCannotBeReadIsReportedAndCostsTheCacheNothing) {
  if (geteuid() == 0) GTEST_SKIP() << "root reads every file: this runs as an unprivileged user";
  const std::string media = folder_.File("media");
  folder_.Write("media/a.wav", TinyWav());
  const std::string locked = folder_.Write("media/locked.wav", TinyWav());
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  // This scan stores a record of locked.wav while it can still be read. The runs below then start
  // from a cache that knows the file.
  ASSERT_EQ(Zor({"scan", media, "--ext", "wav"}).status, 0);
  ASSERT_EQ(chmod(locked.c_str(), 0), 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  // The first run looks at the locked file again and counts it as regenerated; the second takes
  // both files from the cache. Either way the file is shown with its error and the exit status is
  // 1, so a cached answer must not hide the failure.
  for (int run = 0; run < 2; ++run) {
    SCOPED_TRACE(run);
    ProgramResult scan = Zor({"scan", media, "--ext", "wav"});
    EXPECT_EQ(scan.status, 1);
    EXPECT_EQ(scan.out, media + "/a.wav  size=44  channels=2  rate=48000  bits=16  seconds=0\n" +
                            locked + "  error=Permission denied\n");
    EXPECT_EQ(scan.err, std::string(run == 0 ? "2 files: 1 read from the cache, 1 regenerated\n"
                                             : "2 files: 2 read from the cache, 0 regenerated\n") +
                            "zor scan: 1 file could not be read\n");
  }
  ProgramResult info = Zor({"info", locked});
  EXPECT_EQ(info.status, 1);
  EXPECT_EQ(info.out, locked + "  error=Permission denied\n");
  ASSERT_EQ(chmod(locked.c_str(), 0644), 0);
  // Once the file can be read again its full description returns and the status goes back to 0:
  // the earlier error must not stick.
  ProgramResult again = Zor({"scan", media, "--ext", "wav"});
  EXPECT_EQ(again.status, 0) << again.err;
  EXPECT_NE(again.out.find(locked + "  size=44  channels=2"), std::string::npos) << again.out;

  // A folder that cannot be listed: one line with its reason, the rest listed.
  const std::string shut = folder_.File("media/shut");
  folder_.Write("media/shut/hidden.wav", TinyWav());
  ASSERT_EQ(chmod(shut.c_str(), 0), 0);
  // The closed folder is given once as the folder to scan and once as a subfolder met on the way.
  // The first gives an empty listing and still a summary; the second still lists a.wav. Both exit
  // 1 and end with the same line.
  const struct {
    std::vector<std::string> arguments;
    std::string out;
    std::string err;
  } runs[] = {
      {{"scan", shut, "--ext", "wav"}, "",
       "0 files: 0 read from the cache, 0 regenerated\n"
       "zor scan: cannot list the folder '" + shut + "': Permission denied\n"},
      {{"scan", media, "--ext", "wav", "--recursive"}, media + "/a.wav  size=44",
       "zor scan: cannot list the folder '" + shut + "': Permission denied\n"},
  };
  for (const auto& run : runs) {
    SCOPED_TRACE(run.arguments.size());
    const ProgramResult scan = Zor(run.arguments);
    EXPECT_EQ(scan.status, 1);
    EXPECT_NE(scan.out.find(run.out), std::string::npos) << scan.out;
    EXPECT_TRUE(scan.err.ends_with(run.err)) << scan.err;
  }
  // The folder is opened again so that its contents can be removed after the test.
  ASSERT_EQ(chmod(shut.c_str(), 0755), 0);
}

// A full disk leaves no partial file and an older file of the same name whole.
// What a run of zor on a small disk left: its status and message, the names
// on the disk and the old file's contents.
struct SmallDiskRun {
  // The default stands for a run that never got its disk. A caller has to look at mounted before
  // the other members, which mean nothing when it is false.
  bool mounted = false;
  int status = -1;
  std::string err;
  std::set<std::string> left;
  std::string old;
};

// Runs zor with `arguments` on a real 64 KiB tmpfs at `disk` that holds the
// file "old", mounted in a user and mount namespace of its own, which an
// unprivileged user may make too. What the run leaves on the disk is read
// inside the namespace, before the tmpfs goes with it.
SmallDiskRun OnSmallDisk(const std::filesystem::path& disk, const std::vector<std::string>& arguments,
                         const std::vector<std::string>& environment) {
  // The error text, the list of names and the copy of the old file go to files beside the mount
  // point, not onto the tmpfs, so recording them takes none of its space and they outlive it. ls
  // -A also shows names that begin with a dot, so a temporary file left behind would be seen.
  // Zor's status is saved before these steps and returned at the end; 77 is kept for a failed
  // mount.
  const std::string script =
      "disk=$1; shift; mount -t tmpfs -o size=65536 zortest \"$disk\" || exit 77\n"
      "printf 'old contents' > \"$disk/old\"\n"
      "\"$@\" 2>\"$disk.err\"; status=$?\n"
      "ls -A \"$disk\" > \"$disk.left\"; cat \"$disk/old\" > \"$disk.old\"; exit $status\n";
  // The second "sh" is only the script's $0. The disk is then $1, which the script shifts away,
  // leaving zor and its arguments as "$@".
  std::vector<std::string> shell = {"--user", "--map-root-user", "--mount", "sh", "-c", script, "sh",
                                    disk.string(), ZOR_PROGRAM};
  shell.insert(shell.end(), arguments.begin(), arguments.end());
  // The mount point has to exist before the tmpfs can be mounted on it.
  std::filesystem::create_directories(disk);
  const ProgramResult result = zortest::RunProgram("unshare", shell, "", environment);
  SmallDiskRun run;
  // Two failures are told apart from a real run. A refused mount ends the script with 77, and when
  // unshare cannot start the script at all there is no .left file.
  run.mounted = result.status != 77 && std::filesystem::exists(disk.string() + ".left");
  run.status = result.status;
  run.err = zortest::TempFolder::Read(disk.string() + ".err");
  std::istringstream names(zortest::TempFolder::Read(disk.string() + ".left"));
  for (std::string name; std::getline(names, name);) run.left.insert(name);
  run.old = zortest::TempFolder::Read(disk.string() + ".old");
  return run;
}

TEST_F(ZorProgram, AFullDiskLeavesNothingNew) {
  const std::string big = folder_.Write("big.bin", std::string(200000, 'z'));
  const std::filesystem::path disk = folder_.Path() / "disk";
  // Each output is far larger than the 65536 bytes of the disk: the base64 input alone has 200000,
  // and a million pixels take at least 3000000. The last command ends in -o so that the target
  // appended below becomes its value.
  const std::vector<std::vector<std::string>> commands = {
      {"wav", "--seconds", "5"},
      {"bmp", "--width", "1000", "--height", "1000"},
      {"base64", "encode", big, "-o"},
  };
  for (const auto& command : commands) {
    for (const bool replacing : {false, true}) {
      SCOPED_TRACE(command[0] + (replacing ? " over an old file" : ""));
      const std::string target = (disk / (replacing ? "old" : "new")).string();
      std::vector<std::string> arguments = command;
      arguments.push_back(target);
      const SmallDiskRun run = OnSmallDisk(disk, arguments, Environment());
      if (!run.mounted) {
        GTEST_SKIP() << "this system lets no user make a mount namespace (unshare -Urm); the seam "
                        "covers the same paths in-process "
                        "(ZorCommands.AFullDiskLeavesNothingNewAndTheOldFileWhole)";
      }
      EXPECT_EQ(run.status, 1);
      // Each knows its size, so it is refused before a byte is written.
      EXPECT_NE(run.err.find("cannot write '" + target + "': not enough space: "),
                std::string::npos)
          << run.err;
      EXPECT_NE(run.err.find(" bytes needed, "), std::string::npos) << run.err;
      // Whether the target was a new name or the old file, the old name must be the only one on
      // the disk. This rules out both a partial target and a temporary file.
      EXPECT_EQ(run.left, std::set<std::string>{"old"});
      EXPECT_EQ(run.old, "old contents");
    }
  }
}

// The mask drops the file type and keeps the permission bits along with set-user-id, set-group-id
// and sticky. A file that cannot be examined gives 0, which differs from each mode the tests
// expect.
mode_t Permissions(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
}

// A file the user may not write is refused and stays as it was, as a
// shell's `>` refuses it: one's own read-only file, and (as root, run as
// nobody in nobody's folder) a file of root's.
TEST_F(ZorProgram, FilesTheUserMayNotWriteAreNotReplaced) {
  const bool root = geteuid() == 0;
  if (root && !zortest::OnPath("setpriv")) GTEST_SKIP() << "setpriv (util-linux) not found";
  const std::filesystem::path folder = folder_.Path() / "theirs";
  std::filesystem::create_directory(folder);
  const struct {
    const char* name;
    mode_t mode;
    bool rootsFile;  // made by root, written as nobody
  } cases[] = {{"readonly.wav", 0444, false}, {"rootowned.wav", 0644, true}};
  // The names put into the folder are collected as the cases run, because an ordinary user makes
  // only the first file. The listing at the end has to match them exactly.
  std::set<std::string> made;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.rootsFile && !root) continue;  // only root can make another user's file
    made.insert(c.name);
    const std::string target = folder_.Write(std::string("theirs/") + c.name, "old contents");
    chmod(target.c_str(), c.mode);
    // The program itself comes first here because setpriv takes the command to run as its
    // arguments. Run directly, zor gets just the words after it.
    std::vector<std::string> arguments{ZOR_PROGRAM, "wav", target};
    if (root) {
      // As nobody, in a folder nobody owns: only the file's own rights refuse.
      ASSERT_EQ(chmod(folder_.Path().c_str(), 0711), 0);
      // The folder belongs to nobody, who may therefore create and rename files in it. Replacing
      // the target by a rename would succeed, so zor has to respect the rights of the file itself.
      ASSERT_EQ(chown(folder.c_str(), 65534, 65534), 0);
      if (!c.rootsFile) {
        ASSERT_EQ(chown(target.c_str(), 65534, 65534), 0);
      }
      // The options go in front, giving `setpriv --reuid=65534 --regid=65534 --clear-groups zor
      // wav target`. Clearing the groups keeps root's group memberships from granting access.
      arguments.insert(arguments.begin(),
                       {"--reuid=65534", "--regid=65534", "--clear-groups"});
    }
    const ProgramResult result = root ? zortest::RunProgram("setpriv", arguments)
                                      : zortest::RunProgram(ZOR_PROGRAM, {"wav", target});
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.err.find("cannot create '" + target + "': Permission denied"),
              std::string::npos)
        << result.err;
    EXPECT_EQ(zortest::TempFolder::Read(target), "old contents");
    // The mode is compared as well as the contents, since a replaced file could hold the same text
    // under new permissions.
    EXPECT_EQ(Permissions(target), c.mode);
  }
  EXPECT_EQ(zortest::NamesIn(folder), made);  // no temporary file left
}

// SIGINT, SIGTERM or SIGHUP during `zor wav` removes its temporary file, and
// zor still ends by the signal.
TEST_F(ZorProgram, ASignalLeavesNoTemporaryFile) {
  const std::filesystem::path folder = folder_.Path() / "signalled";
  std::filesystem::create_directory(folder);
  // A file far longer than the test waits, that still fits the disk.
  struct statvfs space {};
  ASSERT_EQ(statvfs(folder.c_str(), &space), 0);
  // f_bavail counts the blocks an unprivileged user may still take, so the product is the room in
  // bytes that zor can really use.
  const double free = static_cast<double>(space.f_bavail) * static_cast<double>(space.f_frsize);
  if (free < 1e8) GTEST_SKIP() << "less than 100 MB free for a long output";
  // A second takes 48000 x 2 channels x 2 bytes = 192000 bytes. The output takes half of the free
  // space, up to 8 GB: 8e9 / 192000 is about 41667 seconds of sound, and the 100 MB minimum still
  // gives about 260. Asking for more than is free would make zor refuse before it wrote anything.
  const std::string seconds = std::to_string(std::min(free / 2, 8e9) / (48000.0 * 2 * 2));
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(strsignal(signal));
    const std::string target = (folder / "long.wav").string();
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ::signal(signal, SIG_DFL);  // as a terminal's foreground job has it
      // The child becomes zor under the same process id, so the signal sent to child reaches zor
      // with no shell in between. The argument list has to end in a null of pointer type, because
      // execl takes a variable number of arguments.
      execl(ZOR_PROGRAM, ZOR_PROGRAM, "wav", target.c_str(), "--seconds", seconds.c_str(),
            static_cast<char*>(nullptr));
      // Reached only when zor could not be started. _exit skips the exit handlers and buffered
      // output copied from the test program, and the ordinary exit then fails the signal check
      // below.
      _exit(127);
    }
    // Signalled once the temporary file is there, long before it is done.
    for (int tries = 0; tries < 5000 && zortest::NamesIn(folder).empty(); ++tries) {
      // The parent looks for the file a millisecond at a time and gives up after 5000 tries, so a
      // zor that makes no file fails the next check instead of hanging the test.
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(zortest::NamesIn(folder).size(), 1u);
    kill(child, signal);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // The process has to have been ended by the signal itself. A zor that cleaned up and then
    // called exit, even with a failing status, would not satisfy WIFSIGNALED.
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << "status " << status;
    EXPECT_TRUE(zortest::NamesIn(folder).empty());
  }
}

// `zor wav tone.wav` writes into the working folder; a new file gets the
// permissions the umask gives, a replaced one keeps its own.
TEST_F(ZorProgram, WritesBareNamesWithTheUsualPermissions) {
  const std::string folder = folder_.Path().string();
  for (const char* name : {"tone.wav", "bars.bmp", "text.b64"}) {
    SCOPED_TRACE(name);
    std::vector<std::string> arguments{name == std::string("bars.bmp") ? "bmp" : "wav", name};
    // Encoding /dev/null gives an output without contents, so this case is about how -o creates a
    // file and nothing else.
    if (name == std::string("text.b64")) arguments = {"base64", "encode", "/dev/null", "-o", name};
    ProgramResult made = ZorIn(folder, arguments);
    ASSERT_EQ(made.status, 0) << made.err;
    const std::string path = folder_.File(name);
    // ZorIn sets umask 022, and 0666 without those bits is 0644. The wanted value therefore does
    // not depend on the umask of whoever runs the tests.
    EXPECT_EQ(Permissions(path), 0644u);
    // 0640 is not what the umask would give, so the second run can end with it only if zor carried
    // the old file's permissions over to the new contents.
    chmod(path.c_str(), 0640);
    ASSERT_EQ(ZorIn(folder, arguments).status, 0);
    EXPECT_EQ(Permissions(path), 0640u);
  }
  // The outputs have plain names, so an entry beginning with a dot would be a temporary file that
  // zor did not rename or remove.
  for (const auto& entry : std::filesystem::directory_iterator(folder_.Path())) {
    EXPECT_NE(entry.path().filename().string()[0], '.') << "left behind: " << entry.path();
  }
}

// A name that is not UTF-8 (a Latin-1 é) is listed with its byte escaped,
// still opens, and can be written as typed.
TEST_F(ZorProgram, NamesThatAreNotUtf8AreShownEscaped) {
  folder_.Write("media/caf\xe9.wav", TinyWav());
  const std::string media = folder_.File("media");
  ProgramResult text = Zor({"scan", media, "--ext", "wav"});
  ASSERT_EQ(text.status, 0) << text.err;
  EXPECT_EQ(text.out,
            media + "/caf\\xe9.wav  size=44  channels=2  rate=48000  bits=16  seconds=0\n");
  ProgramResult json = Zor({"scan", media, "--ext", "wav", "--json"});
  ASSERT_EQ(json.status, 0) << json.err;
  const auto listed = nlohmann::json::parse(json.out);
  ASSERT_EQ(listed.size(), 1u);
  // The doubled backslash in the source is one in the value: the JSON path holds the four
  // characters \xe9 in place of the single byte, which JSON could not carry as text.
  EXPECT_EQ(listed[0]["path"], media + "/caf\\xe9.wav");
  const std::string bytes = media + "/caf\xe9.wav";
  // The exact name stays available as a list of numbers, with 233 for the byte 0xe9. The field is
  // there for such names only: an earlier test expects no path_bytes for names that are valid
  // UTF-8, even with a newline or a backslash in them.
  EXPECT_EQ(listed[0]["path_bytes"], std::vector<unsigned char>(bytes.begin(), bytes.end()));
  EXPECT_EQ(listed[0]["size"], 44);

  const std::string written = media + "/b\xe9.wav";
  ASSERT_EQ(Zor({"wav", written, "--seconds", "0", "--layout", "classic"}).status, 0);
  // Zero seconds in the classic layout is a header and nothing more, 44 bytes. Reading the file
  // back under the raw name shows that it was created with the byte as given, not with its escape.
  EXPECT_EQ(zortest::TempFolder::Read(written).size(), 44u);
}

// Installed under one prefix and moved to another, zor still finds its
// library (RUNPATH $ORIGIN/../lib) and brings its manual and completion.
TEST_F(ZorProgram, RunsFromARelocatedInstall) {
  const std::filesystem::path build = ZOR_BUILD_DIR;
  // An install rewrites the build's manifest, which a developer's own
  // install uses to uninstall: keep it as it was.
  const std::string manifest = (build / "install_manifest.txt").string();
  const bool hadManifest = std::filesystem::exists(manifest);
  // The contents have to be read before the install runs, since the install overwrites the
  // manifest in place.
  const std::string saved = zortest::TempFolder::Read(manifest);
  const std::string staged = folder_.File("staged");
  ProgramResult install =
      zortest::RunProgram(ZOR_CMAKE, {"--install", build.string(), "--prefix", staged});
  // The manifest is put back before the install's status is asserted. An ASSERT leaves the test at
  // once, so in the other order a failed install would also cost the developer the manifest.
  if (hadManifest) {
    folder_.Write("manifest", saved);
    std::filesystem::copy_file(folder_.File("manifest"), manifest,
                               std::filesystem::copy_options::overwrite_existing);
  } else {
    // There was no manifest before, so the one this install made is removed.
    std::filesystem::remove(manifest);
  }
  ASSERT_EQ(install.status, 0) << install.out << install.err;

  const std::filesystem::path moved = folder_.Path() / "moved";
  // A rename, not a copy: the first prefix no longer exists afterwards, so a path to it built into
  // the program could not work by accident.
  std::filesystem::rename(staged, moved);
  const std::string zor = (moved / ZOR_BINDIR / "zor").string();
  ProgramResult version = zortest::RunProgram(zor, {"--version"});
  EXPECT_EQ(version.status, 0) << version.err;
  EXPECT_EQ(version.out, "zor " ZOR_VERSION "\n");
  ProgramResult linked = zortest::RunProgram("ldd", {zor});
  // ldd shows which file the loader picks. Asking for the path under moved rules out a copy of the
  // library installed elsewhere on the system, with which --version would work just as well.
  EXPECT_NE(linked.out.find("libzorfoundation.so.1 => " + moved.string() + "/"), std::string::npos)
      << linked.out;
  EXPECT_TRUE(std::filesystem::is_regular_file(moved / ZOR_MANDIR / "man1/zor.1"));
  for (const char* completion : {"bash-completion/completions/zor", "zsh/vendor-completions/_zor",
                                 "fish/vendor_completions.d/zor.fish"}) {
    EXPECT_TRUE(std::filesystem::is_regular_file(moved / ZOR_DATAROOTDIR / completion))
        << completion;
  }
}

// What the bash or the fish completion offers after `zor WORDS...`, the
// last word being the one completed.
std::set<std::string> Completions(const std::string& shell, const std::vector<std::string>& words) {
  // Each word is put in single quotes so that an empty one still counts: {"scan", "x", "--"} gives
  // zor 'scan' 'x' '--'. A word that itself contains a single quote would break the line.
  std::string line = "zor";
  for (const std::string& word : words) line += " '" + word + "'";
  const std::string script = std::string(ZOR_COMPLETION) + "." + shell;
  // For bash the script sets what the shell would set, the words and the index of the last one,
  // calls _zor and prints its answers. For fish the last word is put back without its quotes, as
  // one still being typed: zor 'scan' 'x' '--' becomes zor 'scan' 'x' --, and zor '' becomes zor
  // with a space after it.
  ProgramResult result =
      shell == "bash"
          ? zortest::RunProgram(
                "bash", {"-c",
                         "source \"$0\"; COMP_WORDS=(" + line +
                             "); COMP_CWORD=$((${#COMP_WORDS[@]} - 1)); "
                             "_zor; printf '%s\\n' \"${COMPREPLY[@]}\"",
                         script})
          : zortest::RunProgram("fish", {"-c", "source $argv[1]; complete -C $argv[2]", script,
                                         line.substr(0, line.rfind(' ')) + " " + words.back()});
  std::set<std::string> offered;
  std::istringstream lines(result.out);
  for (std::string line; std::getline(lines, line);) {
    // Fish prints a tab and a description after a candidate, and these are cut off; without a tab
    // the whole line stays. Blank lines are skipped because bash's printf prints one even when
    // nothing is offered.
    if (!line.empty()) offered.insert(line.substr(0, line.find('\t')));
  }
  return offered;
}

// The long options (or, for the bare program, the commands) that help lists.
std::set<std::string> Listed(const std::string& help, const std::regex& item) {
  std::set<std::string> listed;
  // The set collects the first group of each match, so the pattern has to put the wanted name in
  // parentheses. The iterator refers to both the help text and the pattern without copying them,
  // so both must last as long as this call.
  for (std::sregex_iterator it(help.begin(), help.end(), item), end; it != end; ++it) {
    listed.insert((*it)[1]);
  }
  return listed;
}

// Completion offers what the program itself knows: every command, and each
// command's options, in bash and fish; the zsh script names them all and
// parses.
TEST_F(ZorProgram, CompletionKnowsEveryCommandAndOption) {
  // Commands are recognised by the layout of the help: a line indented by two spaces, a word of
  // lower-case letters or digits, and a space. Options begin with a dash and do not match. A
  // change to that layout would change what this test looks for.
  std::set<std::string> commands = Listed(Zor({"--help"}).out, std::regex("\\n  ([a-z0-9]+) "));
  const std::set<std::string> programOptions = {"--help", "--version"};
  std::set<std::string> expected = commands;
  expected.insert(programOptions.begin(), programOptions.end());
  // On an empty word bash offers the commands and the program's options together. Fish offers the
  // commands alone, and the options once a dash has been typed, hence its two checks below.
  EXPECT_EQ(Completions("bash", {""}), expected);
  const bool haveFish = zortest::OnPath("fish"), haveZsh = zortest::OnPath("zsh");
  if (haveFish) {
    EXPECT_EQ(Completions("fish", {""}), commands);
    EXPECT_EQ(Completions("fish", {"--"}), programOptions);
  } else {
    std::printf("fish not found: its completion skipped\n");
  }
  const std::string zsh = zortest::TempFolder::Read(std::string(ZOR_COMPLETION) + ".zsh");
  if (haveZsh) {
    // With -n zsh parses the script without running it, so this finds syntax errors and nothing
    // more.
    ProgramResult parsed = zortest::RunProgram("zsh", {"-n", std::string(ZOR_COMPLETION) + ".zsh"});
    EXPECT_EQ(parsed.status, 0) << parsed.err;
  } else {
    std::printf("zsh not found: its completion's syntax unchecked\n");
  }
  commands.erase("help");
  for (const std::string& command : commands) {
    SCOPED_TRACE(command);
    // The pattern steps over a short form when there is one, so "  -q,--quiet" and "  --quiet"
    // both give --quiet.
    std::set<std::string> options =
        Listed(Zor({command, "--help"}).out, std::regex("\\n  (?:-[a-z],)?(--[a-z0-9-]+)"));
    // The "x" fills the place of a first argument, so the options have to be offered after one has
    // been typed too, not just directly after the command. Both sides are whole sets: an option
    // the completion invents fails like one it lacks.
    EXPECT_EQ(Completions("bash", {command, "x", "--"}), options);
    if (haveFish) {
      EXPECT_EQ(Completions("fish", {command, "x", "--"}), options);
    }
    // A command has its own branch in the zsh script, a line of two spaces, the name and a closing
    // parenthesis.
    EXPECT_NE(zsh.find("\n  " + command + ")"), std::string::npos);
    for (const std::string& option : options) {
      const bool named = zsh.find(option + "[") != std::string::npos ||  // '--json[...]'
                         zsh.find(option + "}'[") != std::string::npos;   // {-q,--quiet}'[...]'
      EXPECT_TRUE(named || option == "--help") << option;
    }
  }
}

// The manual renders without a warning and names every command and option
// that the program knows.
TEST_F(ZorProgram, TheManualCoversEveryCommandAndOption) {
  const std::string source = zortest::TempFolder::Read(ZOR_MANUAL);
  ASSERT_FALSE(source.empty());
  if (zortest::OnPath("groff")) {
    // -ww turns on groff's warnings and -z suppresses the formatted page, so whatever reaches
    // standard error is a complaint about the manual.
    ProgramResult page = zortest::RunProgram("groff", {"-man", "-Tascii", "-ww", "-z", ZOR_MANUAL});
    EXPECT_EQ(page.status, 0);
    EXPECT_EQ(page.err, "");
  }
  const auto escaped = [](std::string text) {  // "--to-rate" as roff writes it: "\\-\\-to\\-rate"
    // After the insertion the dash stands one place further on, so the search resumes two places
    // on, past both backslash and dash. Moving on by one would find the same dash again and never
    // end.
    for (size_t at = 0; (at = text.find('-', at)) != std::string::npos; at += 2) {
      text.insert(at, "\\");
    }
    return text;
  };
  const size_t from = source.find(".SH COMMANDS"), to = source.find(".SH EXIT STATUS");
  // Besides checking the order of the two headings, this fails when COMMANDS is missing, as from
  // is then npos and nothing is greater. It thereby keeps npos from reaching substr, which would
  // throw.
  ASSERT_LT(from, to);
  const std::string described = source.substr(from, to - from);
  std::set<std::string> commands = Listed(Zor({"--help"}).out, std::regex("\\n  ([a-z0-9]+) "));
  commands.erase("help");  // in the synopsis
  for (const std::string& command : commands) {
    // The command has to begin a macro line of its own, such as .B scan or .BI "scan. The
    // character after it must be a space, a quote or a line end, so a longer name that merely
    // starts the same way does not count.
    EXPECT_TRUE(std::regex_search(described, std::regex("\\n\\.B[IR]? \"?" + command + "[ \"\\n]")))
        << command;
    for (const std::string& option :
         Listed(Zor({command, "--help"}).out, std::regex("\\n  (?:-[a-z],)?(--[a-z0-9-]+)"))) {
      // Options are searched for in the whole manual, in contrast to commands, so one that is
      // described in a shared section is accepted.
      EXPECT_NE(source.find(escaped(option)), std::string::npos) << command << " " << option;
    }
  }
}

// A scan that ends within half a second shows no progress on a terminal:
// standard error holds the summary alone.
TEST_F(ZorProgram, AShortScanShowsNoProgressOnATerminal) {
  folder_.Write("media/a.wav", TinyWav());
  int terminal = -1, side = -1;
  // openpty gives both ends of a pseudo-terminal: side becomes zor's standard error and terminal
  // is where the test reads what a user would have seen. A pipe would not do, as it is not a
  // terminal.
  ASSERT_EQ(openpty(&terminal, &side, nullptr, nullptr, nullptr), 0);
  // The variable is set in the test's own process because the child is started with fork and
  // execl, which pass the environment on, and not through Zor. It is unset again further down so
  // that later tests do not inherit it.
  setenv("XDG_CACHE_HOME", folder_.File("cache").c_str(), 1);
  const std::string media = folder_.File("media");
  const pid_t child = fork();
  if (child == 0) {
    // Standard error alone goes to the terminal. The listing is sent to /dev/null so that it
    // cannot mix with the text compared at the end.
    dup2(side, STDERR_FILENO);
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, STDOUT_FILENO);
    execl(ZOR_PROGRAM, ZOR_PROGRAM, "scan", media.c_str(), "--ext", "wav", nullptr);
    _exit(127);
  }
  // The parent has to close its copy of the child's end. While any copy is open the terminal
  // counts as in use, and the read loop below would wait for ever after zor had ended.
  close(side);
  std::string seen;
  char buffer[4096];
  ssize_t n;
  // The loop ends on 0 or on an error. On Linux, reading this end after the last copy of the other
  // has closed gives the error EIO, so a negative result is the normal finish here and not a
  // failure.
  while ((n = read(terminal, buffer, sizeof buffer)) > 0) {
    seen.append(buffer, static_cast<size_t>(n));
  }
  close(terminal);
  int status = 0;
  waitpid(child, &status, 0);
  unsetenv("XDG_CACHE_HOME");
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  // The comparison is exact, so a progress line that was drawn and then wiped would still show.
  // The line ends in \r\n because a terminal in its default mode puts a carriage return before the
  // newline that zor writes.
  EXPECT_EQ(seen, "1 file: 0 read from the cache, 1 regenerated\r\n");
}

}  // namespace

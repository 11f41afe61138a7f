// zor's output files as a person meets them: standard output, FIFOs,
// devices, folders, and what a killed writer leaves.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <set>
#include <string>
#include <thread>

#include "support/RunProgram.h"
#include "support/TempFolder.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

class ZorOutput : public ::testing::Test {
 protected:
  // Runs `script` under sh with $ZOR and the test's folder as the working
  // folder; XDG folders and TMPDIR inside it.
  zortest::ProgramResult Shell(const std::string& script) {
    return zortest::RunProgram("sh", {"-c", "cd \"$1\" && " + script, "sh", dir_.string()}, "",
                               {"ZOR=" ZOR_PROGRAM, "XDG_CACHE_HOME=" + folder_.File("cache"),
                                "XDG_DATA_HOME=" + folder_.File("data"),
                                "TMPDIR=" + dir_.string()});
  }
  zortest::TempFolder folder_;
  const fs::path dir_ = folder_.Path();
};

// Every command that writes a file, to each kind of target: standard output
// and a FIFO get the whole file, /dev/null stays a device, a closed standard
// output and a folder are refused with the reason.
TEST_F(ZorOutput, EveryCommandWritesEachKindOfTargetByTheRule) {
  folder_.Write("input.txt", "hello");
  const struct {
    const char* command;  // OUT stands for the target
    const char* starts;   // what the file starts with
  } commands[] = {
      {"\"$ZOR\" wav OUT --seconds 0.01", "RIFF"},
      {"\"$ZOR\" bmp OUT --width 8 --height 2", "BM"},
      {"\"$ZOR\" base64 encode input.txt -o OUT", "aGVsbG8=\n"},
  };
  const struct {
    const char* name;
    const char* setup;  // before the command
    const char* target;
    const char* after;  // prints what came out on standard output
    int status;
    const char* err;    // in standard error
  } targets[] = {
      {"standard output", "", "-", "", 0, ""},
      {"/dev/stdout", "", "/dev/stdout", "", 0, ""},
      {"a closed standard output", "", "-", " >&-", 1, "cannot create '-': Bad file descriptor"},
      {"a FIFO", "mkfifo fifo && { cat fifo > got & }", "fifo",
       "; s=$?; wait; test -p fifo && cat got; exit $s", 0, ""},
      {"/dev/null", "", "/dev/null", "; s=$?; test -c /dev/null || echo replaced; exit $s", 0, ""},
      {"a folder", "mkdir -p folder", "folder", "", 1, "cannot create 'folder': Is a directory"},
  };
  for (const auto& command : commands) {
    for (const auto& target : targets) {
      SCOPED_TRACE(std::string(command.command) + " to " + target.name);
      std::string line = command.command;
      line.replace(line.find("OUT"), 3, target.target);
      const std::string setup = *target.setup != '\0' ? std::string(target.setup) + " && " : "";
      const zortest::ProgramResult run =
          Shell("rm -rf fifo got; " + setup + line + target.after);
      EXPECT_EQ(run.status, target.status) << run.err;
      EXPECT_NE(run.err.find(target.err), std::string::npos) << run.err;
      if (target.status == 0 && target.target != std::string("/dev/null")) {
        EXPECT_TRUE(run.out.starts_with(command.starts)) << run.out.substr(0, 16);
      } else {
        EXPECT_EQ(run.out, "");
      }
    }
  }
  EXPECT_EQ(zortest::NamesIn(dir_), (std::set<std::string>{"folder", "input.txt"}));
}

pid_t Spawn(const std::vector<std::string>& words) {
  std::vector<char*> argv;
  for (const std::string& word : words) argv.push_back(const_cast<char*>(word.c_str()));
  argv.push_back(nullptr);
  pid_t pid = -1;
  posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ);
  return pid;
}

// The hidden temporary files of `target`'s writers.
std::set<std::string> PartsOf(const fs::path& folder, const std::string& target) {
  std::set<std::string> parts;
  for (const std::string& name : zortest::NamesIn(folder)) {
    if (name.starts_with("." + target + ".")) parts.insert(name);
  }
  return parts;
}

// True once a writer of `target` holds the lock on its temporary file (it
// creates the file first and locks it next).
bool HoldsLock(const fs::path& folder, const std::string& target) {
  for (const std::string& name : PartsOf(folder, target)) {
    const int fd = open((folder / name).c_str(), O_RDONLY);
    struct flock lock {};
    lock.l_type = F_RDLCK;
    lock.l_whence = SEEK_SET;
    const bool held = fd >= 0 && fcntl(fd, F_OFD_GETLK, &lock) == 0 && lock.l_type != F_UNLCK;
    if (fd >= 0) close(fd);
    if (held) return true;
  }
  return false;
}

// A writer stopped (as if slow) holds on to its temporary file while another
// writes the same target; once killed it leaves that one file, which the
// next write of the target removes.
TEST_F(ZorOutput, AKilledWriterLeavesOneFileThatTheNextWriteRemoves) {
  {
    const std::string target = (dir_ / "take").string();
    // 10 GB to write: it is stopped long before.
    const pid_t writer = Spawn({ZOR_PROGRAM, "wav", target, "--seconds", "10000000", "--rate",
                                "1000", "--channels", "1", "--bits", "8"});
    ASSERT_GT(writer, 0);
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!HoldsLock(dir_, "take") && std::chrono::steady_clock::now() < give_up) {
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    kill(writer, SIGSTOP);
    const std::set<std::string> live = PartsOf(dir_, "take");
    ASSERT_EQ(live.size(), 1u);

    // Another write of the same target, while the first is still alive.
    const zortest::ProgramResult other =
        zortest::RunProgram(ZOR_PROGRAM, {"wav", target, "--seconds", "0.01"});
    EXPECT_EQ(other.status, 0) << other.err;
    EXPECT_EQ(PartsOf(dir_, "take"), live);

    kill(writer, SIGKILL);
    int status = 0;
    waitpid(writer, &status, 0);
    EXPECT_EQ(PartsOf(dir_, "take"), live);  // at most its temporary file

    const zortest::ProgramResult next =
        zortest::RunProgram(ZOR_PROGRAM, {"base64", "encode", "/dev/null", "-o", target});
    EXPECT_EQ(next.status, 0) << next.err;
    EXPECT_TRUE(PartsOf(dir_, "take").empty());
    EXPECT_EQ(zortest::NamesIn(dir_), std::set<std::string>{"take"});
  }
}

}  // namespace

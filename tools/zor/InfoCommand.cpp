// zor info FILE...: what the library's header reader knows of each file.
#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "Command.h"
#include "Media.h"
#include "Names.h"

namespace zortool {
namespace {

// The description of one named file; only a regular file is opened, so
// that a FIFO cannot hold the command up.
Description Describe(const std::string& name) {
  // The keyword struct is needed because the function stat hides the type of the same name.
  struct stat info {};
  // stat follows symbolic links, so a link to a regular file is described like the file itself.
  // errno is read at once, before another call can change it.
  if (stat(name.c_str(), &info) != 0) return {{"error", std::strerror(errno)}};
  if (S_ISDIR(info.st_mode)) return {{"error", std::strerror(EISDIR)}};
  if (!S_ISREG(info.st_mode)) return {{"error", "not a regular file"}};
  // `true` asks for the full description, with the type and the remaining header values.
  return DescribeMediaFile(ZORPathFromBytes(name), true);
}

class InfoCommand final : public Command {
 public:
  void Define(CLI::App& app) override {
    app.add_option("FILE", files_, "the files to describe")->required()->type_name("");
    app.add_flag("--json", json_, "print a JSON array of objects");
    app.footer(
        "Prints one line a FILE: its name, size and type (wav, bmp or other) and\n"
        "what the header reader knows of it: a WAV file's channels, rate, bits,\n"
        "seconds, frames, block size, byte rate and where its samples lie; a BMP\n"
        "file's width, height, depth, rows' order, header size, compression and\n"
        "pixel offset. A header the reader refuses shows damaged=REASON. Names are\n"
        "escaped as zor scan shows them. A FILE that cannot be read shows\n"
        "error=REASON and makes the exit status 1; the others are described all\n"
        "the same.\n\n"
        "  zor info tone.wav bars.bmp --json\n");
  }

  // Files are described in the order given, and a name given twice is listed twice. An unreadable
  // one is only counted, so it does not stop the rest.
  void Run() override {
    std::vector<DescribedFile> described;
    size_t unreadable = 0;
    for (const std::string& name : files_) {
      DescribedFile file{ZORPathFromBytes(name), Describe(name)};
      // An error stands first in its description, so the first key is enough to tell. A damaged
      // header is not counted: that file was read, and its first key is "size".
      if (file.description.front().first == "error") ++unreadable;
      described.push_back(std::move(file));
    }
    // The listing comes before the throw, so the readable files are shown even when the command
    // then fails with status 1.
    PrintListing(described, json_);
    if (unreadable != 0) {
      throw Failure{Count(unreadable, "file") + " could not be read"};
    }
  }

 private:
  std::vector<std::string> files_;
  bool json_ = false;
};

}  // namespace

std::unique_ptr<Command> MakeInfoCommand() { return std::make_unique<InfoCommand>(); }

}  // namespace zortool

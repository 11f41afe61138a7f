// The two readers of property-list files on the same bytes: whatever the
// streaming reader takes, the tree reader reads into an equal list without
// complaint; and whatever a list the tree reader reads, its saved file is
// taken by the streaming reader and read back equal.
#include <zorfoundation/CoreLibrary.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

#include "foundation/baltrun/PropListFileInternal.h"
#include "foundation/baltrun/PropListReader.h"
#include "foundation/os/SystemCalls.h"

namespace {

using baltrun::proplist::PropList;
namespace utils = baltrun::proplist::utils;

// One folder for the whole run; fsync does nothing, which makes runs fast.
struct Workspace {
  Workspace() {
    ZORFoundation::os::SystemCalls().fsync = [](int) { return 0; };
    std::string pattern = (std::filesystem::temp_directory_path() / "fuzz_proplist_reader-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    folder = pattern;
    input = (folder / "input.plist").string();
    saved = (folder / "saved.plist").string();
  }
  ~Workspace() {
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
  }
  std::filesystem::path folder;
  std::string input;
  std::string saved;
};

void Check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const Workspace workspace;
  {
    std::ofstream out(workspace.input, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  PropList streamed;
  const bool taken = utils::ReadWrittenFile(workspace.input, streamed);
  Check(taken || streamed == PropList());
  PropList tree;
  bool damaged = false;
  try {
    utils::LoadWithTree(workspace.input, tree);
  } catch (const std::runtime_error&) {
    damaged = true;
  }
  if (taken) Check(!damaged && streamed == tree);
  // A list with a key of two kinds is not saved; the tree reader gives none.
  utils::SavePropList(baltrun::utility::UTF8to16(workspace.saved), tree);
  PropList again;
  Check(utils::ReadWrittenFile(workspace.saved, again));
  Check(again == tree);
  return 0;
}

// Property-list files from random bytes: a load either succeeds or throws
// std::runtime_error, whatever it read, complete or not, is a consistent
// list (each view in ascending key order, each item found by its key), and
// it saves and loads again unchanged.
#include <zorfoundation/CoreLibrary.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <string_view>

#include "foundation/os/SystemCalls.h"

namespace {

using baltrun::proplist::PropList;
using baltrun::proplist::utils::LoadPropList;
using baltrun::proplist::utils::SavePropList;

// One folder for the whole run: the input file and the saved copy are reused.
// Durability is not under test here: fsync does nothing, which makes the
// runs fast.
struct Workspace {
  Workspace() {
    ZORFoundation::os::SystemCalls().fsync = [](int) { return 0; };
    std::string pattern = (std::filesystem::temp_directory_path() / "fuzz_proplist-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    folder = pattern;
    input = (folder / "input.plist").string();
    saved = baltrun::utility::UTF8to16((folder / "saved.plist").string());
  }
  ~Workspace() {
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
  }
  std::filesystem::path folder;
  std::string input;
  UTF16String saved;
};

void Check(bool condition) {
  if (!condition) std::abort();
}

template <class View, class Found>
void CheckView(const View& view, Found found) {
  const char* previous = nullptr;
  for (const auto& item : view) {
    Check(previous == nullptr || std::string_view(previous) < item.first);
    Check(found(item.first.c_str(), item.second));
    previous = item.first.c_str();
  }
}

void CheckConsistent(const PropList& list) {
  CheckView(list.Strings(), [&](const char* key, std::u16string_view text) {
    UTF16String stored;
    return list.GetString(key, &stored) && stored == text;
  });
  CheckView(list.Integers(), [&](const char* key, int64_t value) {
    int64_t stored = 0;
    return list.GetInt64(key, &stored) && stored == value;
  });
  CheckView(list.Children(), [&](const char* key, baltrun::proplist::ChildList child) {
    CheckConsistent(*child);
    return list.FindChild(key) == child.get();
  });
}

const Workspace& TheWorkspace() {
  static const Workspace workspace;
  return workspace;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const Workspace& workspace = TheWorkspace();
  {
    std::ofstream out(workspace.input, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  PropList list;
  try {
    LoadPropList(baltrun::utility::UTF8to16(workspace.input), list);
  } catch (const std::runtime_error&) {
    // Damaged: what was read before the damage stays in the list.
  }
  CheckConsistent(list);
  SavePropList(workspace.saved, list);
  PropList again;
  LoadPropList(workspace.saved, again);
  Check(again == list);
  return 0;
}

// Random UTF-16 through every path text operation, checking that the parts
// put back together give the path and that no buffer is overrun.
#include <zorfoundation/Files.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

namespace {

namespace pu = Korvanta::PathUtilities;

void Check(bool condition) {
  if (!condition) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Units from byte pairs; small values map onto `/`, `.` and letters so that
  // separators are common.
  UTF16String path;
  for (size_t i = 0; i + 1 < size; i += 2) {
    const auto unit = static_cast<char16_t>(data[i] | (data[i + 1] << 8));
    if (unit == 0) continue;
    path.push_back(unit < 8 ? u"/./.ab/."[unit] : unit);
  }

  const size_t room = path.size() + 1;
  auto drive = std::make_unique<char16_t[]>(room);
  auto folder = std::make_unique<char16_t[]>(room);
  auto title = std::make_unique<char16_t[]>(room);
  auto extension = std::make_unique<char16_t[]>(room);
  drive[0] = folder[0] = title[0] = extension[0] = 0;
  pu::SplitPath(path.c_str(), drive.get(), folder.get(), title.get(), extension.get());
  const UTF16String name = pu::ZORGetFileName(path);
  if (path.find(u'/') != UTF16String::npos) {
    Check(pu::ZORGetFolderPath(path) + name == path);
    Check(UTF16String(folder.get()) + title.get() + extension.get() == path);
  } else {
    Check(name == path && pu::ZORGetFolderPath(path).empty());  // a bare name is all name
  }
  Check(pu::ZORGetFileTitle(path) + pu::ZORGetFileExtension(path) == name);

  const UTF16String full = pu::ZORGetFullFolderPath(path);
  Check(full.empty() || full.back() == u'/');
  const UTF16String folderName = pu::ZORGetFolderName(path);
  Check(folderName.find(u'/') == UTF16String::npos);
  Check(folderName.size() <= path.size());

  UTF16String trimmed = path;
  pu::RemoveTrailingslash(trimmed);
  UTF16String again = trimmed;
  pu::RemoveTrailingslash(again);
  Check(again == trimmed);
  UTF16String slashed = path;
  pu::AddTrailingslash(slashed);
  Check(slashed.empty() == path.empty());
  UTF16String bare = path;
  pu::RemoveExtension(bare);
  Check(path.compare(0, bare.size(), bare) == 0);

  const UTF16String made = pu::MakePath(drive.get(), folder.get(), title.get(), extension.get());
  Check(made.size() <= path.size() + 2);
  Check(pu::ToNormalizedPath(path) == path && !pu::IsNormalizedPath(path));
  return 0;
}

// The process's mount table as text, read apart from the file system so that
// the matching rules can be tested on any table.
#pragma once

#include <zorfoundation/CoreLibrary.h>

#include <string_view>

namespace ZORFoundation::files {

// The longest mount point of `mountInfo` (the text of /proc/self/mountinfo:
// one mount a line, its fifth field the mount point with \ooo escapes) that
// holds the absolute path `fsPath`: the mount point itself or an item below
// it. Empty when none does.
//   ("... / /mnt/media ...", "/mnt/media/a.wav") => "/mnt/media"
//   ("... / /mnt/media ...", "/mnt/media2/a.wav") => "" (or a shorter mount point)
UTF8String MountPointIn(std::string_view mountInfo, std::string_view fsPath);

}  // namespace ZORFoundation::files

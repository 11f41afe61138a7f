// What the library itself may ask of property-list files beyond the public
// load and save.
#pragma once

#include <zorfoundation/CoreLibrary.h>

#include <string>

namespace baltrun::proplist::utils {

// How far a save goes to make its file survive a power cut.
enum class Durability {
  kSynced,      // fsync of the file before the rename and of the folder after it
  kAtomicOnly,  // the rename alone: a crash of the process still leaves the old
                // or the new file whole, but a power cut may lose or damage the
                // new one. For files whose contents can be made again.
};

// LoadPropList through pugixml's tree alone, the reader of every file, of
// the file at the system path `file`. LoadPropList itself reads the files
// this library writes, into an empty list, with a streaming reader that
// builds the same lists (PropListReader.h).
void LoadWithTree(const std::string& file, PropList& list);

// SavePropList with the durability chosen.
void SavePropList(const UTF16String& path, const PropList& list, Durability durability);

// Writes the file of `list` to `fd`, a file just made for it (`path`, its
// name in errors), in place: no temporary file, no rename, no sync. Throws
// as SavePropList; what was written before a failure stays.
void WritePropList(int fd, const std::string& path, const PropList& list);

}  // namespace baltrun::proplist::utils

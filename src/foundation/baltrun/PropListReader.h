// The streaming reader of the property-list files this library writes: the
// frame that the writer prints, then <key>, <string>, <integer> and <dict>
// elements separated by blanks, with each list's texts, integers and child
// lists in ascending key order, as the writer orders them. It reads the file
// a block at a time and builds the lists as it goes, without the whole file
// or a tree of it in memory.
//
// Anything else (another writer's layout, comments, CDATA, other references,
// damage, a key twice) it leaves to the tree reader over pugixml, which reads
// every file and is the reference: whatever this reader accepts, that one
// reads into the same lists.
#pragma once

#include <zorfoundation/CoreLibrary.h>

#include <string>

namespace baltrun::proplist::utils {

// Fills the empty `list` from the file at `path` (a system path); false,
// with `list` empty again, when the file is not one this reader takes.
// Throws std::system_error when the file cannot be opened or read, or is not
// a regular file of at most 1 GiB (`list` is then empty).
bool ReadWrittenFile(const std::string& path, PropList& list);

}  // namespace baltrun::proplist::utils

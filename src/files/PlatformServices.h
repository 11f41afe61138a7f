// The operating-system services behind file specs, folders, temporary names,
// modules and the system services, in the Platform*.cpp units: the clock and
// random bytes (PlatformTime), files and folders (PlatformFiles), the
// process's environment (PlatformEnvironment) and the dynamic loader
// (PlatformModules). The units above them keep to path text and the
// library's own rules.
//
// Paths here are the bytes the file system stores. Every function reports
// failure by its result and never throws, except for allocation. A function
// of files and folders that fails leaves errno saying why (0 when no system
// call failed), for its caller to record.
#pragma once

#include <zorfoundation/Files.h>

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <functional>
#include <memory>
#include <string_view>

namespace ZORFoundation::files {

// ---- Time ------------------------------------------------------

// A point in time: seconds since the epoch and the nanoseconds of that second.
struct Instant {
  int64_t seconds = 0;
  int32_t nanoseconds = 0;
};

// The current wall-clock time; false when the clock cannot be read.
bool CurrentInstant(Instant* now);

// The calendar fields of `seconds` in the system time zone; false when the
// time cannot be represented.
bool LocalCalendar(int64_t seconds, std::tm* calendar);

// The record of `when` in the system time zone: kind 2, the calendar fields,
// and the nanoseconds as 1/1024 s. False (record untouched) when the time
// cannot be represented.
bool LocalDateTime(const Instant& when, Korvanta::VDateTime* record);

// ---- Files and folders ---------------------------------------------------------

// What a listing reports an item as: a regular file, a folder, any other
// item (a FIFO, a device, a socket), or a symbolic link that resolves to a
// regular file. Other links are never reported.
enum class ItemKind { kFile, kFolder, kOther, kLinkToFile };

// Calls `visit(name, kind)` for each item directly inside `folder`, in the
// order the file system returns them, leaving out `.`, `..` and symbolic
// links (judged on the item itself), except, when `linksToFiles`, links
// that resolve to a regular file (dangling links and loops do not). Stops
// when `visit` returns false or at the first read error. Visits nothing
// when `folder` does not resolve to a folder. Returns 0, or the errno of the
// step that failed (ENOTDIR when `folder` is no folder), so that a caller
// can tell an unreadable folder from an empty one.
int ListFolder(const UTF8String& folder,
               const std::function<bool(std::string_view name, ItemKind kind)>& visit,
               bool linksToFiles = false);

// ListFolder's items with the full path of each: the folder's path, one `/`
// and the item's name. Ends the walk at a name too long for a path
// (ENAMETOOLONG). Returns as ListFolder does. (Folder.cpp)
int ListFolderPaths(const UTF16String& folder, bool linksToFiles,
                    const std::function<void(UTF16String&& path, ItemKind kind)>& visit);

// Bytes an unprivileged user may still write on the volume holding `path`;
// 0 when the path or its volume cannot be read.
uint64_t FreeBytes(const UTF8String& path);

// Creates the folder `path` (its parent must exist); false on failure,
// including when something of that name exists.
bool MakeFolder(const UTF8String& path);

// Creates `path` as a new empty file; false when it exists or cannot be made.
bool CreateEmptyFile(const UTF8String& path);

// Replaces the six `X` that stand before the last `suffixLength` bytes of
// `pathTemplate` and creates that file, empty and exclusively (mkstemps).
// False when no file could be made.
bool CreateUniqueFile(UTF8String& pathTemplate, size_t suffixLength);

// The size of the regular file at `path`, which must be readable.
bool ReadableFileSize(const UTF8String& path, uint64_t* size);

// When the item at `path` was last modified and when it was created (the
// modification time where the file system keeps no creation time).
struct ItemTimes {
  Instant modified;
  Instant created;
};
bool ReadItemTimes(const UTF8String& path, ItemTimes* times);

// The whole content of the regular file at `path`. Null for a missing,
// unreadable, empty or special file, or when memory runs out.
std::unique_ptr<unsigned char[]> ReadWholeFile(const UTF8String& path, size_t* size);

// ---- Process environment -------------------------------------------------------

// The value of the environment variable `name`; empty when unset.
UTF8String EnvironmentValue(const char* name);

// The user's home folder: $HOME, else the password database; empty if neither.
UTF8String HomeFolder();

// The short name the program was started under.
UTF8String ProgramName();

// ---- Loadable modules ----------------------------------------------------------

// Loads the module file at `path` with all its symbols bound now and kept
// local; null when it cannot be loaded or is not a regular file.
void* OpenModule(const UTF8String& path);

// The address of the symbol `name` that `module` itself defines and exports;
// null when there is none (also when only a library it depends on has one).
void* ModuleSymbol(void* module, const char* name);

// Unloads a module that OpenModule returned.
void CloseModule(void* module);

}  // namespace ZORFoundation::files

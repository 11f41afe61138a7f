// zorfoundation — the file system over UTF-16 paths.
//
// Paths are `UTF16String` texts with `/` as the separator; a folder part
// keeps its trailing `/` and an extension keeps its leading `.`. The family
// has layers that build on one another:
//   - path text (`Korvanta::PathUtilities`): pure string work that splits and
//     joins paths and never touches the disk;
//   - file operations: existence and kind tests, the volume of a path,
//     delete, copy (also on a worker thread), move, move to the trash, and
//     opening a path as a `FILE*`;
//   - file specs, folders and listings, temporary and automatic
//     file names, loadable modules, system time, GUIDs and events.
//
//   using namespace Korvanta::PathUtilities;
//   UTF16String clip = u"/media/takes/clip.wav";
//   ZORGetFolderPath(clip);     // => u"/media/takes/"
//   ZORGetFileTitle(clip);      // => u"clip"
//   if (ExistsOnDisk(clip)) ZORCopyFile(clip, u"/media/backup/clip.wav");
//
// Error contract. Path text never fails: a missing part is the empty text.
// File operations answer `bool` (true on success) or a 32-bit result code
// (0 on success, `ZOR::kResult...` otherwise) and never throw except when
// memory runs out; a failed operation leaves the disk as it found it unless
// its comment says otherwise. The later sections keep the same rule, with
// the exceptions their headings name: file specs answer 0, 1 or -1
// as listed there, and temporary, preferences and automatic names that
// cannot be made throw `PathUtilities::UnableToCreateFile` or
// `NotAValidFolderPath`.
//
// Why. A file operation that fails (false, -1, null, a failure code, or an
// exception of the temporary and automatic names) records its cause for
// ZOR::LastSystemError() (Foundation.h): the errno of the system call that
// failed, or the one the system gives for the same refusal (ENOENT for a
// missing item or folder, ENOTDIR for a file where a folder must be, EISDIR
// for a folder where a file must be, EEXIST for a name a move or a new file
// will not replace), or 0 when nothing in the system failed (a copy onto
// itself, a null argument). An operation made of others (a copy through
// ports, a move through a copy) keeps the cause its part recorded. The
// asynchronous copy records on its worker thread, where the completion
// routine can read it. Queries (ExistsOnDisk, IsFolder, IsAlias, the volume,
// free space), listings and modules record nothing.
//
// Threading. Every function may be called from any thread. Shared state is
// named where it exists: the asynchronous copy keeps its worker threads in a
// list of its own, joined when the library is unloaded.
//
// Linux mapping. A path "resolves" when stat() succeeds (links followed). An
// alias is a symbolic link, judged on the item itself. Names are stored as
// the given bytes: no Unicode form is imposed on the way in or out, and
// bytes that are not UTF-8 survive as escapes (ZORPathFromBytes). A path
// text holding a 0 unit names no file: it never resolves, and no operation
// acts on the shorter path in front of the 0. A relative path, a bare name
// included, is taken against the working folder.
#pragma once

#include <zorfoundation/Export.h>  // ZORFOUNDATION_CXX20: C++20 or one #error
#if ZORFOUNDATION_CXX20

#include <zorfoundation/Foundation.h>
#include <zorfoundation/IO.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

// ---- Path text -------------------------------------------------------------

namespace Korvanta::PathUtilities {

// Appends `/` unless the text is empty or already ends in `/`.
//   u"/a" => u"/a/",  u"/a/" => u"/a/",  u"" => u""
ZORFOUNDATION_EXPORT void AddTrailingslash(UTF16String& path);

// Removes every trailing `/`, keeping one when the text is made only of `/`.
//   u"/a//" => u"/a",  u"///" => u"/",  u"" => u""
ZORFOUNDATION_EXPORT void RemoveTrailingslash(UTF16String& path);

// Erases from the last `.` to the end, unless a `/` follows that `.`.
//   u"/a/b.txt" => u"/a/b",  u"/a.b/c" => u"/a.b/c",  u"/a/.b" => u"/a/"
ZORFOUNDATION_EXPORT void RemoveExtension(UTF16String& path);

// Splits a null-terminated path into its parts, each written null-terminated
// into the buffers that are given (any may be null). Each buffer must hold
// the whole path plus the terminator. The drive is always empty. An empty or
// null path writes nothing; a path without `/` writes only the drive.
//   u"/a/b.c.d" => folder u"/a/", title u"b.c", extension u".d"
//   u"/a/.cfg"  => folder u"/a/", title u"",    extension u".cfg"
//   u"/a/b/"    => folder u"/a/b/", title u"",  extension u""
//   u"/a/b."    => folder u"/a/", title u"b",   extension u"."
ZORFOUNDATION_EXPORT void SplitPath(const char16_t* path, char16_t* drive, char16_t* folder,
                                    char16_t* title, char16_t* extension);

// Joins null-terminated parts (any may be null; the drive is ignored). A
// given folder ends in exactly one `/` (an empty one gives `/`, and `/` gives
// `//`); without a title the extension is dropped; a `.` is added before an
// extension that does not start with one.
//   (_, u"/x/", u"f", u"txt")  => u"/x/f.txt"
//   (_, u"/x/", u"f", u".txt") => u"/x/f.txt"
//   (_, u"/x/", u"f", u"")     => u"/x/f."
//   (_, u"/x/", null, u"txt")  => u"/x/"
ZORFOUNDATION_EXPORT UTF16String MakePath(const char16_t* drive, const char16_t* folder,
                                          const char16_t* title, const char16_t* extension);

// The parts of a path as SplitPath finds them. A bare name (a path without
// `/`) is all name: its folder part is empty.
//   ZORGetFolderPath(u"/a/b.txt")    => u"/a/"
//   ZORGetFileTitle(u"/a/b.txt")     => u"b"
//   ZORGetFileExtension(u"/a/b.txt") => u".txt"
//   ZORGetFileName(u"/a/b.txt")      => u"b.txt"
//   ZORGetFolderPath(u"b.txt") => u"",  ZORGetFileName(u"b.txt") => u"b.txt"
ZORFOUNDATION_EXPORT UTF16String ZORGetFolderPath(const UTF16String& path);
ZORFOUNDATION_EXPORT UTF16String ZORGetFileTitle(const UTF16String& path);
ZORFOUNDATION_EXPORT UTF16String ZORGetFileExtension(const UTF16String& path);
ZORFOUNDATION_EXPORT UTF16String ZORGetFileName(const UTF16String& path);

// The folder part with exactly one trailing `/` (MakePath of the folder).
//   u"/a//b" => u"/a/",  u"/f" => u"//",  u"f" => u""
ZORFOUNDATION_EXPORT UTF16String ZORGetFullFolderPath(const UTF16String& path);

// The name of the innermost folder of the folder part.
//   u"/a/b/c.txt" => u"b",  u"/a/b/" => u"b",  u"/a" => u""
ZORFOUNDATION_EXPORT UTF16String ZORGetFolderName(const UTF16String& path);

// Paths need no normalization on this platform.
//   IsNormalizedPath(anything) => false
//   ToNormalizedPath(p) => p,  RemovePathNormalization(p) => p
ZORFOUNDATION_EXPORT bool IsNormalizedPath(const UTF16String& path);
ZORFOUNDATION_EXPORT UTF16String ToNormalizedPath(const UTF16String& path);
ZORFOUNDATION_EXPORT UTF16String RemovePathNormalization(const UTF16String& path);

// Path text and the bytes the system names an item by, converted without
// loss, as every operation of this family converts them. Valid UTF-8 is the
// text it encodes; each byte that is not part of valid UTF-8 becomes the
// lone surrogate U+DC00 + byte (U+DC80 to U+DCFF), and back, as Python's
// "surrogateescape" does. So a name a listing gives opens the item again,
// whatever its bytes. Other lone surrogates are written as U+FFFD. (The
// general conversions of Text.h and CoreLibrary.h make U+FFFD of such bytes
// instead, and are meant for text, not paths.)
//   ZORPathFromBytes("caf\xC3\xA9") => u"caf\u00E9"
//   ZORPathFromBytes("caf\xE9")      => u"caf\xDCE9"
//   ZORPathToBytes(u"caf\xDCE9")     => "caf\xE9"
ZORFOUNDATION_EXPORT UTF8String ZORPathToBytes(const UTF16String& path);
ZORFOUNDATION_EXPORT UTF16String ZORPathFromBytes(std::string_view bytes);

}  // namespace Korvanta::PathUtilities

// ---- File operations --------------------------------------------------------

namespace Korvanta::PathUtilities {

// True when the path resolves (it exists; links are followed).
//   ExistsOnDisk(u"/") => true
ZORFOUNDATION_EXPORT bool ExistsOnDisk(const UTF16String& path);

// True when the path resolves to a folder (a link to a folder counts).
ZORFOUNDATION_EXPORT bool IsFolder(const UTF16String& path);

// True when the path resolves and the item itself is an alias (a symbolic
// link); a link whose target is missing does not resolve and answers false.
ZORFOUNDATION_EXPORT bool IsAlias(const UTF16String& path);

// UTF-8 path text => the form the file system stores. Linux keeps names as
// the given bytes, so this is the identity.
ZORFOUNDATION_EXPORT UTF8String ConvertToFSRepresentation(const UTF8String& path);

// The mount point that holds the path (the longest entry of the process's
// mount table that contains it); empty when the path does not exist.
//   ZORGetRootOrVolume(u"/home/me/a.wav") => u"/home" (if /home is a mount point)
ZORFOUNDATION_EXPORT UTF16String ZORGetRootOrVolume(const UTF16String& path);
// The mount point that holds the user's temporary folder ($TMPDIR when it
// names a folder, else /tmp); empty on failure.
ZORFOUNDATION_EXPORT UTF16String ZORGetRootOrVolume();

// Deletes a file, a link (not its target) or an empty folder. True when the
// path does not resolve or the delete succeeded; false for a folder that is
// not empty or a refused delete.
ZORFOUNDATION_EXPORT bool ZORDeleteFile(const UTF16String& path);

// Copies the contents of the file `from` to `to`, creating or truncating
// `to`. False, with `from` untouched, when the two name the same file, when
// either cannot be opened (folders and links are refused) or when any read
// or write fails (a partial `to` may then remain).
ZORFOUNDATION_EXPORT bool ZORCopyFile(const UTF16String& from, const UTF16String& to);

// Called once an asynchronous copy has ended, on the thread that copied,
// with what ZORCopyFile answered.
using CopyCompletionRoutine = void (*)(bool copied);

// Starts ZORCopyFile(from, to) on a worker thread and returns at once. True
// when the copy was started: `from` exists and `to` names an item inside an
// existing folder. `completion` is a CopyCompletionRoutine (or null) and is
// called when the copy ends; `reserved` is not used. Workers still running
// when the library is unloaded are waited for.
ZORFOUNDATION_EXPORT bool ZORCopyFileEx(const UTF16String& from, const UTF16String& to,
                                        void* completion, void* reserved);

// Moves (and renames) the item `from` to the path `to`, whose folder must
// exist. Never replaces an item: false when `to`, or the new name in the
// item's own folder, is taken. Between volumes a file is copied and the
// original deleted after a good copy. On any failure the item keeps its name
// and place, and nothing is lost.
ZORFOUNDATION_EXPORT bool ZORMoveFile(const UTF16String& from, const UTF16String& to);

// Moves an item into the user's freedesktop.org trash, $XDG_DATA_HOME/Trash
// (else ~/.local/share/Trash), with its `.trashinfo` record, which holds the
// item's absolute path (a relative one is taken against the working folder).
// False when the path does not exist, the trash holds an item of the same
// name already, or the record cannot be made durable (fsync).
ZORFOUNDATION_EXPORT bool ZORMoveToTrash(const UTF16String& path);

}  // namespace Korvanta::PathUtilities

namespace Korvanta::FileUtils {

// fopen() of the UTF-8 path with `mode`; null when `mode` is null or the file
// cannot be opened.
ZORFOUNDATION_EXPORT FILE* OpenAsCFile(UTF16String path, const char* mode);
// fclose(): 0, or kResultCloseFailed (also for a null file).
ZORFOUNDATION_EXPORT uint32_t CloseCFile(FILE* file);

}  // namespace Korvanta::FileUtils

// ---- File specs -------------------------------------------------------------
//
// One file by its path (`CFileSpec`), and the record of a local date and time
// (`VDateTime`) that its date getters and `TimeUtils::GetSystemTime` fill.

namespace Korvanta {

// A calendar date and time in the system time zone, as the date getters of
// `CFileSpec` and `TimeUtils::GetSystemTime` fill it.
struct VDateTime {
  int32_t kind;      // always kVDateTimeKindLocal
  uint8_t day;       // 1-31
  uint8_t month;     // 1-12
  uint16_t year;     // the full year
  uint8_t hour;      // 0-23
  uint8_t minute;    // 0-59
  uint8_t second;    // 0-59 (60 in a leap second), the fraction truncated
  uint16_t fraction; // the part of a second in units of 1/1024 s (0-1023)
};

// The `kind` every producer stores.
inline constexpr int32_t kVDateTimeKindLocal = 2;

namespace FileUtils {

// One file described by its path, with the parts of that path kept ready:
// the volume it lies on, its folder, its title and its extension. It answers
// questions about the file on disk, creates and deletes it, and opens it as
// a stream. Operations answer 0 on success and -1 on failure unless their
// comment says otherwise; nothing throws but allocation. A `CFileSpec` is a
// plain value: use one object from one thread at a time.
//
//   CFileSpec spec(u"/media/takes/clip.wav");
//   spec.ZORGetFileName();        // => u"clip.wav"
//   uint64_t size;
//   if (spec.GetFileSize(&size) == 0) ...
//   if (CReadStream* in = spec.OpenReadStream(kKorvLittleEndian)) { ...; in->Release(); }
class ZORFOUNDATION_EXPORT CFileSpec {
 public:
  // Every part empty.
  CFileSpec() = default;
  // Takes the parts of `path`; the full path loses its trailing `/`.
  //   u"/a/b/"        => full path u"/a/b", folder u"/a/b/", title and extension empty
  //   u"/x/y.tar.gz"  => folder u"/x/", title u"y.tar", extension u".gz"
  // The root is the mount point that holds the path, empty when it does not
  // exist. Should taking a part fail, the parts not yet taken keep their
  // previous values.
  explicit CFileSpec(const UTF16String& path);
  CFileSpec& operator=(const UTF16String& path);
  CFileSpec(const CFileSpec& other);
  CFileSpec& operator=(const CFileSpec& other);
  virtual ~CFileSpec();

  // The full paths are equal unit by unit (case matters); no other part counts.
  virtual bool operator==(const CFileSpec& other) const;
  virtual bool operator!=(const CFileSpec& other) const;
  // The full path.
  virtual operator UTF16String() const;

  // The parts are answered as copies, so that they outlive the CFileSpec.
  UTF16String ZORGetFullPathName() const { return fullPath_; }
  UTF16String ZORGetRoot() const { return root_; }
  UTF16String ZORGetFileTitle() const { return fileTitle_; }
  // The extension without its `.`: u"/x/y.tar.gz" => u"gz".
  UTF16String ZORGetFileExtension() const;
  // Title and extension: u"/x/y.tar.gz" => u"y.tar.gz".
  UTF16String ZORGetFileName() const;
  // The folder without its trailing `/`: u"/x/y.tar.gz" => u"/x".
  UTF16String ZORGetFolderPath() const;

  // The full path resolves (links followed).
  bool Exists() const;
  // Stores the size of the readable regular file in *size; -1 (size
  // untouched) otherwise.
  int32_t GetFileSize(uint64_t* size) const;
  // Fills *time with the local time of the last modification, or of the
  // creation (the modification where the file system keeps no creation
  // time). 1 when the file does not exist (record untouched); -1 when its
  // times cannot be read.
  int32_t GetModificationTime(VDateTime* time) const;
  int32_t GetCreationTime(VDateTime* time) const;
  // Creates the file, empty, inside its existing folder (a bare name: the
  // working folder); -1 when the folder is missing or the file exists.
  int32_t CreateNewFile() const;
  // Creates the folder that is to hold the file, with its missing parents
  // (Folder::CreateOnDisk): 0, -1 when it exists already or cannot be made,
  // ZOR::kResultFolderPathFailed when its path could not be built.
  int32_t CreateNewFolder() const;
  // Deletes the file (or empty folder): 0, also when the path does not
  // resolve; -1 for an empty path or a failed delete.
  int32_t DeleteTheFile() const;
  // A read stream over the existing file (4096-byte buffer), or a write
  // stream that creates or truncates it; null when it cannot be opened. The
  // stream owns its port; the caller releases the stream.
  CReadStream* OpenReadStream(KorvByteOrdering order) const;
  CWriteStream* OpenWriteStream(KorvByteOrdering order) const;

 private:
  // Takes the parts of `path` in the order root, folder, title, extension,
  // full path, stopping at the first that fails.
  void TakeParts(const UTF16String& path);

  UTF16String fullPath_;
  UTF16String root_;
  UTF16String folderPath_;  // with its trailing `/`
  UTF16String fileTitle_;
  UTF16String extension_;   // with its leading `.`
};

}  // namespace FileUtils
}  // namespace Korvanta

// ---- Folders and listings ---------------------------------------------------
//
// `Folder` names a folder by its path and lists what it holds: the files and
// subfolders directly inside it, or, filtered by title and extension, a whole
// tree. Files are reported as full paths: the folder's path, one `/`, the
// item's name. Symbolic links are this platform's alias files: listings
// leave them out, so a link back to a parent cannot make a walk loop. Hidden
// (dot) files are listed. Items come in the file system's order, unsorted; an
// item whose full path would reach 1024 UTF-8 bytes ends the walk of its
// folder. Listings report nothing: a folder that cannot be read adds nothing.
// Every operation may run on any thread; a `Folder` is a plain value.
//
//   Folder takes(u"/media/takes");
//   std::vector<UTF16String> clips;
//   std::vector<Folder> folders;
//   takes.GetContainedFileAndFolderList(nullptr, (const unsigned char*)".wav", clips,
//                                       folders, true);
//   // clips: every .wav below /media/takes, a folder's own after its subfolders'

namespace Korvanta::FileUtils {

class ZORFOUNDATION_EXPORT Folder {
 public:
  // Stores the path exactly as given.
  explicit Folder(UTF16String path) : path_(std::move(path)) {}

  // The path as given (a copy, which outlives the folder).
  UTF16String GetFullPath() const { return path_; }

  // Folder(path).
  static Folder CreateFolderObject(const UTF16String& path) { return Folder(path); }

  // Both true exactly when the path exists and is a folder (links followed).
  static bool IsFolder(const UTF16String& path);
  static bool ExistsOnDisk(const UTF16String& path);

  // Creates the folder and every missing parent, outermost first; a relative
  // path is made inside the working folder. False when the folder exists
  // already, when no existing ancestor is found, or when a creation fails
  // (the folders made before it stay).
  //   (u"/existing/new1/new2/") => true, then false when called again
  static bool CreateOnDisk(const UTF16String& path);

  // Free bytes an unprivileged user may write on the volume holding `path`;
  // 0 when the path or its volume cannot be read.
  static uint64_t GetFreeSpaceOnDisk(const UTF16String& path);

  // Replaces `files` and `folders` with the items directly inside this
  // folder. Both stay empty when the path is not a folder.
  void GetContainedFileAndFolderList(std::vector<UTF16String>& files,
                                     std::vector<Folder>& folders) const;

  // Appends the matching files and the listed subfolders. A file matches when
  // its title contains `titlePattern` regardless of case (null or empty: any
  // title) and its extension, dot included, equals `extension` (UTF-8)
  // exactly, case included (null: any; empty: files without one).
  //   pattern u"ABC" matches u"/f/xabcx.txt"; extension ".TXT" does not match u"/f/a.txt"
  // Not recursive: every direct subfolder is appended. Recursive: each
  // subfolder's files come first, then the subfolder itself, but only when
  // its tree gave a file; this folder's own files come last.
  void GetContainedFileAndFolderList(const char16_t* titlePattern, const unsigned char* extension,
                                     std::vector<UTF16String>& files, std::vector<Folder>& folders,
                                     unsigned char recursive) const;

  // The filtered listing into `out`, followed by the paths of the folders it
  // reported.
  void GetDynamicLoadObjects(const char16_t* titlePattern, const unsigned char* extension,
                             std::vector<UTF16String>& out, unsigned char recursive) const;

 private:
  UTF16String path_;
};

}  // namespace Korvanta::FileUtils

// ---- Temporary files, automatic names, special folders ----------------------
//
// The user's special folders, and files created under names nobody else has.
// Every new file is created empty and exclusively (never tested for, then
// made), so two callers, in this process or another, never get the same
// path. Creation is serialised inside the process by one lock; folder
// lookups take none. Failures throw `PathUtilities::UnableToCreateFile` or
// `NotAValidFolderPath`.
//
//   UTF16String cache = GetAutoFileName(u"/home/u/.cache/zor", u"ZORCache", u".vpc");
//   // => u"/home/u/.cache/zor/ZORCache" + 8 unique characters + u".vpc", an empty file

namespace Korvanta::PathUtilities {

// The name of temporary files; its six `X` become unique characters.
inline constexpr char kKorvantaTempFileNameTemplate[] = "Temp_ZOR.XXXXXX";

// The placeholder of automatic names; its eight `X` become unique characters.
inline constexpr char kAutoFileNamePlaceholder[] = "XXXXXXXX";

// The user's temporary folder with exactly one trailing `/`: $TMPDIR when it
// names a folder, else /tmp/ (created when missing). Throws
// UnableToCreateFile when there is none.
ZORFOUNDATION_EXPORT UTF16String ZORGetTempFolder();

// The user's preferences folder, without trailing `/`: $XDG_CONFIG_HOME when
// it is an absolute path, else ~/.config; created when missing. Throws
// UnableToCreateFile when there is no home folder or the folder cannot be
// made.
ZORFOUNDATION_EXPORT UTF16String ZORGetPreferencesFolder();

// Creates the empty file folder + `/` + name + "Temp_ZOR." + six unique
// characters and stores its path in `name` (whose old text is thus a prefix).
// Throws UnableToCreateFile, `name` untouched, when no file can be made.
//   (u"/tmp", u"pre") => u"/tmp/preTemp_ZOR.a1B2c3"
ZORFOUNDATION_EXPORT void ZORGetTempFileName(const UTF16String& folder, UTF16String& name);

// A new empty file in the temporary folder. The folder ends in `/`, so the
// path holds `//` before "Temp_ZOR.": u"/tmp//Temp_ZOR.a1B2c3".
ZORFOUNDATION_EXPORT UTF16String ZORGetTempFileName();

// Creates the empty file folder + `/` + base + eight unique characters +
// extension and returns its path. The extension is used as given, dot
// included; trailing `/` of the folder do not matter. Throws
// NotAValidFolderPath when `folder` is not an existing folder, and
// UnableToCreateFile when no file can be made there.
//   (u"/c/", u"ZORCache", u".vpc") => u"/c/ZORCacheQ7x0Ka9d.vpc"
ZORFOUNDATION_EXPORT UTF16String GetAutoFileName(const UTF16String& folder, const UTF16String& base,
                                                 const UTF16String& extension);

// The host application's identifier: the short name its program was started
// under, one code unit per byte.
ZORFOUNDATION_EXPORT UTF16String GetModuleName();

}  // namespace Korvanta::PathUtilities

// ---- Dynamic libraries and resources ----------------------------------------
//
// Loadable modules (shared objects) by path, their exported functions, and
// their resources. A module's resources are the files of the folder
// NAME.resources beside the module file NAME.so (the module's file name
// without its last extension, then ".resources"):
//
//   /opt/zor/plugins/libreverb.so
//   /opt/zor/plugins/libreverb.resources/presets.xml   <- resource "presets.xml"
//
// A resource name is one file name of that folder: a name with `/`, or `.`
// or `..`, names no resource. A module reference belongs to its caller from
// ZORLoadLibraryW to ZORUnloadLibrary. Every failure gives null (or -1);
// nothing throws except for allocation.
//
//   ZORModuleRef module = ZORLoadLibraryW(u"/opt/zor/plugins/libreverb.so");
//   auto create = reinterpret_cast<Plugin* (*)()>(ZORGetProcAddress(module, "CreatePlugin"));
//   UTF16String name = u"presets.xml";
//   int16_t map = ZORLoadResource(module, name);
//   unsigned char* presets = ZORGetResourceData(module, map, name);
//   ...
//   ZORFreeResource(module, map, presets);
//   ZORUnloadLibrary(module);

namespace Korvanta {

// A loaded module; opaque.
struct ZORModule;
using ZORModuleRef = ZORModule*;

// The resource map number of a module without resources.
inline constexpr int16_t kNoResourceMap = -1;

// Loads the module file at `path` (null-terminated UTF-16), binding all its
// symbols now and keeping them local to it. A relative path is taken from
// the current folder, never searched for. Null when `path` is null or names
// no loadable module; only regular files (or links to them) are tried, so a
// FIFO of that name is never waited on. The last two arguments are not used.
ZORFOUNDATION_EXPORT ZORModuleRef ZORLoadLibraryW(const char16_t* path, void* reserved = nullptr,
                                                  uint32_t flags = 0);

// The address of the function `name` (ASCII) that the module itself
// exports; null when it exports none of that name (even if a library it
// uses does) or either argument is null.
ZORFOUNDATION_EXPORT void* ZORGetProcAddress(ZORModuleRef module, const char* name);

// Unloads the module and frees its reference; a null module is ignored.
// Always true.
ZORFOUNDATION_EXPORT bool ZORUnloadLibrary(ZORModuleRef module);

// Opens the module's resources: 0 when it has a resource folder, else
// kNoResourceMap. `name` is not used.
ZORFOUNDATION_EXPORT int16_t ZORLoadResource(ZORModuleRef module, const UTF16String& name);

// Frees resource data (array delete; null is ignored) and closes the map.
ZORFOUNDATION_EXPORT void ZORFreeResource(ZORModuleRef module, int16_t map, unsigned char* data);

// The whole content of the module's resource `name` in a new array that the
// caller frees with ZORFreeResource or delete[]. Null for a null module, a
// name that is no resource, a resource that cannot be read, and an empty
// one. `map` is not used.
ZORFOUNDATION_EXPORT unsigned char* ZORGetResourceData(ZORModuleRef module, int16_t map,
                                                       const UTF16String& name);

}  // namespace Korvanta

// ---- System time, GUIDs, waitable objects -----------------------------------
//
// Small services for hosts and plug-ins: the local time as a record or as the
// user's short date and time text, fresh random identifiers, and an event one
// thread signals and another waits on.
//
//   Korvanta::WaitableObject done;
//   std::thread worker([&] { Encode(); done.Signal(); });
//   if (done.WaitForSignal(5000) == Korvanta::WaitableObject::kTimedOut) { ... }

namespace Korvanta {
namespace TimeUtils {

// Fills *time with the current local date and time: kind 2, whole seconds,
// `fraction` 0. A null pointer is ignored; a clock that cannot be read leaves
// the record zeroed.
ZORFOUNDATION_EXPORT void GetSystemTime(VDateTime* time);

// The current date and time in the user's locale, short date then short time
// ("%x %X"): "04/05/24 13:02:03" in the classic locale. The environment's
// locale is used when installed, the classic one otherwise. Empty when the
// clock cannot be read.
ZORFOUNDATION_EXPORT UTF16String GetSystemTimeAsString();

}  // namespace TimeUtils

// Stores a new random identifier (RFC 4122 version 4) in *id and returns 0.
// A null pointer gives kResultNullPointer; when the kernel gives no random
// bytes the result is kResultNoSuchValue and *id is untouched.
ZORFOUNDATION_EXPORT uint32_t VGenerateGUID(_VGUID* id);

// An event that one thread signals and another waits on. A wait consumes the
// signal; signals given while nobody waits merge into one. The object takes
// no lock of its own and must outlive every wait and every Signal on it: a
// Signal may still be returning after the wait it ended.
class ZORFOUNDATION_EXPORT WaitableObject {
 public:
  // Results of WaitForSignal.
  static constexpr int32_t kSignalled = 0;
  static constexpr int32_t kTimedOut = 1;
  static constexpr int32_t kWaitFailed = 2;  // no event could be created
  // The timeout that waits without limit.
  static constexpr int32_t kWaitForever = -1;

  // Creates the event; if that fails the object stays usable and inert.
  WaitableObject();
  ~WaitableObject();
  WaitableObject(const WaitableObject&) = delete;
  WaitableObject& operator=(const WaitableObject&) = delete;

  // Raises the signal; does nothing without an event.
  void Signal();
  // Waits up to `timeoutMs` milliseconds (kWaitForever: no limit; any other
  // negative value only looks) and answers kSignalled, kTimedOut, or
  // kWaitFailed at once when there is no event.
  int32_t WaitForSignal(int32_t timeoutMs);

 private:
  std::unique_ptr<ZOR::Event> event_;  // null when it could not be created
};

// The check a host runs before a re-encode: there is always room. Returns 0;
// the arguments are not read.
ZORFOUNDATION_EXPORT int32_t CheckReEncodeDiskSpaceRemaining(const char16_t* source,
                                                             const char16_t* destination);

}  // namespace Korvanta

#endif  // ZORFOUNDATION_CXX20

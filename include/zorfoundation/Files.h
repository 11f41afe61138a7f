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
//   - file specifications, folders and listings, temporary and automatic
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
// (0 on success, `ZOR::kResult...` otherwise); they never throw except when
// memory runs out. A failed operation leaves the disk as it found it unless
// its comment says otherwise.
//
// Threading. Every function may be called from any thread; none keeps shared
// state (the asynchronous copy keeps its worker threads in a list of its own,
// joined when the library is unloaded).
//
// Linux mapping. A path "resolves" when stat() succeeds (links followed). An
// alias is a symbolic link, judged on the item itself. Names are stored as
// the given UTF-8 bytes: no Unicode form is imposed on the way in or out.
#pragma once

#include <zorfoundation/Foundation.h>

#include <cstdint>
#include <cstdio>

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

// The parts of a path as SplitPath finds them. A path without `/` has no
// parts: each of these answers the empty text for it.
//   ZORGetFolderPath(u"/a/b.txt")    => u"/a/"
//   ZORGetFileTitle(u"/a/b.txt")     => u"b"
//   ZORGetFileExtension(u"/a/b.txt") => u".txt"
//   ZORGetFileName(u"/a/b.txt")      => u"b.txt"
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

// Moves an item (given by its absolute path) into the user's freedesktop.org
// trash, $XDG_DATA_HOME/Trash (else ~/.local/share/Trash), with its
// `.trashinfo` record. False when the path does not exist or the trash holds
// an item of the same name already.
ZORFOUNDATION_EXPORT bool ZORMoveToTrash(const UTF16String& path);

}  // namespace Korvanta::PathUtilities

namespace Korvanta::FileUtils {

// fopen() of the UTF-8 path with `mode`; null when `mode` is null or the file
// cannot be opened.
ZORFOUNDATION_EXPORT FILE* OpenAsCFile(UTF16String path, const char* mode);
// fclose(): 0, or kResultCloseFailed (also for a null file).
ZORFOUNDATION_EXPORT uint32_t CloseCFile(FILE* file);

}  // namespace Korvanta::FileUtils


// ---- File specifications -----------------------------------------------------

// ---- Folders and listings ------------------------------------------------------

// ---- Temporary files, automatic names, special folders --------------------------

// ---- Dynamic libraries and resources ---------------------------------------------

// ---- System time, GUIDs, waitable objects ------------------------------------------

/*
 * Checks how a file spec splits a UTF-16 path into parts, and what its disk calls return and leave
 * behind. The FileSpecParts tests work on path text alone, apart from the root test, which needs a
 * path that exists. The FileSpecDisk tests each build their own temporary folder, pass its UTF-8
 * paths through U16 into a spec, then check the return code together with the disk or the output
 * argument. Failures come from missing paths, folders in place of files, empty specs, or a
 * replaced system call.
 */
#include <zorfoundation/Files.h>

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <ctime>
#include <filesystem>
#include <string>

#include "files/DateTimeExpectations.h"
#include "foundation/os/SystemCalls.h"
#include "support/TempFolder.h"

using Korvanta::VDateTime;
using Korvanta::FileUtils::CFileSpec;
namespace fs = std::filesystem;

namespace {

UTF16String U16(const std::string& text) { return baltrun::utility::UTF8to16(text); }

}  // namespace

TEST(FileSpecParts, PathIsSplitIntoItsParts) {
  struct Case {
    const char16_t* path;
    const char16_t* full;
    const char16_t* folder;  // ZORGetFolderPath(): without trailing `/`
    const char16_t* title;
    const char16_t* extension;  // without its `.`
    const char16_t* name;
  };
  // A trailing slash marks a folder: "/a/b/" loses the slash in its full path, yet its name is
  // empty and its folder is the whole "/a/b". The extension starts after the last dot, so
  // "y.tar.gz" gives "y.tar" and "gz", and ".cfg" is all extension with no title.
  const Case cases[] = {
      {u"/a/b/", u"/a/b", u"/a/b", u"", u"", u""},
      {u"/x/y.tar.gz", u"/x/y.tar.gz", u"/x", u"y.tar", u"gz", u"y.tar.gz"},
      {u"/x/.cfg", u"/x/.cfg", u"/x", u"", u"cfg", u".cfg"},
      {u"/f", u"/f", u"/", u"f", u"", u"f"},
      {u"", u"", u"", u"", u"", u""},
  };
  for (const Case& c : cases) {
    const CFileSpec spec(c.path);
    const std::string label = baltrun::utility::UTF16to8(c.path);
    EXPECT_EQ(spec.ZORGetFullPathName(), c.full) << label;
    EXPECT_EQ(static_cast<UTF16String>(spec), c.full) << label;
    EXPECT_EQ(spec.ZORGetFolderPath(), c.folder) << label;
    EXPECT_EQ(spec.ZORGetFileTitle(), c.title) << label;
    EXPECT_EQ(spec.ZORGetFileExtension(), c.extension) << label;
    EXPECT_EQ(spec.ZORGetFileName(), c.name) << label;
  }
}

TEST(FileSpecParts, PartsOfATemporarySpecOutliveIt) {
  const UTF16String title = UTF16String(64, u't');  // long enough to live on the heap
  const UTF16String path = u"/media/takes/" + title + u".wav";
  UTF16String full, titled;
  // Before C++23 a range-for keeps alive only the result of its range expression, not the
  // CFileSpec inside it. A getter returning a reference into the spec would be read here after the
  // spec is destroyed.
  for (char16_t unit : CFileSpec(path).ZORGetFullPathName()) full.push_back(unit);
  for (char16_t unit : CFileSpec(path).ZORGetFileTitle()) titled.push_back(unit);
  EXPECT_EQ(full, path);
  EXPECT_EQ(titled, title);
}

TEST(FileSpecParts, RootIsTheMountPointOfAnExistingPath) {
  zortest::TempFolder temp;
  EXPECT_FALSE(CFileSpec(U16(temp.Path().string())).ZORGetRoot().empty());
  // The root is empty for a missing item even though the folder that would hold it exists.
  EXPECT_TRUE(CFileSpec(U16(temp.File("missing"))).ZORGetRoot().empty());
  EXPECT_TRUE(CFileSpec().ZORGetRoot().empty());
}

TEST(FileSpecParts, EqualityIsOnTheFullPathWithCase) {
  const CFileSpec lower(u"/a/file.txt");
  // Equality compares the full path, where the trailing slash is already dropped.
  EXPECT_TRUE(lower == CFileSpec(u"/a/file.txt/"));
  EXPECT_FALSE(lower != CFileSpec(u"/a/file.txt"));
  EXPECT_FALSE(lower == CFileSpec(u"/a/FILE.txt"));
  EXPECT_TRUE(lower != CFileSpec(u"/a/FILE.txt"));

  CFileSpec copy(lower);
  EXPECT_TRUE(copy == lower);
  EXPECT_EQ(copy.ZORGetFileName(), u"file.txt");
  // Assigning a path must replace the parts taken over from the copied spec, so the getters are
  // checked again after each assignment.
  copy = u"/b/other.wav";
  EXPECT_EQ(copy.ZORGetFolderPath(), u"/b");
  EXPECT_EQ(copy.ZORGetFileExtension(), u"wav");
  copy = lower;
  EXPECT_EQ(copy.ZORGetFileName(), u"file.txt");
}

TEST(FileSpecDisk, SizeOfReadableRegularFilesOnly) {
  zortest::TempFolder temp;
  temp.Write("five", "12345");
  uint64_t size = 77;
  EXPECT_EQ(CFileSpec(U16(temp.File("five"))).GetFileSize(&size), 0);
  EXPECT_EQ(size, 5u);
  for (const std::string& path : {temp.File("missing"), temp.Path().string(), std::string()}) {
    // 77 is a marker: a failed call must return -1 and leave the output as it was.
    size = 77;
    EXPECT_EQ(CFileSpec(U16(path)).GetFileSize(&size), -1) << path;
    EXPECT_EQ(size, 77u);
  }
  EXPECT_EQ(CFileSpec(U16(temp.File("five"))).GetFileSize(nullptr), -1);
}

TEST(FileSpecDisk, ModificationTimeIsLocalWithAFractionIn1024ths) {
  zortest::TempFolder temp;
  const std::string path = temp.Write("f", "x");
  // The two fractions differ so that reading the access time by mistake would show: 0.5 s would
  // give 512 instead of 768.
  const timespec when[2] = {{1700000000, 500000000}, {1700000000, 750000000}};  // atime, mtime
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), when, 0), 0);
  std::tm expected;
  const time_t seconds = 1700000000;
  localtime_r(&seconds, &expected);

  VDateTime record{};
  ASSERT_EQ(CFileSpec(U16(path)).GetModificationTime(&record), 0);
  zortest::ExpectLocalCalendar(record, expected);
  EXPECT_EQ(record.fraction, 768);  // 0.75 s

  VDateTime created{};
  // utimensat cannot set a creation time, so there is no known calendar value to compare with
  // here.
  EXPECT_EQ(CFileSpec(U16(path)).GetCreationTime(&created), 0);
  EXPECT_EQ(created.kind, 2);
}

TEST(FileSpecDisk, TimesOfAMissingFileLeaveTheRecordAlone) {
  zortest::TempFolder temp;
  VDateTime record{};
  record.year = 1999;
  // A missing file gives 1, distinct from the -1 of other read failures.
  EXPECT_EQ(CFileSpec(U16(temp.File("missing"))).GetModificationTime(&record), 1);
  EXPECT_EQ(CFileSpec(U16(temp.File("missing"))).GetCreationTime(&record), 1);
  EXPECT_EQ(record.year, 1999);
}

TEST(FileSpecDisk, TimesThatCannotBeReadGiveMinusOne) {
  zortest::TempFolder temp;
  const std::string path = temp.Write("f", "x");
  // The file exists, so the injected EIO alone causes the failure. The unary plus turns the lambda
  // into a plain function pointer.
  ZORFoundation::os::ScopedSystemCall fail(
      &ZORFoundation::os::SystemCallTable::statx,
      +[](int, const char*, int, unsigned int, struct statx*) {
        errno = EIO;
        return -1;
      });
  VDateTime record{};
  record.year = 1999;
  EXPECT_EQ(CFileSpec(U16(path)).GetModificationTime(&record), -1);
  EXPECT_EQ(CFileSpec(U16(path)).GetCreationTime(&record), -1);
  EXPECT_EQ(record.year, 1999);
}

TEST(FileSpecDisk, CreateNewFileOnlyOnceAndOnlyInAnExistingFolder) {
  zortest::TempFolder temp;
  const CFileSpec spec(U16(temp.File("new.txt")));
  EXPECT_EQ(spec.CreateNewFile(), 0);
  EXPECT_TRUE(fs::is_regular_file(temp.File("new.txt")));
  EXPECT_EQ(spec.CreateNewFile(), -1);  // exists
  EXPECT_EQ(CFileSpec(U16(temp.File("missing/new.txt"))).CreateNewFile(), -1);
  EXPECT_EQ(CFileSpec(U16(temp.File("folder/"))).CreateNewFile(), -1);  // no name
}

TEST(FileSpecDisk, CreateNewFolderMakesTheFoldersThatHoldTheFile) {
  zortest::TempFolder temp;
  const CFileSpec spec(U16(temp.File("new1/new2/file.txt")));
  EXPECT_EQ(spec.CreateNewFolder(), 0);
  EXPECT_TRUE(fs::is_directory(temp.File("new1/new2")));
  EXPECT_FALSE(fs::exists(temp.File("new1/new2/file.txt")));
  EXPECT_EQ(spec.CreateNewFolder(), -1);  // exists already
}

TEST(FileSpecDisk, DeleteTheFile) {
  zortest::TempFolder temp;
  temp.Write("file", "x");
  temp.Write("full/inner", "x");
  EXPECT_EQ(CFileSpec(U16(temp.File("file"))).DeleteTheFile(), 0);
  EXPECT_FALSE(fs::exists(temp.File("file")));
  // Deleting a missing file counts as success, while an empty spec is an error.
  EXPECT_EQ(CFileSpec(U16(temp.File("missing"))).DeleteTheFile(), 0);
  EXPECT_EQ(CFileSpec(U16(temp.File("full"))).DeleteTheFile(), -1);  // not empty
  EXPECT_TRUE(fs::exists(temp.File("full/inner")));
  EXPECT_EQ(CFileSpec().DeleteTheFile(), -1);
}

TEST(FileSpecDisk, StreamsWriteThenReadTheFile) {
  zortest::TempFolder temp;
  const CFileSpec spec(U16(temp.File("data.bin")));
  Korvanta::CWriteStream* out = spec.OpenWriteStream(Korvanta::kKorvBigEndian);
  ASSERT_NE(out, nullptr);
  // Big-endian output stores 0x01020304 as 01 02 03 04; reading those bytes as little-endian must
  // give 0x04030201. Opposite orders on the two streams show that each one honours its own
  // argument.
  EXPECT_EQ(out->PutInt(0x01020304), 0u);
  EXPECT_EQ(out->Flush(true), 0u);
  // The caller gives back each opened stream with Release.
  out->Release();
  EXPECT_EQ(zortest::TempFolder::Read(temp.File("data.bin")), std::string("\x01\x02\x03\x04"));

  Korvanta::CReadStream* in = spec.OpenReadStream(Korvanta::kKorvLittleEndian);
  ASSERT_NE(in, nullptr);
  int32_t value = 0;
  EXPECT_EQ(in->ReadInt(&value), 0u);
  EXPECT_EQ(value, 0x04030201);
  in->Release();

  // Opening reports failure with a null pointer: for an empty spec, for reading a missing file,
  // and for writing into a folder that does not exist.
  EXPECT_EQ(CFileSpec().OpenReadStream(Korvanta::kKorvLittleEndian), nullptr);
  EXPECT_EQ(CFileSpec().OpenWriteStream(Korvanta::kKorvLittleEndian), nullptr);
  EXPECT_EQ(CFileSpec(U16(temp.File("missing"))).OpenReadStream(Korvanta::kKorvLittleEndian),
            nullptr);
  EXPECT_EQ(CFileSpec(U16(temp.File("no/folder"))).OpenWriteStream(Korvanta::kKorvLittleEndian),
            nullptr);
}

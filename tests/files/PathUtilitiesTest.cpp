#include <zorfoundation/Files.h>

#include <gtest/gtest.h>

#include <vector>

namespace pu = Korvanta::PathUtilities;

namespace {

std::string Utf8(const UTF16String& text) { return baltrun::utility::UTF16to8(text); }

struct EditCase {
  UTF16String input;
  UTF16String expected;
};

void ExpectEdits(void (*edit)(UTF16String&), const std::vector<EditCase>& cases) {
  for (const EditCase& c : cases) {
    UTF16String text = c.input;
    edit(text);
    EXPECT_EQ(text, c.expected) << "input: " << Utf8(c.input);
  }
}

TEST(PathText, AddTrailingslash) {
  ExpectEdits(pu::AddTrailingslash, {
                                        {u"", u""},
                                        {u"/a", u"/a/"},
                                        {u"/a/", u"/a/"},
                                        {u"/", u"/"},
                                        {u"a", u"a/"},
                                    });
}

TEST(PathText, RemoveTrailingslash) {
  ExpectEdits(pu::RemoveTrailingslash, {
                                           {u"", u""},
                                           {u"///", u"/"},
                                           {u"/", u"/"},
                                           {u"/a//", u"/a"},
                                           {u"/a/b", u"/a/b"},
                                           {u"a/", u"a"},
                                       });
}

TEST(PathText, RemoveExtension) {
  ExpectEdits(pu::RemoveExtension, {
                                       {u"/a/b.txt", u"/a/b"},
                                       {u"/a/b.tar.gz", u"/a/b.tar"},
                                       {u"/a.b/c", u"/a.b/c"},
                                       {u"/a/.b", u"/a/"},
                                       {u"/a/b", u"/a/b"},
                                       {u"", u""},
                                       {u"b.", u"b"},
                                   });
}

struct SplitCase {
  UTF16String path;
  bool written;  // false: SplitPath writes nothing but the drive
  UTF16String folder, title, extension;  // as SplitPath writes them and the getters answer
};

TEST(PathText, SplitPathAndItsGetters) {
  const std::vector<SplitCase> cases = {
      {u"/a/b.c.d", true, u"/a/", u"b.c", u".d"},
      {u"/a/.cfg", true, u"/a/", u"", u".cfg"},
      {u"/a/b/", true, u"/a/b/", u"", u""},
      {u"/a/b.", true, u"/a/", u"b", u"."},
      {u"/a.b/c", true, u"/a.b/", u"c", u""},
      {u"/", true, u"/", u"", u""},
      {u"/x/y.tar.gz", true, u"/x/", u"y.tar", u".gz"},
      {u"name.txt", false, u"", u"name", u".txt"},  // a bare name: the getters see its parts
      {u".cfg", false, u"", u"", u".cfg"},
      {u"", false, u"", u"", u""},
  };
  for (const SplitCase& c : cases) {
    SCOPED_TRACE(Utf8(c.path));
    const size_t room = c.path.size() + 1;
    UTF16String drive(room, u'#'), folder(room, u'#'), title(room, u'#'), extension(room, u'#');
    pu::SplitPath(c.path.c_str(), drive.data(), folder.data(), title.data(), extension.data());
    if (c.written) {
      EXPECT_EQ(UTF16String(drive.c_str()), u"");
      EXPECT_EQ(UTF16String(folder.c_str()), c.folder);
      EXPECT_EQ(UTF16String(title.c_str()), c.title);
      EXPECT_EQ(UTF16String(extension.c_str()), c.extension);
    } else {
      EXPECT_EQ(folder, UTF16String(room, u'#'));
      EXPECT_EQ(title, UTF16String(room, u'#'));
    }
    EXPECT_EQ(pu::ZORGetFolderPath(c.path), c.folder);
    EXPECT_EQ(pu::ZORGetFileTitle(c.path), c.title);
    EXPECT_EQ(pu::ZORGetFileExtension(c.path), c.extension);
    EXPECT_EQ(pu::ZORGetFileName(c.path), c.title + c.extension);
  }
}

TEST(PathText, SplitPathWritesOnlyTheBuffersGiven) {
  UTF16String title(16, u'#');
  pu::SplitPath(u"/a/b.c", nullptr, nullptr, title.data(), nullptr);
  EXPECT_EQ(UTF16String(title.c_str()), u"b");
  pu::SplitPath(nullptr, nullptr, nullptr, title.data(), nullptr);
  EXPECT_EQ(UTF16String(title.c_str()), u"b");
}

struct MakeCase {
  const char16_t* folder;
  const char16_t* title;
  const char16_t* extension;
  UTF16String expected;
};

TEST(PathText, MakePath) {
  const std::vector<MakeCase> cases = {
      {u"/x/", u"f", u"txt", u"/x/f.txt"},
      {u"/x/", u"f", u".txt", u"/x/f.txt"},
      {u"/x/", u"f", u"", u"/x/f."},
      {u"/x/", nullptr, u"txt", u"/x/"},
      {u"/x", u"f", nullptr, u"/x/f"},
      {u"/x///", u"f", nullptr, u"/x/f"},
      {u"", nullptr, nullptr, u"/"},
      {u"/", nullptr, nullptr, u"//"},
      {nullptr, u"f", u"txt", u"f.txt"},
      {nullptr, nullptr, nullptr, u""},
  };
  for (const MakeCase& c : cases) {
    EXPECT_EQ(pu::MakePath(u"C:", c.folder, c.title, c.extension), c.expected)
        << Utf8(c.expected);
  }
}

TEST(PathText, FullFolderPathAndFolderName) {
  const std::vector<EditCase> fullFolder = {
      {u"/a//b", u"/a/"}, {u"/f", u"//"}, {u"/a/b/c.txt", u"/a/b/"}, {u"f", u""}, {u"", u""},
  };
  for (const EditCase& c : fullFolder) {
    EXPECT_EQ(pu::ZORGetFullFolderPath(c.input), c.expected) << Utf8(c.input);
  }
  const std::vector<EditCase> folderName = {
      {u"/a/b/c.txt", u"b"}, {u"/a/b/", u"b"},     {u"/a", u""},   {u"/", u""},
      {u"/ab//c", u"ab"},    {u"rel/dir/f", u"dir"}, {u"ab/c", u""}, {u"f", u""},
  };
  for (const EditCase& c : folderName) {
    EXPECT_EQ(pu::ZORGetFolderName(c.input), c.expected) << Utf8(c.input);
  }
}

TEST(PathText, NormalizationIsIdentity) {
  for (const UTF16String& path : {UTF16String(u"/plain/ascii.txt"), UTF16String(u"/caf\u00e9")}) {
    EXPECT_FALSE(pu::IsNormalizedPath(path));
    EXPECT_EQ(pu::ToNormalizedPath(path), path);
    EXPECT_EQ(pu::RemovePathNormalization(path), path);
  }
}

}  // namespace

namespace {

// Path bytes and their text: valid UTF-8 decodes as usual, every byte that
// is not part of it becomes U+DC00 + byte, and the text gives the bytes back.
TEST(PathText, BytesConvertWithoutLoss) {
  using namespace std::string_literals;
  const struct {
    std::string bytes;
    UTF16String text;
  } cases[] = {
      {"/media/clip.wav", u"/media/clip.wav"},
      {"caf\xC3\xA9 \xE2\x9C\x93 \xF0\x9F\x98\x80", u"caf\u00E9 \u2713 \U0001F600"},
      {"caf\xE9.wav", u"caf\xDCE9.wav"},                       // Latin-1
      {"\xC3", u"\xDCC3"},                                      // cut short at the end
      {"\xE2\x9C.", u"\xDCE2\xDC9C."},                          // cut short before ASCII
      {"\xC0\xAF", u"\xDCC0\xDCAF"},                            // overlong
      {"\xED\xA0\x80", u"\xDCED\xDCA0\xDC80"},                  // a surrogate in UTF-8
      {"\xF4\x90\x80\x80", u"\xDCF4\xDC90\xDC80\xDC80"},        // past U+10FFFF
      {"\x80\xFF", u"\xDC80\xDCFF"},
      {"a\0b"s, u"a\0b"s},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bytes);
    EXPECT_EQ(pu::ZORPathFromBytes(c.bytes), c.text);
    EXPECT_EQ(pu::ZORPathToBytes(c.text), c.bytes);
  }
  // Lone surrogates that are no escape become U+FFFD; the text conversions of
  // the core library keep mapping invalid bytes to U+FFFD.
  EXPECT_EQ(pu::ZORPathToBytes(u"a\xD800z\xDC7F"s), "a\xEF\xBF\xBDz\xEF\xBF\xBD");
  EXPECT_EQ(baltrun::utility::UTF8to16("caf\xE9"), u"caf\uFFFD");
}

TEST(PathText, EveryByteSequenceSurvivesTheRoundTrip) {
  std::string every;
  for (int byte = 1; byte < 256; ++byte) every.push_back(static_cast<char>(byte));
  EXPECT_EQ(pu::ZORPathToBytes(pu::ZORPathFromBytes(every)), every);
  uint32_t state = 12345;
  for (int round = 0; round < 2000; ++round) {
    std::string bytes(1 + round % 13, '\0');
    for (char& b : bytes) b = static_cast<char>((state = state * 1103515245 + 12345) >> 16);
    ASSERT_EQ(pu::ZORPathToBytes(pu::ZORPathFromBytes(bytes)), bytes) << round;
  }
}

}  // namespace

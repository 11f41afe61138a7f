/*
 * Tests saving a PropList as an XML property list and loading it back, on real files in a
 * temporary folder. A save writes a temporary file, syncs it, renames it over the target and then
 * syncs the folder, so a failure before the rename must leave the old bytes and no extra file. A
 * load adds to the list it is given, and damage to the file makes it throw. Python's plistlib and
 * plistutil act as outside judges of the format. System calls, and pugixml's allocator, are
 * replaced for a short while to bring about failures that a healthy machine does not give.
 */
#include <zorfoundation/CoreLibrary.h>

#include <gtest/gtest.h>
#include <pugixml.hpp>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "foundation/os/SystemCalls.h"
#include "support/SystemCallFaults.h"
#include "support/TempFolder.h"

// POSIX leaves it to the program to declare this variable. It is handed to posix_spawnp so that
// the child gets the same environment as the test.
extern char** environ;

namespace {

namespace os = ZORFoundation::os;
using baltrun::proplist::PropList;
using baltrun::proplist::utils::LoadPropList;
using baltrun::proplist::utils::SavePropList;
using zortest::Planted;
using namespace std::string_literals;

// Text, integers and children of every sort that must survive a file, with a
// chain of `depth` nested child lists.
std::unique_ptr<PropList> SampleList(int depth = 100) {
  // Keys are UTF-8 bytes and values are UTF-16, which is why the key in Käse is spelled with byte
  // escapes. The nesting below the root is depth + 1, because "Deep" itself is one level.
  auto list = std::make_unique<PropList>();
  list->SetString("Name", u"clip.wav");
  list->SetString("", u"the empty key");
  list->SetString("Empty", u"");
  list->SetString("Blanks", u"  \t ");
  list->SetString("Markup", u"<dict> & </key> \"quoted\" 'single' ]]>");
  // XML readers turn a literal carriage return, alone or before a line feed, into a line feed.
  // These values come back unchanged only if the save writes the carriage returns as character
  // references.
  list->SetString("Lines", u"one\ntwo\r\nthree\r");
  list->SetString("Controls", u"\u0001\u001F\t");
  list->SetString("Unicode", u"K\u00e4se \u20AC \u65E5\u672C \U0001F600 \U0010FFFF");
  list->SetString("K\xC3\xA4se \x01<&>", u"a key with markup and a control character");
  list->SetInt64("Max", INT64_MAX);
  list->SetInt64("Min", INT64_MIN);
  list->SetInt64("Zero", 0);
  list->SetInt64("MinusOne", -1);
  list->SetInt64("Count", 42);
  PropList* files = list->CreateChild("Files");
  files->SetString("Path", u"/media/clips/a.wav");
  files->SetInt64("DateModified", 1700000000123456789);
  files->CreateChild("Empty child");
  PropList* deep = list->CreateChild("Deep");
  for (int level = 0; level < depth; ++level) deep = deep->CreateChild("Level");
  deep->SetString("Bottom", u"reached");
  return list;
}

// True when every value and child of `part` is also in `whole`, unchanged.
bool IsPartOf(const PropList& part, const PropList& whole) {
  // The comparison goes one way: entries that exist just in `whole` are ignored, and an empty
  // `part` passes. That is what a partly loaded list needs, where missing entries are fine but
  // altered ones are not.
  for (const auto& [key, text] : part.Strings()) {
    UTF16String other;
    if (!whole.GetString(key.c_str(), &other) || other != text) return false;
  }
  for (const auto& [key, value] : part.Integers()) {
    int64_t other = 0;
    if (!whole.GetInt64(key.c_str(), &other) || other != value) return false;
  }
  for (const auto& [key, child] : part.Children()) {
    const PropList* other = whole.FindChild(key.c_str());
    if (other == nullptr || !IsPartOf(*child, *other)) return false;
  }
  return true;
}

std::vector<std::string> NamesIn(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    names.push_back(entry.path().filename().string());
  }
  // The iterator gives names in no set order, so they are sorted before being compared. Hidden
  // files are listed too, so a temporary file left behind shows up whatever its name.
  std::sort(names.begin(), names.end());
  return names;
}

// GoogleTest builds a new fixture for each test, so each starts with an empty folder. Path16 and
// Path name the same file, once in the form the library takes and once in the form the test
// helpers take.
class PropListFileTest : public ::testing::Test {
 protected:
  UTF16String Path16() const { return folder_.File16("list.plist"); }
  std::string Path() const { return folder_.File("list.plist"); }
  std::string Contents() const { return zortest::TempFolder::Read(Path()); }

  zortest::TempFolder folder_;
};

// ---- Round trips --------------------------------------------------------------

TEST_F(PropListFileTest, EverythingSurvivesASaveAndALoad) {
  auto original = SampleList();
  SavePropList(Path16(), *original);
  PropList loaded;
  LoadPropList(Path16(), loaded);
  EXPECT_TRUE(loaded == *original);
  // The save's temporary file must be gone, having become list.plist by the rename.
  EXPECT_EQ(NamesIn(folder_.Path()), std::vector<std::string>{"list.plist"});
}

// Child lists nest 256 levels deep at most: a list at exactly that depth
// loads back, one level more is refused already on saving.
TEST_F(PropListFileTest, TheDeepestNestingAllowedLoadsBack) {
  auto deepest = SampleList(255);  // "Deep" and 255 levels below it
  SavePropList(Path16(), *deepest);
  PropList loaded;
  LoadPropList(Path16(), loaded);
  EXPECT_TRUE(loaded == *deepest);
  // The refusal must come before the target is touched: the load that follows still finds the
  // 256-level list from the earlier save.
  EXPECT_THROW(SavePropList(Path16(), *SampleList(256)), std::runtime_error);
  PropList again;
  LoadPropList(Path16(), again);
  EXPECT_TRUE(again == *deepest);
}

TEST_F(PropListFileTest, TheFileIsAnXmlPropertyList) {
  PropList list;
  list.SetString("Name", u"clip");
  list.CreateChild("Files")->SetInt64("Count", 3);
  SavePropList(Path16(), list);
  const std::string text = Contents();
  // Searching backwards from position 0 can match only at position 0, so this asks whether the
  // text starts with the given head.
  EXPECT_EQ(text.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE plist PUBLIC", 0), 0u);
  for (const char* part : {"<plist version=\"1.0\">", "<key>Name</key>", "<string>clip</string>",
                           "<key>Files</key>", "<integer>3</integer>", "</dict>", "</plist>"}) {
    EXPECT_NE(text.find(part), std::string::npos) << part;
  }
}

// The bytes of a file, frame and entries alike, are those of pugixml's
// indented document: files saved before must compare equal to files saved
// now.
TEST_F(PropListFileTest, TheFileIsLaidOutAsAnIndentedDocument) {
  const std::string head =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
      "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
      "<plist version=\"1.0\">\n";
  PropList empty;
  PropList nested;
  nested.SetString("Name", u"a <b> & c");
  nested.SetString("", u"");
  nested.SetInt64("Count", -3);
  nested.CreateChild("Empty");
  nested.CreateChild("Files")->CreateChild("Clip")->SetString("Path", u"/x");
  struct Case {
    const char* name;
    // A reference, so the lists named in the table must be declared before it and outlive it.
    const PropList& list;
    std::string text;
  };
  // The order of output is fixed: text first, then integers, then child lists, and by key within a
  // kind. So the empty key, set after "Name", comes out before it. Empty elements are written with
  // an opening and a closing tag, not in the short form.
  const Case cases[] = {
      {"empty", empty, head + "\t<dict></dict>\n</plist>\n"},
      {"nested", nested,
       head +
           "\t<dict>\n"
           "\t\t<key></key>\n\t\t<string></string>\n"
           "\t\t<key>Name</key>\n\t\t<string>a &lt;b&gt; &amp; c</string>\n"
           "\t\t<key>Count</key>\n\t\t<integer>-3</integer>\n"
           "\t\t<key>Empty</key>\n\t\t<dict></dict>\n"
           "\t\t<key>Files</key>\n\t\t<dict>\n"
           "\t\t\t<key>Clip</key>\n\t\t\t<dict>\n"
           "\t\t\t\t<key>Path</key>\n\t\t\t\t<string>/x</string>\n"
           "\t\t\t</dict>\n"
           "\t\t</dict>\n"
           "\t</dict>\n"
           "</plist>\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SavePropList(Path16(), c.list);
    EXPECT_EQ(Contents(), c.text);
  }
}

// A file of many MiB passes through the save's buffer many times over, with
// values longer than the buffer itself.
TEST_F(PropListFileTest, AListLargerThanTheSavesBufferSurvives) {
  PropList list;
  // Each & becomes the five bytes &amp; in the file, so these 3145735 characters take 15728675
  // bytes, about 15 times the save's 1 MiB buffer.
  list.SetString("Long", UTF16String(3 * 1024 * 1024 + 7, u'&'));
  for (int i = 0; i < 20000; ++i) {
    PropList* record = list.CreateChild(("clip_" + std::to_string(i) + ".mov").c_str());
    record->SetString("Codec", u"mov");
    // Each record gets a different number, so records that were mixed up or repeated at a buffer's
    // edge would make the lists differ.
    record->SetInt64("DateModified", 1700000000000000000 + i);
  }
  SavePropList(Path16(), list);
  PropList loaded;
  LoadPropList(Path16(), loaded);
  EXPECT_TRUE(loaded == list);
}

TEST_F(PropListFileTest, UnwritableTextBecomesReplacementCharacters) {
  PropList list;
  // 0xD800 needs a low surrogate after it and 0xDFFF a high one before it; neither has its
  // partner, so each becomes U+FFFD by itself while the letters around them stay. In the next line
  // the s suffix keeps the 0 unit inside the string.
  list.SetString("Lone", u"a\xD800z\xDFFF"s);
  list.SetString("Nul", u"a\0b"s);
  SavePropList(Path16(), list);
  PropList loaded;
  LoadPropList(Path16(), loaded);
  UTF16String text;
  ASSERT_TRUE(loaded.GetString("Lone", &text));
  EXPECT_EQ(text, u"a\uFFFDz\uFFFD");
  ASSERT_TRUE(loaded.GetString("Nul", &text));
  EXPECT_EQ(text, u"a\uFFFDb");
}

TEST_F(PropListFileTest, ALoadAddsToWhatTheListHolds) {
  PropList saved;
  saved.SetString("Shared", u"from the file");
  saved.CreateChild("Child")->SetInt64("FromFile", 1);
  SavePropList(Path16(), saved);

  PropList list;
  list.SetString("Shared", u"before");
  list.SetString("Own", u"kept");
  list.CreateChild("Child")->SetInt64("Own", 2);
  LoadPropList(Path16(), list);
  UTF16String text;
  int64_t value = 0;
  // On a clash the file wins, and keys that the file lacks are left alone. A child list present on
  // both sides is merged in the same way, not replaced, which is why both of its integers are
  // found below.
  EXPECT_TRUE(list.GetString("Shared", &text) && text == u"from the file");
  EXPECT_TRUE(list.GetString("Own", &text) && text == u"kept");
  EXPECT_TRUE(list.FindChild("Child")->GetInt64("FromFile", &value) && value == 1);
  EXPECT_TRUE(list.FindChild("Child")->GetInt64("Own", &value) && value == 2);
}

TEST_F(PropListFileTest, ReadsWhatOtherWritersProduce) {
  // The text differs from the library's own output in ways XML allows: a byte order mark, CRLF
  // line ends, a comment, blanks and a plus sign around a number, and short empty elements.
  folder_.Write("list.plist",
                "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
                "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
                "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\r\n"
                "<plist version=\"1.0\">\r\n<dict>\r\n"
                "\t<!-- a comment -->\r\n"
                "\t<key>Spaced</key>\r\n\t<integer> +17 </integer>\r\n"
                "\t<key>Negative</key><integer>-9223372036854775808</integer>\r\n"
                "\t<key>Parts</key><string>a<![CDATA[<b>]]>c &#x1F600;&amp;</string>\r\n"
                "\t<key>Empty</key><string/>\r\n"
                "\t<key>Child</key><dict/>\r\n"
                "</dict>\r\n</plist>\r\n");
  PropList list;
  LoadPropList(Path16(), list);
  int64_t value = 0;
  UTF16String text;
  EXPECT_TRUE(list.GetInt64("Spaced", &value) && value == 17);
  EXPECT_TRUE(list.GetInt64("Negative", &value) && value == INT64_MIN);
  // The value is pieced together from several parser nodes: "a", the CDATA "<b>", then "c " with
  // the two references decoded. Taking just the first node would give "a".
  EXPECT_TRUE(list.GetString("Parts", &text) && text == u"a<b>c \U0001F600&");
  EXPECT_TRUE(list.GetString("Empty", &text) && text.empty());
  EXPECT_NE(list.FindChild("Child"), nullptr);
}

// ---- Python's plistlib ------------------------------------------------------------

// Runs python3 with `arguments`: its exit status, or -1 when it cannot start.
int RunPython(std::vector<std::string> arguments) {
  // The program name goes in before any pointer is taken, since inserting may move the strings
  // that argv points to. The list must end with a null pointer.
  arguments.insert(arguments.begin(), "python3");
  std::vector<char*> argv;
  for (auto& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  pid_t child = 0;
  if (posix_spawnp(&child, "python3", nullptr, nullptr, argv.data(), environ) != 0) return -1;
  int status = 0;
  // A child killed by a signal gives -2. Callers skip on -1 alone, so a crash counts as a failure
  // and not as a missing python3.
  if (waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -2;
  // 127 is what the child exits with when it was created but the program could not be run, so it
  // is treated like a failed spawn.
  return WEXITSTATUS(status) == 127 ? -1 : WEXITSTATUS(status);
}

// Loads our file with plistlib, checks that it holds only dicts, text and
// integers, and writes it back with plistlib for us to read.
constexpr const char* kPlistlibRoundTrip = R"(
import plistlib, sys
with open(sys.argv[1], 'rb') as f:
    data = plistlib.load(f)
def check(d):
    assert type(d) is dict, d
    for key, value in d.items():
        assert type(key) is str, key
        if type(value) is dict:
            check(value)
        else:
            assert type(value) in (str, int), (key, value)
check(data)
with open(sys.argv[2], 'wb') as f:
    plistlib.dump(data, f)
)";

TEST_F(PropListFileTest, PythonsPlistlibReadsTheSameKeysAndValues) {
  // plistlib refuses control characters, and its writer turns carriage
  // returns into line feeds: leave those out.
  auto list = SampleList();
  PropList portable;
  for (const auto& [key, text] : list->Strings()) {
    // Leaves out the key with the control character and the two values that hold control
    // characters or carriage returns; the rest of the sample's text goes through.
    if (key.find('\x01') == std::string::npos && key != "Controls" && key != "Lines") {
      portable.SetString(key.c_str(), UTF16String(text));
    }
  }
  for (const auto& [key, value] : list->Integers()) portable.SetInt64(key.c_str(), value);
  portable.CreateChild("Files")->SetString("Path", u"/media/\u00e4.wav");
  portable.FindChild("Files")->CreateChild("Empty child");
  SavePropList(Path16(), portable);

  const std::string rewritten = folder_.File("rewritten.plist");
  // With -c, Python puts "-c" itself in sys.argv[0], so the two paths arrive as argv[1] and
  // argv[2], as the script expects.
  int status = RunPython({"-c", kPlistlibRoundTrip, Path(), rewritten});
  if (status == -1) GTEST_SKIP() << "python3 is not installed";
  ASSERT_EQ(status, 0) << "plistlib could not read " << Path();
  PropList back;
  // This closes the circle: plistlib has read the library's file, and now the library reads one
  // that plistlib wrote.
  LoadPropList(baltrun::utility::UTF8to16(rewritten), back);
  EXPECT_TRUE(back == portable);
}

// What a list or a file holds, in the form kOtherReader prints: keys in byte
// order, text as the hexadecimal of its UTF-8.
std::string Hex(std::string_view bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string hex;
  // The loop variable is unsigned so that bytes from 0x80 up give a valid index: 0xC3 becomes
  // "c3", while a negative char shifted right would index before the table.
  for (unsigned char byte : bytes) hex += {kDigits[byte >> 4], kDigits[byte & 15]};
  return hex;
}

std::string Describe(const PropList& list) {
  // Text is marked with s and integers with i, so "2" and 2 differ. A list with text "1" under a
  // and integer 2 under b becomes {61:s31,62:i2}.
  std::vector<std::pair<std::string, std::string>> items;
  for (const auto& [key, text] : list.Strings()) {
    items.emplace_back(Hex(key), "s" + Hex(baltrun::utility::UTF16to8(text)));
  }
  for (const auto& [key, value] : list.Integers()) items.emplace_back(Hex(key), "i" + std::to_string(value));
  for (const auto& [key, child] : list.Children()) items.emplace_back(Hex(key), Describe(*child));
  // Sorting the hexadecimal keys gives the byte order of the real keys, since each byte takes two
  // digits and 0 to 9 sort before a to f. The Python side sorts by encoded key to match.
  std::sort(items.begin(), items.end());
  std::string text = "{";
  for (const auto& [key, value] : items) text += (text.size() > 1 ? "," : "") + key + ":" + value;
  return text + "}";
}

// Reads each file named after argv[1] with plistlib, or, when argv[1] is
// "plistutil", plistutil's binary copy of it, and writes what it holds to
// FILE.read as Describe does, or "refused". Exits with 3 when plistutil is
// missing.
constexpr const char* kOtherReader = R"(
import os, plistlib, subprocess, sys
def describe(v):
    if type(v) is dict:
        keys = sorted(v, key=lambda k: k.encode())
        return '{' + ','.join(k.encode().hex() + ':' + describe(v[k]) for k in keys) + '}'
    if type(v) is str:
        return 's' + v.encode().hex()
    if type(v) is int:
        return 'i' + str(v)
    return '?' + type(v).__name__
for path in sys.argv[2:]:
    read = path
    if sys.argv[1] == 'plistutil':
        read = path + '.bin'
        try:
            subprocess.run(['plistutil', '-i', path, '-o', read, '-f', 'bin'],
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        except FileNotFoundError:
            sys.exit(3)
    try:
        with open(read, 'rb') as f:
            text = describe(plistlib.load(f))
    except Exception:
        text = 'refused'
    with open(path + '.read', 'w') as f:
        f.write(text)
)";

// Files, each with what it holds as Describe gives it (or "refused").
using Expectations = std::vector<std::pair<std::string, std::string>>;

// Expects plistlib and plistutil to read in each file what it holds; skips
// the test when a reader is missing.
void ExpectOtherReadersRead(const Expectations& files) {
  // GTEST_SKIP and ASSERT_EQ return from this function but not from its caller, so the tests call
  // it as their last step. plistlib goes first, so its answers are checked even where plistutil is
  // missing.
  for (const char* reader : {"plistlib", "plistutil"}) {
    SCOPED_TRACE(reader);
    std::vector<std::string> arguments = {"-c", kOtherReader, reader};
    for (const auto& [path, expected] : files) arguments.push_back(path);
    // One process reads the whole batch. When plistutil rejects a file and writes no binary copy,
    // opening that copy fails in the script and the answer becomes "refused".
    const int status = RunPython(arguments);
    if (status == -1) GTEST_SKIP() << "python3 is not installed";
    if (status == 3) GTEST_SKIP() << "plistutil is not installed (Debian libplist-utils)";
    ASSERT_EQ(status, 0);
    for (const auto& [path, expected] : files) {
      // Both readers write to the same .read file, so the answers must be compared before the next
      // reader starts.
      EXPECT_EQ(zortest::TempFolder::Read(path + ".read"), expected) << path;
    }
  }
}

// Each list saved reads the same in plistlib, in plistutil and here.
TEST_F(PropListFileTest, OtherReadersReadWhatIsSavedAsTheLibraryDoes) {
  struct Case {
    const char* name;
    void (*fill)(PropList&);
  };
  const Case cases[] = {
      {"carriage returns in text",
       [](PropList& list) {
         // A mix of line ends, a lone carriage return and text of nothing but blanks: the values
         // that a parser would normalise or drop if they stood in the file as they are.
         list.SetString("Lines", u"one\ntwo\r\nthree\r");
         list.SetString("Alone", u"\r");
         list.SetString("Blank", u" \r\n\t");
       }},
      {"a carriage return in a key",
       [](PropList& list) { list.CreateChild("a\rb")->SetString("c\r", u"d"); }},
      {"markup and blanks",
       [](PropList& list) {
         // The references here are plain text. Their & has to be escaped once more, or they would
         // come back as a carriage return and a single &.
         list.SetString("Markup", u"<dict> & </key> ]]> &#13; &amp;");
         list.SetString("Blanks", u"  \t ");
         list.SetString("Empty", u"");
       }},
      {"the integer range",
       [](PropList& list) {
         list.SetInt64("Max", INT64_MAX);
         list.SetInt64("Min", INT64_MIN);
       }},
  };
  Expectations files;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PropList list;
    c.fill(list);
    // The files are named after their cases and kept until the end, so that the outside readers
    // can take them in one run and a mismatch names its case.
    const std::string path = folder_.File(std::string(c.name) + ".plist");
    SavePropList(baltrun::utility::UTF8to16(path), list);
    PropList loaded;
    LoadPropList(baltrun::utility::UTF8to16(path), loaded);
    EXPECT_TRUE(loaded == list);
    files.emplace_back(path, Describe(list));
  }
  ExpectOtherReadersRead(files);
}

// Files that other writers may make read here as plistlib and plistutil
// read them, or are refused by all three.
TEST_F(PropListFileTest, FilesReadAsOtherReadersReadThem) {
  const std::string open = "<?xml version=\"1.0\"?>\n<plist version=\"1.0\"><dict>";
  const std::string close = "</dict></plist>\n";
  struct Case {
    const char* name;
    std::string contents;
    const char* expected;  // Describe of the list, or "refused"
  };
  // Within one file the last value of a key wins, whatever its kind. That holds for child lists
  // too: the second dict replaces the first, so just y (79) is left. This differs from a load into
  // a list that already held such a child, where the two are merged.
  const Case cases[] = {
      {"a key twice, one kind", open + "<key>a</key><string>1</string><key>a</key><string>2</string>" + close,
       "{61:s32}"},
      {"a key twice, two kinds", open + "<key>a</key><string>1</string><key>a</key><integer>2</integer>" + close,
       "{61:i2}"},
      {"a key thrice", open + "<key>a</key><integer>1</integer><key>a</key><dict/><key>a</key><string>3</string>" + close,
       "{61:s33}"},
      {"a child list twice",
       open + "<key>a</key><dict><key>x</key><string>1</string></dict>"
              "<key>a</key><dict><key>y</key><string>2</string></dict>" + close,
       "{61:{79:s32}}"},
      {"a key twice out of order",
       open + "<key>b</key><string>1</string><key>a</key><integer>2</integer><key>b</key><integer>3</integer>" + close,
       "{61:i2,62:i3}"},
      {"a carriage return as a reference", open + "<key>a&#13;</key><string>&#13;b&#xD;&#10;</string>" + close,
       "{610d:s0d620d0a}"},
      {"an entity declared",
       "<?xml version=\"1.0\"?>\n<!DOCTYPE plist [ <!ENTITY entity \"replacement text\"> ]>\n"
       "<plist version=\"1.0\"><dict><key>a</key><string>&entity;</string></dict></plist>\n",
       "refused"},
  };
  Expectations files;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = folder_.Write(std::string(c.name) + ".plist", c.contents);
    PropList list;
    std::string read;
    // Other exception types are not caught here and fail the test, so "refused" stands for the
    // loader's own std::runtime_error.
    try {
      LoadPropList(baltrun::utility::UTF8to16(path), list);
      read = Describe(list);
    } catch (const std::runtime_error&) {
      read = "refused";
    }
    EXPECT_EQ(read, c.expected);
    // The outside readers are held to the expected text and not to what was read here, so a
    // mistake shared with this library's loader cannot pass for agreement.
    files.emplace_back(path, c.expected);
  }
  ExpectOtherReadersRead(files);
}

// A dictionary holds a key once: a list with a key of two kinds is not
// saved, and the old file stays.
TEST_F(PropListFileTest, AKeyWithValuesOfTwoKindsIsNotSaved) {
  struct Case {
    const char* name;
    void (*fill)(PropList&);
  };
  const Case cases[] = {
      {"text and integer", [](PropList& list) { list.SetString("a", u"1"), list.SetInt64("a", 2); }},
      {"text and child", [](PropList& list) { list.SetString("b", u"1"), list.CreateChild("b"); }},
      {"integer and child", [](PropList& list) { list.SetInt64("c", 1), list.CreateChild("c"); }},
      {"in a child list",
       [](PropList& list) {
         // The clash sits two levels down, so a check of the top list's keys alone would miss it.
         PropList* child = list.CreateChild("d")->CreateChild("e");
         child->SetString("z", u"1");
         child->SetInt64("z", 2);
       }},
  };
  PropList old;
  old.SetString("Version", u"old");
  SavePropList(Path16(), old);
  const std::string oldBytes = Contents();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PropList list;
    list.SetString("Before", u"x");
    list.SetInt64("Counts", 1);
    // The clashing key is one among many valid entries, so the save has plenty to write besides it
    // and still must not replace the old file.
    for (int i = 0; i < 100; ++i) list.CreateChild(("clip " + std::to_string(i)).c_str());
    c.fill(list);
    EXPECT_THROW(SavePropList(Path16(), list), std::runtime_error);
    EXPECT_EQ(Contents(), oldBytes);
    EXPECT_EQ(NamesIn(folder_.Path()), std::vector<std::string>{"list.plist"});
  }
}

// ---- Damaged files -----------------------------------------------------------------

TEST_F(PropListFileTest, EveryTruncationThrowsAndKeepsOnlyCompleteValues) {
  // The short chain keeps the file small, because the loop below writes and loads it once for
  // every possible length.
  auto original = SampleList(3);
  SavePropList(Path16(), *original);
  const std::string whole = Contents();
  // The loop stops before the length at which the closing tag is whole. A file that lacks just the
  // newline after it is complete and would load.
  const size_t end = whole.rfind("</plist>") + std::string("</plist>").size();
  const std::string damaged = folder_.File("damaged.plist");
  for (size_t length = 0; length < end; ++length) {
    const std::string prefix = whole.substr(0, length);
    folder_.Write("damaged.plist", prefix);
    PropList loaded;
    EXPECT_THROW(LoadPropList(baltrun::utility::UTF8to16(damaged), loaded), std::runtime_error)
        << "length " << length;
    // A value may be stored only once its closing tag has been seen: the integer 42 cut after its
    // first digit must not turn up as 4.
    ASSERT_TRUE(IsPartOf(loaded, *original)) << "a cut-short value was kept at length " << length;
    ASSERT_EQ(zortest::TempFolder::Read(damaged), prefix);
  }
}

TEST_F(PropListFileTest, KeepsWhatWasReadBeforeTheDamage) {
  const std::string head =
      "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict>"
      "<key>a</key><string>1</string><key>b</key><integer>2</integer>"
      "<key>c</key><dict><key>d</key><string>3</string><key>e</key><string>4</string></dict>";
  struct Case {
    const char* name;
    std::string tail;
    std::vector<const char*> kept;
  };
  const Case cases[] = {
      {"a value of another type", "<key>f</key><real>1.5</real></dict></plist>", {"a", "b", "c"}},
      {"cut inside a value", "<key>f</key><string>cut sh", {"a", "b", "c"}},
      {"cut inside a key", "<key>f", {"a", "b", "c"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    folder_.Write("list.plist", head + c.tail);
    PropList list;
    EXPECT_THROW(LoadPropList(Path16(), list), std::runtime_error);
    // Counts the top level alone: a is text, b an integer and c a child list, which makes 3. The
    // broken f must not add a fourth, not even an empty one.
    EXPECT_EQ(list.Strings().size() + list.Integers().size() + list.Children().size(),
              c.kept.size());
    UTF16String text;
    EXPECT_TRUE(list.GetString("a", &text) && text == u"1");
    ASSERT_NE(list.FindChild("c"), nullptr);
    // This is the last entry of the child list, so finding it shows that the list was read to its
    // end before the damage was met.
    EXPECT_TRUE(list.FindChild("c")->GetString("e", &text) && text == u"4");
  }
}

TEST_F(PropListFileTest, DamagedFilesThrowWithoutCrashingOrChangingTheFile) {
  // The declaration at the start is 21 characters long. The parameter entity case drops it with
  // substr(21) to put a DOCTYPE in front of the plist element, so a change to this text needs that
  // number changed too.
  const std::string open = "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict>";
  const std::string close = "</dict></plist>";
  std::string deepOpen, deepClosed;
  // At 100000 levels a loader that recursed without a limit could run out of stack, so the nesting
  // has to be refused early, whether or not the elements are closed.
  for (int level = 0; level < 100000; ++level) deepOpen += "<key>k</key><dict>";
  deepClosed = deepOpen;
  for (int level = 0; level < 100000; ++level) deepClosed += "</dict>";
  struct Case {
    const char* name;
    std::string contents;
  };
  // The integer cases stand right at the limits: 9223372036854775808 is one above INT64_MAX and
  // -9223372036854775809 one below INT64_MIN, so they must be refused and not wrapped or clamped.
  const Case cases[] = {
      {"empty", ""},
      {"binary", "\x00\xFF\xFE\x13\x00<\x01>"s},
      {"not XML", "hello, world"},
      {"XML declaration only", "<?xml version=\"1.0\"?>"},
      {"wrong root", "<?xml version=\"1.0\"?><array><string>x</string></array>"},
      {"dict without plist", "<dict><key>a</key><string>b</string></dict>"},
      {"plist holding an array", "<plist version=\"1.0\"><array/></plist>"},
      {"empty plist", "<plist version=\"1.0\"></plist>"},
      {"two root dicts", "<plist><dict/><dict/></plist>"},
      {"text in a dict", open + "stray text" + close},
      {"CDATA in a dict", open + "<![CDATA[x]]>" + close},
      {"key without value", open + "<key>a</key>" + close},
      {"value without key", open + "<string>a</string>" + close},
      {"two keys", open + "<key>a</key><key>b</key><string>c</string>" + close},
      {"boolean", open + "<key>a</key><true/>" + close},
      {"real", open + "<key>a</key><real>1.5</real>" + close},
      {"data", open + "<key>a</key><data>AAAA</data>" + close},
      {"array", open + "<key>a</key><array><integer>1</integer></array>" + close},
      {"integer with letters", open + "<key>a</key><integer>12a</integer>" + close},
      {"empty integer", open + "<key>a</key><integer></integer>" + close},
      {"hexadecimal integer", open + "<key>a</key><integer>0x10</integer>" + close},
      {"fraction as integer", open + "<key>a</key><integer>1.5</integer>" + close},
      {"integer past 64 bits", open + "<key>a</key><integer>9223372036854775808</integer>" + close},
      {"integer below 64 bits", open + "<key>a</key><integer>-9223372036854775809</integer>" + close},
      {"unsigned 64-bit integer", open + "<key>a</key><integer>18446744073709551615</integer>" + close},
      {"a parameter entity declared",
       "<!DOCTYPE plist [ <!ENTITY % p \"x\"> ]>" + open.substr(21) + "<key>a</key><string>b</string>" + close},
      {"two signs", open + "<key>a</key><integer>+-1</integer>" + close},
      {"element inside a string", open + "<key>a</key><string>x<b/>y</string>" + close},
      {"element inside a key", open + "<key><b/></key><string>x</string>" + close},
      {"mismatched tags", open + "<key>a</key><string>x</integer>" + close},
      {"absurd nesting, cut", open + deepOpen},
      {"absurd nesting, closed", open + deepClosed + close},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    folder_.Write("list.plist", c.contents);
    PropList list;
    EXPECT_THROW(LoadPropList(Path16(), list), std::runtime_error);
    EXPECT_EQ(Contents(), c.contents);
  }
}

TEST_F(PropListFileTest, WhatIsNotAReadableFileThrows) {
  PropList list;
  EXPECT_THROW(LoadPropList(folder_.File16("missing.plist"), list), std::runtime_error);
  EXPECT_THROW(LoadPropList(u"", list), std::runtime_error);
  // The folder itself exists and can be opened, but it is not a regular file.
  EXPECT_THROW(LoadPropList(baltrun::utility::UTF8to16(folder_.Path().string()), list),
               std::runtime_error);
  const std::string fifo = folder_.File("fifo");
  // Opening a FIFO for reading normally waits for a writer, and none comes here. A loader that
  // waited would hang the test.
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_THROW(LoadPropList(baltrun::utility::UTF8to16(fifo), list), std::runtime_error);
  const std::string huge = folder_.Write("huge.plist", "");
  // 2 GiB is above the loader's limit of 1 GiB, so the file must be refused for its size.
  std::filesystem::resize_file(huge, uint64_t{2} << 30);  // sparse: costs no space
  EXPECT_THROW(LoadPropList(baltrun::utility::UTF8to16(huge), list), std::runtime_error);
  // The same list went through every attempt above, so this one check shows that none of them
  // added anything.
  EXPECT_TRUE(list == PropList());
}

// ---- Failing saves -------------------------------------------------------------------

// A list whose file takes several 4 KiB writes, and more than one of the
// save's 1 MiB buffers.
std::unique_ptr<PropList> LargeList() {
  auto list = std::make_unique<PropList>();
  // Each path has 19 + 4000 + 4 = 4023 characters, so 500 of them make 2011500 bytes before any
  // markup, well past the 1048576 of the first buffer.
  const UTF16String path = u"/a/long/enough/path" + UTF16String(4000, u'x') + u".wav";
  for (int i = 0; i < 500; ++i) {
    list->CreateChild(("File " + std::to_string(i)).c_str())->SetString("Path", path);
  }
  return list;
}

TEST_F(PropListFileTest, AFailedSaveLeavesTheOldFileWholeAndNoTemporaryFile) {
  struct Case {
    const char* name;
    zortest::PlantedFault withFault;
  };
  // A fault without failAt strikes the first call. The third write needs maxTransfer, which cuts
  // each write to 4096 bytes and so also checks that the save goes on after a partial write. The
  // second buffer's case leaves the size alone, so that the second call belongs to the second
  // buffer. The first fsync is the file's own; the folder's comes after the rename and has its own
  // test.
  const Case cases[] = {
      {"no temporary file", Planted<&os::SystemCallTable::mkstemps>({.error = EACCES})},
      {"first write", Planted<&os::SystemCallTable::write>({.error = ENOSPC})},
      {"third write, after progress",
       Planted<&os::SystemCallTable::write>({.failAt = 3, .error = EIO, .maxTransfer = 4096})},
      {"second buffer's write", Planted<&os::SystemCallTable::write>({.failAt = 2, .error = EIO})},
      {"fsync of the file", Planted<&os::SystemCallTable::fsync>({.error = EIO})},
      {"close", Planted<&os::SystemCallTable::close>({.error = EIO})},
      {"rename", Planted<&os::SystemCallTable::rename>({.error = EXDEV})},
  };
  PropList old;
  old.SetString("Version", u"old");
  SavePropList(Path16(), old);
  const std::string oldBytes = Contents();
  auto large = LargeList();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The fault is in place just while the save runs, so reading the file and listing the folder
    // afterwards use the real calls.
    c.withFault([&] { EXPECT_THROW(SavePropList(Path16(), *large), std::runtime_error); });
    EXPECT_EQ(Contents(), oldBytes);
    EXPECT_EQ(NamesIn(folder_.Path()), std::vector<std::string>{"list.plist"});
  }
  SavePropList(Path16(), *large);  // the table is whole again
  PropList loaded;
  LoadPropList(Path16(), loaded);
  EXPECT_TRUE(loaded == *large);
}

// pugixml gives a null node where it cannot allocate one: a save whose XML
// cannot be made must fail, not write a file without the entry.
TEST_F(PropListFileTest, ASaveWithoutMemoryForItsXmlFailsAndKeepsTheOldFile) {
  PropList old;
  old.SetString("Version", u"old");
  SavePropList(Path16(), old);
  const std::string oldBytes = Contents();
  auto large = LargeList();
  const pugi::allocation_function allocate = pugi::get_memory_allocation_function();
  const pugi::deallocation_function deallocate = pugi::get_memory_deallocation_function();
  // The allocator returns null while the old deallocator stays, so that blocks handed out earlier
  // can still be freed. The list is built before this point and is not affected.
  pugi::set_memory_management_functions([](size_t) -> void* { return nullptr; }, deallocate);
  EXPECT_THROW(SavePropList(Path16(), *large), std::bad_alloc);
  // These functions are global to the process, so later tests need them back. EXPECT_THROW goes on
  // after a failure, so this line is reached even when the wrong exception comes.
  pugi::set_memory_management_functions(allocate, deallocate);
  EXPECT_EQ(Contents(), oldBytes);
  EXPECT_EQ(NamesIn(folder_.Path()), std::vector<std::string>{"list.plist"});
}

TEST_F(PropListFileTest, AFailedFolderSyncIsReportedWithTheNewFileInPlace) {
  PropList old;
  old.SetString("Version", u"old");
  SavePropList(Path16(), old);
  auto large = LargeList();
  // The second fsync is the folder's, made after the rename. An exception from a save therefore
  // does not prove that the old file is still there: here the new one is in place and complete.
  Planted<&os::SystemCallTable::fsync>({.failAt = 2, .error = EIO})(
      [&] { EXPECT_THROW(SavePropList(Path16(), *large), std::runtime_error); });
  PropList loaded;
  LoadPropList(Path16(), loaded);
  EXPECT_TRUE(loaded == *large);
  EXPECT_EQ(NamesIn(folder_.Path()), std::vector<std::string>{"list.plist"});
}

TEST_F(PropListFileTest, AFailedReadThrows) {
  auto large = LargeList();
  SavePropList(Path16(), *large);
  // The first read delivers 4096 bytes and the second fails. The list must stay empty, unlike
  // after damaged XML, where the values before the damage are kept.
  const zortest::PlantedFault faults[] = {
      Planted<&os::SystemCallTable::read>({.failAt = 2, .error = EIO, .maxTransfer = 4096}),
      Planted<&os::SystemCallTable::fstat>({.error = EIO})};
  for (const auto& withFault : faults) {
    PropList list;
    withFault([&] { EXPECT_THROW(LoadPropList(Path16(), list), std::runtime_error); });
    EXPECT_TRUE(list == PropList());
  }
}

TEST_F(PropListFileTest, ASaveIntoAFullDiskThrowsAndKeepsTheOldFile) {
  zortest::SmallDisk disk(folder_.Path() / "small", 64 * 1024);
  const UTF16String path = baltrun::utility::UTF8to16((disk.Path() / "list.plist").string());
  PropList old;
  old.SetString("Version", u"old");
  SavePropList(path, old);
  const std::string oldBytes = zortest::TempFolder::Read((disk.Path() / "list.plist").string());

  PropList huge;
  // 256 KiB of text cannot fit on a disk of 64 KiB, so the save runs out of space by itself,
  // without a replaced system call.
  huge.SetString("Big", UTF16String(256 * 1024, u'x'));
  EXPECT_THROW(SavePropList(path, huge), std::runtime_error);
  EXPECT_EQ(zortest::TempFolder::Read((disk.Path() / "list.plist").string()), oldBytes);
  EXPECT_EQ(NamesIn(disk.Path()), std::vector<std::string>{"list.plist"});
}

TEST_F(PropListFileTest, ASaveIntoAReadOnlyFolderThrowsAndKeepsTheOldFile) {
  zortest::ReadOnlyFolder disk(folder_.Path() / "readonly");
  const std::filesystem::path& where = disk.Path();
  const UTF16String path = baltrun::utility::UTF8to16((where / "list.plist").string());
  PropList old;
  old.SetString("Version", u"old");
  SavePropList(path, old);
  const std::string oldBytes = zortest::TempFolder::Read((where / "list.plist").string());
  // The old file has to be saved before this. If the folder stayed writable the save below would
  // succeed, so the test stops here instead of reporting a misleading failure.
  ASSERT_TRUE(disk.MakeReadOnly());
  PropList list;
  list.SetString("Version", u"new");
  EXPECT_THROW(SavePropList(path, list), std::runtime_error);
  EXPECT_EQ(zortest::TempFolder::Read((where / "list.plist").string()), oldBytes);
  EXPECT_EQ(NamesIn(where), std::vector<std::string>{"list.plist"});
}

TEST_F(PropListFileTest, AListTooDeepToLoadIsNotSaved) {
  PropList old;
  SavePropList(Path16(), old);
  const std::string oldBytes = Contents();
  PropList deep;
  PropList* level = &deep;
  // 1000 levels are far beyond the 256 allowed. The save must refuse them and leave the target as
  // it was.
  for (int i = 0; i < 1000; ++i) level = level->CreateChild("Level");
  EXPECT_THROW(SavePropList(Path16(), deep), std::runtime_error);
  EXPECT_EQ(Contents(), oldBytes);
  EXPECT_EQ(NamesIn(folder_.Path()), std::vector<std::string>{"list.plist"});
  EXPECT_THROW(SavePropList(u"", old), std::runtime_error);
  // The missing parent folder is not created on the way; the save fails.
  EXPECT_THROW(SavePropList(folder_.File16("missing/list.plist"), old), std::runtime_error);
}

// The loader refuses files over 1 GiB, so a save stops once its bytes pass
// that, and the old file stays.
TEST_F(PropListFileTest, AListTooLargeToLoadIsNotSaved) {
  PropList old;
  old.SetString("Version", u"old");
  SavePropList(Path16(), old);
  const std::string oldBytes = Contents();
  // A tree keeps each key once: a key of 1 MiB in 1025 child lists takes
  // 1 MiB here and more than 1 GiB in the file.
  const std::string key(size_t{1} << 20, 'k');
  PropList huge;
  // 1024 copies of the key fill exactly 1 GiB, so the 1025th takes the file over the limit even
  // without its markup.
  for (int i = 0; i < 1025; ++i) {
    huge.CreateChild(std::to_string(i).c_str())->SetInt64(key.c_str(), i);
  }
  {
    // Writes that keep nothing, so that the test does not fill the disk.
    os::ScopedSystemCall bottomless(&os::SystemCallTable::write,
                                    +[](int, const void*, size_t count) -> ssize_t {
                                      // Claiming the full count makes the save believe that its
                                      // bytes were written, so the exception must come from its
                                      // own count of them and not from a failed write.
                                      return static_cast<ssize_t>(count);
                                    });
    EXPECT_THROW(SavePropList(Path16(), huge), std::runtime_error);
  }
  EXPECT_EQ(Contents(), oldBytes);
  EXPECT_EQ(NamesIn(folder_.Path()), std::vector<std::string>{"list.plist"});
}

}  // namespace

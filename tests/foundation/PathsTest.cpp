/*
 * Tests the folder queries, which read text from a table of numbered entries that the host service
 * provides. Initialize acquires that table into a static pointer, a query calls it once for the
 * length and once more for the text, and Terminate releases it. The fake counts the calls, so the
 * tests check both the text and how it was asked for. Without a table, or with text that cannot be
 * accepted, a query gives an empty string.
 */
#include <zorfoundation/Foundation.h>

#include <gtest/gtest.h>

#include "support/FakeServicesManager.h"

namespace {

using zortest::FakeServicesManager;
using Fault = FakeServicesManager::EntryFault;

const std::string kHost = FakeServicesManager::kHostServiceName;

class PathsTest : public ::testing::Test {
 protected:
  // The service pointer is static, so a test that left it set would hand the next one a table from
  // a manager already destroyed. Calling this after a test's own Terminate is harmless, as nothing
  // is held then.
  void TearDown() override { ZOR::Paths::Terminate(&host_); }
  FakeServicesManager host_;
};

struct FolderQuery {
  const char* name;
  UTF16String (*query)();
  uint32_t entry;
};

// The entry numbers are written out and not taken from the constants in ZOR::Paths, so that a
// constant changed by mistake fails the test.
const FolderQuery kQueries[] = {
    {"WritersFolder", &ZOR::Paths::WritersFolder, 4},
    {"CodecsFolder", &ZOR::Paths::CodecsFolder, 5},
    {"SystemPresetsFolder", &ZOR::Paths::SystemPresetsFolder, 6},
    {"CacheFolder", &ZOR::Paths::CacheFolder, 14},
    {"FiltersFolder", &ZOR::Paths::FiltersFolder, 15},
    {"PostEncoderCommandsFolder", &ZOR::Paths::PostEncoderCommandsFolder, 16},
    {"ReadersFolder", &ZOR::Paths::ReadersFolder, 19},
};
}  // namespace

TEST_F(PathsTest, EachQueryAsksItsOwnEntryAndMeasuresFirst) {
  for (const auto& q : kQueries) {
    // Every entry gets a text of its own, so two queries with swapped entries cannot both pass.
    host_.SetFolder(q.entry, std::string("/host/") + q.name + "/");
  }
  ASSERT_EQ(ZOR::Paths::Initialize(&host_), ZOR::kResultSuccess);
  for (const auto& q : kQueries) {
    SCOPED_TRACE(q.name);
    EXPECT_EQ(q.query(), baltrun::utility::UTF8to16(std::string("/host/") + q.name + "/"));
    EXPECT_EQ(host_.EntryCalls(q.entry), 2);  // measure, then fill
  }
  for (uint32_t entry = 0; entry < FakeServicesManager::kEntryCount; ++entry) {
    bool used = false;
    for (const auto& q : kQueries) used = used || q.entry == entry;
    if (!used) {
      EXPECT_EQ(host_.EntryCalls(entry), 0) << "entry " << entry;
    }
  }
}

TEST_F(PathsTest, AnswersFromTheHostsText) {
  struct Case {
    const char* name;
    std::u16string text;
    Fault fault;
    UTF16String expected;
    int calls;
  };
  using namespace std::string_literals;
  // The texts carry the s suffix because a plain literal would end at its first 0 unit. Two calls
  // mean measure and fill; one call means that the reported length settled the answer, being
  // either 0 or too large to accept.
  const Case cases[] = {
      {"plain", u"/cache/"s, Fault::kNone, u"/cache/", 2},
      {"non-ASCII and a surrogate pair", u"/K\u00e4se/\U0001F600/"s, Fault::kNone,
       u"/K\u00e4se/\U0001F600/", 2},
      {"length 0 asks once", u""s, Fault::kNone, u"", 1},
      {"a 0 unit inside ends the text", u"/ab\0cd"s, Fault::kNone, u"/ab", 2},
      {"a 0 unit first gives empty text", u"\0abc"s, Fault::kNone, u"", 2},
      {"no terminator: only the reported length", u"/abc"s, Fault::kNoTerminator, u"/abc", 2},
      {"a huge length is refused", u"/abc"s, Fault::kHugeLength, u"", 1},
  };
  ASSERT_EQ(ZOR::Paths::Initialize(&host_), ZOR::kResultSuccess);
  uint32_t entry = ZOR::Paths::kCacheFolderEntry;
  int callsBefore = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    host_.SetFolder(entry, c.text);
    host_.SetEntryFault(entry, c.fault);
    EXPECT_EQ(ZOR::Paths::CacheFolder(), c.expected);
    // The fake's counter runs on across the cases, so the difference from the previous case is
    // compared.
    EXPECT_EQ(host_.EntryCalls(entry) - callsBefore, c.calls);
    callsBefore = host_.EntryCalls(entry);
  }
}

TEST_F(PathsTest, TheLongestAcceptedTextFitsExactly) {
  std::u16string longest(ZOR::Paths::kMaxFolderTextLength, u'x');
  host_.SetFolder(ZOR::Paths::kCacheFolderEntry, longest);
  // One unit over the limit gives empty text, not text cut to the limit.
  host_.SetFolder(ZOR::Paths::kReadersFolderEntry, longest + u'x');
  ASSERT_EQ(ZOR::Paths::Initialize(&host_), ZOR::kResultSuccess);
  EXPECT_EQ(ZOR::Paths::CacheFolder(), longest);
  EXPECT_EQ(ZOR::Paths::ReadersFolder(), u"");
}

TEST_F(PathsTest, InitializeAcquiresOnceAndTerminateReleasesOnlyWhatIsHeld) {
  ZOR::Paths::Terminate(&host_);  // nothing held: the manager is not called
  EXPECT_EQ(host_.ReleaseCalls(kHost), 0);

  host_.SetFolder(ZOR::Paths::kCacheFolderEntry, u"/cache/");
  EXPECT_EQ(ZOR::Paths::Initialize(&host_), ZOR::kResultSuccess);
  // The second call succeeds without acquiring, so a single Terminate is enough to give the
  // service back.
  EXPECT_EQ(ZOR::Paths::Initialize(&host_), ZOR::kResultSuccess);
  EXPECT_EQ(host_.AcquireCalls(kHost), 1);
  EXPECT_EQ(ZOR::Paths::sHostService, FakeServicesManager::Table());

  ZOR::Paths::Terminate(&host_);
  ZOR::Paths::Terminate(&host_);
  EXPECT_EQ(host_.ReleaseCalls(kHost), 1);
  EXPECT_EQ(host_.Held(kHost), 0);
  EXPECT_EQ(ZOR::Paths::sHostService, nullptr);
  EXPECT_EQ(ZOR::Paths::CacheFolder(), u"");
}

TEST_F(PathsTest, WithoutAHostServiceEveryQueryIsEmpty) {
  host_.Refuse(kHost, 0xC0140003);
  for (const auto& q : kQueries) host_.SetFolder(q.entry, u"/never/");
  EXPECT_EQ(ZOR::Paths::Initialize(&host_), 0xC0140003u);
  EXPECT_EQ(ZOR::Paths::sHostService, nullptr);
  for (const auto& q : kQueries) {
    EXPECT_EQ(q.query(), u"") << q.name;
    EXPECT_EQ(host_.EntryCalls(q.entry), 0) << q.name;
  }
  EXPECT_EQ(ZOR::Paths::Initialize(nullptr), ZOR::kResultNullPointer);
}

TEST_F(PathsTest, WhatARefusingManagerLeftInTheSlotIsNeverCalled) {
  // The refusing manager leaves a value in the slot. If Initialize kept it, the query below would
  // call through a pointer that is no table.
  host_.Refuse(kHost, ZOR::kResultNotFound, /*scribble=*/true);
  EXPECT_EQ(ZOR::Paths::Initialize(&host_), ZOR::kResultNotFound);
  EXPECT_EQ(ZOR::Paths::sHostService, nullptr);
  EXPECT_EQ(ZOR::Paths::CacheFolder(), u"");
}

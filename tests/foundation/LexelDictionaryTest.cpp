/*
 * Tests how the dictionary pointer is acquired from a services manager, handed out by
 * GetDictionary and given back. The pointer sits in a global slot, which the fixture empties
 * before and after each test so that none sees another's dictionary. A refused acquire is reported
 * by an exception, while a release reports by its return value.
 */
#include <zorfoundation/Foundation.h>

#include <gtest/gtest.h>

#include "support/FakeServicesManager.h"

namespace {

using zortest::FakeServicesManager;
const std::string kLexel = FakeServicesManager::kLexelServiceName;

class LexelDictionaryTest : public ::testing::Test {
 protected:
  void SetUp() override { ZOR::sLexelServicePtr = nullptr; }
  void TearDown() override { ZOR::sLexelServicePtr = nullptr; }
  FakeServicesManager host_;
};
}  // namespace

TEST_F(LexelDictionaryTest, AcquiresHandsOutAndReleasesTheDictionary) {
  EXPECT_EQ(ZOR::GetDictionary(), nullptr);
  EXPECT_EQ(ZOR::InitLexelDict(&host_), 0u);
  EXPECT_EQ(ZOR::GetDictionary(), host_.Dictionary());
  EXPECT_EQ(ZOR::InitLexelDict(&host_), 0u);  // no guard: acquired twice
  EXPECT_EQ(host_.Held(kLexel), 2);

  host_.SetReleaseResult(0xC0140001);
  EXPECT_EQ(ZOR::TerminateLexelDict(&host_), 0xC0140001u);  // the manager's answer
  EXPECT_EQ(host_.ReleaseCalls(kLexel), 1);
  EXPECT_EQ(ZOR::GetDictionary(), nullptr);  // this manager clears the slot
}

TEST_F(LexelDictionaryTest, ARefusalThrowsAndIsCaughtThroughEveryBase) {
  host_.Refuse(kLexel);
  try {
    ZOR::InitLexelDict(&host_);
    ADD_FAILURE() << "nothing thrown";
  } catch (const ZOR::ZORException& caught) {
    EXPECT_STREQ(caught.what(), "Failed to initialize Lexel Dictionary");
  }
  EXPECT_THROW(ZOR::InitLexelDict(&host_), ZOR::eLexelDictInitFail);
  EXPECT_THROW(ZOR::InitLexelDict(&host_), std::exception);
  // One call comes from the try block and two from the EXPECT_THROW lines: a refusal is not
  // remembered, so a new attempt asks the manager again.
  EXPECT_EQ(host_.AcquireCalls(kLexel), 3);
  EXPECT_EQ(ZOR::GetDictionary(), nullptr);
}

TEST_F(LexelDictionaryTest, ARefusalLeavesTheDictionaryAsItWas) {
  ASSERT_EQ(ZOR::InitLexelDict(&host_), 0u);
  // With scribble set the fake writes to the slot it is given and still refuses; the pointer
  // acquired before must survive that.
  host_.Refuse(kLexel, ZOR::kResultNotFound, /*scribble=*/true);
  EXPECT_THROW(ZOR::InitLexelDict(&host_), ZOR::eLexelDictInitFail);
  EXPECT_EQ(ZOR::GetDictionary(), host_.Dictionary());
}

TEST_F(LexelDictionaryTest, ANullManagerIsARefusal) {
  EXPECT_THROW(ZOR::InitLexelDict(nullptr), ZOR::eLexelDictInitFail);
  EXPECT_EQ(ZOR::TerminateLexelDict(nullptr), ZOR::kResultNullPointer);
}

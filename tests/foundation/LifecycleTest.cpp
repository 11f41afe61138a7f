/*
 * Runs the library's start and stop against a fake manager and counts how often the host service
 * is acquired and released. The service is held in static state that outlives a test, so each test
 * ends with a Terminate. The cache folder query shows from outside whether a service is held.
 */
#include <zorfoundation/Foundation.h>

#include <gtest/gtest.h>

#include "support/FakeServicesManager.h"

namespace {

using zortest::FakeServicesManager;
const std::string kHost = FakeServicesManager::kHostServiceName;
const std::string kLexel = FakeServicesManager::kLexelServiceName;

}  // namespace

TEST(Lifecycle, StartsWithTheHostServiceAndStopsWithoutIt) {
  FakeServicesManager host;
  host.SetFolder(ZOR::Paths::kCacheFolderEntry, u"/cache/");
  EXPECT_EQ(ZORFoundation::Initialize(&host), 0u);
  EXPECT_EQ(host.Held(kHost), 1);
  EXPECT_EQ(host.AcquireCalls(kLexel), 0);  // the dictionary is acquired separately
  EXPECT_EQ(ZOR::Paths::CacheFolder(), u"/cache/");

  ZORFoundation::Terminate(&host);
  EXPECT_EQ(host.Held(kHost), 0);
  EXPECT_EQ(ZOR::Paths::CacheFolder(), u"");
}

TEST(Lifecycle, StartsEvenWhenTheHostRefuses) {
  FakeServicesManager host;
  host.Refuse(kHost);
  host.SetFolder(ZOR::Paths::kCacheFolderEntry, u"/cache/");
  // The refusal is not passed on: the result is still 0, and the empty folder below is the sign
  // that no service is held.
  EXPECT_EQ(ZORFoundation::Initialize(&host), 0u);
  EXPECT_EQ(ZOR::Paths::CacheFolder(), u"");
  ZORFoundation::Terminate(&host);
  EXPECT_EQ(host.ReleaseCalls(kHost), 0);
  EXPECT_EQ(ZORFoundation::Initialize(nullptr), 0u);
  ZORFoundation::Terminate(nullptr);
}

TEST(Lifecycle, ARestartAcquiresTheServiceAgain) {
  FakeServicesManager host;
  for (int round = 0; round < 3; ++round) {
    EXPECT_EQ(ZORFoundation::Initialize(&host), 0u);
    ZORFoundation::Terminate(&host);
  }
  EXPECT_EQ(host.AcquireCalls(kHost), 3);
  EXPECT_EQ(host.ReleaseCalls(kHost), 3);
  EXPECT_EQ(host.Held(kHost), 0);
}

/*
 * Pins down the hash that turns a message type name into an identifier, and the shared map that
 * records which name claimed an identifier first.
 */
#include <zorfoundation/Messaging.h>

#include <gtest/gtest.h>

namespace {

// Compiles only if the hash can be evaluated at compile time.
static_assert(ZOR::HashMessageTypeNameToMessageID("ab") == 583);

// Each step multiplies the hash so far by 5 and adds the next byte, so "abc" would give 583 * 5 +
// 99 = 3014.
TEST(MessageID, HashesEachByteAsASignedValue) {
  const struct {
    const char* name;
    ZOR::MessageID id;
  } cases[] = {
      {"", 0},
      {nullptr, 0},
      {"a", 97},
      {"ab", 583},                 // 97 * 5 + 98
      {"\xFF", 0xFFFFFFFFu},       // 0xFF counts as -1
      {"a\xFF", 484},              // 97 * 5 - 1
      {"\x80", 0xFFFFFF80u},       // -128
      {"abcdefghijklmnopq", 0xC47F30F9u},  // wraps modulo 2^32
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name ? c.name : "(null)");
    EXPECT_EQ(ZOR::HashMessageTypeNameToMessageID(c.name), c.id);
  }
}

TEST(MessageID, TheFirstNameToClaimAnIdentifierKeepsIt) {
  ZOR::ClearMessageIDMap();
  EXPECT_TRUE(ZOR::IsUniqueMessageID(583, "ab"));
  EXPECT_TRUE(ZOR::IsUniqueMessageID(583, "ab"));
  EXPECT_FALSE(ZOR::IsUniqueMessageID(583, "other"));
  EXPECT_TRUE(ZOR::IsUniqueMessageID(583, "ab"));
  // Null and the empty string both hash to 0 and do not conflict over it.
  EXPECT_TRUE(ZOR::IsUniqueMessageID(0, nullptr));
  EXPECT_TRUE(ZOR::IsUniqueMessageID(0, ""));

  ZOR::ClearMessageIDMap();
  EXPECT_TRUE(ZOR::IsUniqueMessageID(583, "other"));
  EXPECT_FALSE(ZOR::IsUniqueMessageID(583, "ab"));
  // The map outlives the test, so the claim on 583 is dropped here.
  ZOR::ClearMessageIDMap();
}

}  // namespace

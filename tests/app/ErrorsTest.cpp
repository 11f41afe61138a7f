// Result codes as standard errors, and paths in both forms.
#include <zorfoundation/app/Errors.h>
#include <zorfoundation/app/Paths.h>
#include <zorfoundation/MediaFileInfo.h>

#include "app/Failure.h"
#include "foundation/os/SystemCalls.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <set>
#include <string>

namespace {

// Checks three conversions: result codes to texts and std::error_code, a recorded errno to the
// error that is thrown, and path bytes to UTF-16 and back. ErrorOf depends on state outside its
// argument, the last recorded system error, so the order of forgetting, recording and asking
// matters in the second test.
TEST(ErrorsTest, EveryResultCodeHasItsOwnText) {
  const uint32_t codes[] = {
      ZOR::kResultNullPointer,      ZOR::kResultInvalidArgument, ZOR::kResultNoSuchValue,
      ZOR::kResultAllocationFailed, ZOR::kResultOpenFailed,      ZOR::kResultReadFailed,
      ZOR::kResultWriteFailed,      ZOR::kResultSizeNotSet,      ZOR::kResultStreamStateInvalid,
      ZOR::kResultBackwardSeekSequential, ZOR::kResultCloseFailed, ZOR::kResultFolderPathFailed,
      ZOR::kResultNotFound,         ZOR::kResultRegistrationFailed, ZOR::kResultLockFailed,
      ZOR::kResultCacheFolderUnsafe, ZOR::kResultCacheFolderBusy,
      ZOR::kResultNoInterface,      ZOR::kResultMinusOne,        ZOR::kResultUnknownFormat,
      ZOR::kResultDamagedHeader,    ZOR::kResultUnsupportedFormat};
  std::set<std::string> texts;
  for (uint32_t code : codes) {
    const std::string text = zorfoundation::ResultText(code);
    EXPECT_FALSE(text.empty()) << std::hex << code;
    // A code without a text of its own falls back to "unknown result 0x...", which is not empty,
    // so emptiness alone would not catch it.
    EXPECT_EQ(text.find("unknown"), std::string::npos) << std::hex << code;
    texts.insert(text);
    const std::error_code error = zorfoundation::MakeErrorCode(code);
    EXPECT_EQ(error.message(), text);
    EXPECT_STREQ(error.category().name(), "zorfoundation");
  }
  // The set drops duplicates, so two codes sharing one text make it smaller than the array.
  EXPECT_EQ(texts.size(), std::size(codes));
  EXPECT_EQ(zorfoundation::ResultText(0x12345678), "unknown result 0x12345678");
  EXPECT_FALSE(zorfoundation::MakeErrorCode(ZOR::kResultSuccess));
}

TEST(ErrorsTest, AFailureWithASystemCauseReportsTheErrnoAndThePath) {
  using zorfoundation::detail::ErrorOf;
  // Clears any errno recorded earlier, since otherwise ErrorOf would report that instead of the
  // plain result code.
  zorfoundation::detail::ForgetSystemError();
  EXPECT_EQ(ErrorOf(ZOR::kResultOpenFailed), zorfoundation::MakeErrorCode(ZOR::kResultOpenFailed));
  ZORFoundation::os::RecordSystemError(ENOSPC);
  const std::error_code error = ErrorOf(ZOR::kResultWriteFailed);
  EXPECT_EQ(error, std::errc::no_space_on_device);
  try {
    zorfoundation::detail::ThrowIfFailed(error, "cannot write", "/media/out.wav");
    FAIL() << "no exception";
  } catch (const std::filesystem::filesystem_error& e) {
    EXPECT_EQ(e.code(), std::errc::no_space_on_device);
    EXPECT_EQ(e.path1(), "/media/out.wav");
    const std::string what = e.what();
    EXPECT_NE(what.find("cannot write"), std::string::npos) << what;
    EXPECT_NE(what.find("/media/out.wav"), std::string::npos) << what;
    EXPECT_NE(what.find(std::generic_category().message(ENOSPC)), std::string::npos) << what;
  }
  // ENOSPC was recorded above, yet a success must still give an error that tests false.
  EXPECT_FALSE(ErrorOf(ZOR::kResultSuccess));
}

TEST(PathsTest, EveryNameSurvivesTheRoundTrip) {
  // The lone byte E9 is not valid UTF-8, so it becomes the single unit DC00 + E9 = DCE9, which
  // ToPath turns back into that byte. The valid pair C3 A9 becomes U+00E9, so the two names stay
  // distinct.
  const struct {
    std::string bytes;
    UTF16String library;
  } cases[] = {
      {"/media/clip.wav", u"/media/clip.wav"},
      {"/media/caf\xC3\xA9.wav", u"/media/caf\u00E9.wav"},
      {"/media/caf\xE9.wav", u"/media/caf\xDCE9.wav"},
      {"relative/name", u"relative/name"},
      {"", u""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(zorfoundation::ToLibraryPath(c.bytes), c.library) << c.bytes;
    EXPECT_EQ(zorfoundation::ToPath(c.library).native(), c.bytes) << c.bytes;
  }
}

}  // namespace

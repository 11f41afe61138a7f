/*
 * Checks the text, the base classes and the result code of the library's exceptions. A table pairs
 * each exception with its text, and one test throws every entry twice, to be caught once as
 * std::exception and once as ZOR::ZORException.
 */
#include <zorfoundation/Foundation.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

namespace PU = Korvanta::PathUtilities;

struct ExceptionCase {
  const char* name;
  // Throws instead of holding an exception object, because a copy stored as a base type would lose
  // the derived type and its text.
  std::function<void()> raise;
  std::string what;
};

const ExceptionCase kCases[] = {
    {"ZORException", [] { throw ZOR::ZORException(); }, "class ZOR::ZORException"},
    {"ZORVRException", [] { throw ZOR::ZORVRException(); }, "class ZOR::ZORVRException"},
    {"eLexelDictInitFail", [] { throw ZOR::eLexelDictInitFail(); },
     "Failed to initialize Lexel Dictionary"},
    {"PathUtilsException", [] { throw PU::PathUtilsException(); },
     "PathUtilsException : Unknown exception"},
    {"UnableToCreateFile", [] { throw PU::UnableToCreateFile(); },
     "PathUtilsException: file / directory could not be created"},
    {"NotAValidFolderPath", [] { throw PU::NotAValidFolderPath(); },
     "PathUtilsException: Folder path is not valid"},
};

}  // namespace

TEST(Exceptions, EachAnswersItsFixedTextThroughEveryBase) {
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    try {
      c.raise();
      ADD_FAILURE() << "nothing thrown";
    } catch (const std::exception& caught) {
      // The expected text is a std::string, so this compares characters and not pointers.
      EXPECT_EQ(caught.what(), c.what);
    }
    // Thrown again because the first handler has already ended the earlier exception.
    try {
      c.raise();
    } catch (const ZOR::ZORException& caught) {
      EXPECT_EQ(caught.what(), c.what);  // virtual: the derived text, not the base's
    } catch (...) {
      ADD_FAILURE() << "not derived from ZOR::ZORException";
    }
  }
}

TEST(Exceptions, PathUtilityExceptionsShareTheirBase) {
  EXPECT_THROW(throw PU::UnableToCreateFile(), PU::PathUtilsException);
  EXPECT_THROW(throw PU::NotAValidFolderPath(), PU::PathUtilsException);
  EXPECT_THROW(throw ZOR::ZORVRException(), ZOR::ZORException);
}

TEST(Exceptions, VRExceptionCarriesTheNullPointerCode) {
  EXPECT_EQ(ZOR::ZORVRException().Code(), ZOR::kResultNullPointer);
  EXPECT_EQ(ZOR::kResultNullPointer, 0xC0080001u);
  EXPECT_TRUE(ZOR::IsFailure(ZOR::kResultNullPointer));
  // A code other than success need not be a failure: IsFailure turns this one down.
  EXPECT_FALSE(ZOR::IsFailure(ZOR::kResultNoInterface));
}

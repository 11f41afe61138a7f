// The exception tree: each class answers what() with its fixed text.
#include <zorfoundation/Foundation.h>

namespace ZOR {

ZORException::~ZORException() = default;
// The text is a string literal, so the pointer stays valid after the exception is destroyed, and
// answering allocates nothing.
const char* ZORException::what() const noexcept { return "class ZOR::ZORException"; }

ZORVRException::~ZORVRException() = default;
const char* ZORVRException::what() const noexcept { return "class ZOR::ZORVRException"; }

eLexelDictInitFail::~eLexelDictInitFail() = default;
// InitLexelDict throws this both for a null manager and for a manager that refuses the service;
// the text does not tell the two apart.
const char* eLexelDictInitFail::what() const noexcept {
  return "Failed to initialize Lexel Dictionary";
}

}  // namespace ZOR

namespace Korvanta::PathUtilities {

PathUtilsException::~PathUtilsException() = default;
const char* PathUtilsException::what() const noexcept {
  return "PathUtilsException : Unknown exception";
}

UnableToCreateFile::~UnableToCreateFile() = default;
// The text is the same for a file and a directory and holds no path, so a log of what() alone
// cannot say which one failed.
const char* UnableToCreateFile::what() const noexcept {
  return "PathUtilsException: file / directory could not be created";
}

NotAValidFolderPath::~NotAValidFolderPath() = default;
const char* NotAValidFolderPath::what() const noexcept {
  return "PathUtilsException: Folder path is not valid";
}

}  // namespace Korvanta::PathUtilities

// Result codes as text and as a std::error_category.
#include "app/Failure.h"

#include <zorfoundation/app/Paths.h>
#include <zorfoundation/Files.h>
#include <zorfoundation/MediaFileInfo.h>

#include "foundation/os/SystemCalls.h"

#include <array>
#include <cstdio>
#include <string>
#include <utility>

namespace zorfoundation {
namespace {

// Turns the library's numeric result codes into words and standard errors, and converts paths at
// the layer's edge. ResultText looks a code up in one table, and the error category's message goes
// through it, so both give the same wording. Around a library call, ForgetSystemError comes first,
// ErrorOf then picks between the recorded system error and the result code, and ThrowIfFailed
// raises what ErrorOf found.
struct NamedResult {
  uint32_t code;
  const char* text;
};

// Every code Foundation.h and the header reader (MediaFileInfo.h) name, with
// the words their comments give them.
constexpr std::array kResultTexts{
    NamedResult{ZOR::kResultSuccess, "success"},
    NamedResult{ZOR::kResultNullPointer, "null pointer argument"},
    NamedResult{ZOR::kResultInvalidArgument, "invalid argument"},
    NamedResult{ZOR::kResultNoSuchValue, "no such value"},
    NamedResult{ZOR::kResultAllocationFailed, "allocation failed"},
    NamedResult{ZOR::kResultOpenFailed, "open failed"},
    NamedResult{ZOR::kResultReadFailed, "read failed or beyond the end"},
    NamedResult{ZOR::kResultWriteFailed, "write failed"},
    NamedResult{ZOR::kResultSizeNotSet, "size could not be set"},
    NamedResult{ZOR::kResultStreamStateInvalid, "stream read state invalid"},
    NamedResult{ZOR::kResultBackwardSeekSequential, "backward seek on a sequential port"},
    NamedResult{ZOR::kResultCloseFailed, "close failed"},
    NamedResult{ZOR::kResultFolderPathFailed, "a folder's path could not be built"},
    NamedResult{ZOR::kResultNotFound, "not registered or not found"},
    NamedResult{ZOR::kResultRegistrationFailed, "registration failed"},
    NamedResult{ZOR::kResultLockFailed, "a lock between processes was refused"},
    NamedResult{ZOR::kResultCacheFolderUnsafe,
                "the cache folder is not the user's own (a link, another user's, or writable by others)"},
    NamedResult{ZOR::kResultCacheFolderBusy, "the cache folder's lock is held by another process"},
    NamedResult{ZOR::kResultNoInterface, "interface not offered"},
    NamedResult{ZOR::kResultMinusOne, "failed (-1)"},
    NamedResult{ZOR::kResultUnknownFormat, "not the format asked for"},
    NamedResult{ZOR::kResultDamagedHeader, "damaged or hostile header"},
    NamedResult{ZOR::kResultUnsupportedFormat, "a variant of the format not read here"},
};

class ResultCategory final : public std::error_category {
 public:
  const char* name() const noexcept override { return "zorfoundation"; }
  std::string message(int code) const override {
    // std::error_code stores an int, so a code with its top bit set arrives negative; the cast
    // restores it, as -1 becomes 0xFFFFFFFF.
    return ResultText(static_cast<uint32_t>(code));
  }
};

}  // namespace

std::string ResultText(uint32_t code) {
  for (const NamedResult& named : kResultTexts) {
    if (named.code == code) return named.text;
  }
  // The longest text is 17 characters of prefix, 8 hex digits and a terminator, 26 bytes in all.
  char text[32];
  std::snprintf(text, sizeof text, "unknown result 0x%08X", static_cast<unsigned>(code));
  return text;
}

const std::error_category& result_category() noexcept {
  // Error categories compare by address, so callers must all get this one object; a second
  // instance would make equal codes compare unequal.
  static const ResultCategory category;
  return category;
}

UTF16String ToLibraryPath(const std::filesystem::path& path) {
  return Korvanta::PathUtilities::ZORPathFromBytes(path.native());
}

std::filesystem::path ToPath(const UTF16String& path) {
  return std::filesystem::path(Korvanta::PathUtilities::ZORPathToBytes(path));
}

namespace detail {

// Zero is the value ErrorOf reads as "no system error recorded".
void ForgetSystemError() noexcept { ZORFoundation::os::RecordSystemError(0); }

std::error_code ErrorOf(uint32_t result) noexcept {
  // Success is tested first, so a system error recorded along the way does not turn a successful
  // call into a failure.
  if (result == ZOR::kResultSuccess) return {};
  // A recorded ENOENT gives an error equal to std::errc::no_such_file_or_directory, which says
  // more than the library's "open failed". The value may date from an earlier call unless
  // ForgetSystemError ran just before this one.
  if (const int error = ZOR::LastSystemError(); error != 0) {
    return {error, std::generic_category()};
  }
  return MakeErrorCode(result);
}

void ThrowIfFailed(const std::error_code& error, std::string_view what,
                   const std::filesystem::path& path) {
  // An empty error returns without building the message, so callers can pass each result straight
  // through.
  if (error) throw std::filesystem::filesystem_error(std::string(what), path, error);
}

}  // namespace detail
}  // namespace zorfoundation

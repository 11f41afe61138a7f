// zorfoundation — result codes as standard C++ errors.
//
// The library's operations answer 32-bit result codes (Foundation.h). The
// `zorfoundation` layer reports them the way the standard library reports
// its own failures: as a `std::error_code` in `result_category()`, or, where
// the system said why, in `std::generic_category()` with the errno.
//
//   ResultText(ZOR::kResultOpenFailed)           => "open failed"
//   std::error_code(ZOR::kResultOpenFailed, ...) => message() "open failed"
//   ResultText(0x12345678)                       => "unknown result 0x12345678"
#pragma once

#if __cplusplus < 202002L
#error "zorfoundation needs C++20 (compile with -std=c++20 or later)"
#endif

#include <zorfoundation/Export.h>
#include <zorfoundation/Foundation.h>

#include <cstdint>
#include <string>
#include <system_error>

namespace zorfoundation {

// A short English text for a result code: every code that Foundation.h and
// MediaFileInfo.h name has its own; any other reads "unknown result 0x"
// and the code in hex.
ZORFOUNDATION_EXPORT std::string ResultText(uint32_t code);

// The category of the library's result codes, named "zorfoundation"; its
// message() is ResultText of the code.
ZORFOUNDATION_EXPORT const std::error_category& result_category() noexcept;

// A result code as a std::error_code; success (0) is the empty error_code.
inline std::error_code MakeErrorCode(uint32_t code) noexcept {
  if (code == ZOR::kResultSuccess) return {};
  return {static_cast<int>(code), result_category()};
}

}  // namespace zorfoundation

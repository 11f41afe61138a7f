// How the zorfoundation layer turns a library call's result into a standard
// error: the system's reason when the call recorded one, else the code.
#pragma once

#include <zorfoundation/app/Errors.h>

#include <filesystem>
#include <string_view>
#include <system_error>

namespace zorfoundation::detail {

// Clears the calling thread's recorded system error, so that the next
// failure's cause is its own and never a stale one.
void ForgetSystemError() noexcept;

// The error of a call that answered `result` (empty on success): the errno it
// recorded in std::generic_category(), or `result` in result_category().
std::error_code ErrorOf(uint32_t result) noexcept;

// Throws std::filesystem::filesystem_error("what", path, error) when `error`
// is set; its what() names the operation, the path and the reason.
void ThrowIfFailed(const std::error_code& error, std::string_view what,
                   const std::filesystem::path& path);

}  // namespace zorfoundation::detail

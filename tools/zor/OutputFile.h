// How zor reports a failed output of the library's layer (OutputFile,
// PCMWriter, WriteBMP), which writes its files whole or not at all:
//   ("write", "x/y.wav", ENOSPC) => Failure "cannot write 'x/y.wav': No space left on device"
#pragma once

#include <string>
#include <string_view>
#include <system_error>

namespace zortool {

// Throws Failure "cannot ACTION 'PATH': why" when `error` is set; the why is
// the system's reason, or the library's text for a result code.
void ThrowIfFailed(const std::error_code& error, std::string_view action, const std::string& path);

}  // namespace zortool

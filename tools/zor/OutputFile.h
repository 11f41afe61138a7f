// How zor opens and reports the outputs of the library's layer (OutputFile,
// PCMWriter, WriteBMP), which writes its files whole or not at all:
//   ("write", "x/y.wav", ENOSPC) => Failure "cannot write 'x/y.wav': No space left on device"
#pragma once

#include <zorfoundation/app/OutputFile.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <system_error>

namespace zortool {

// Throws Failure "cannot ACTION 'PATH': why" when `error` is set; the why is
// the system's reason, or the library's text for a result code.
void ThrowIfFailed(const std::error_code& error, std::string_view action, const std::string& path);

// An output of `bytes` bytes, opened by the library's rules. A file that
// cannot fit the free space of the target's file system is refused up front
// (a device, FIFO or standard output is not judged). Until this ends, a
// SIGINT, SIGTERM or SIGHUP removes the temporary file before zor ends.
class Output {
 public:
  // Throws UsageError for an empty name, Failure when it cannot be opened.
  Output(const std::string& path, uint64_t bytes);
  ~Output();
  Output(const Output&) = delete;
  Output& operator=(const Output&) = delete;

  zorfoundation::OutputFile file;  // moved on to the writer that fills it

 private:
  int slot_ = -1;  // in the table of temporary files a signal removes
};

// Makes SIGINT, SIGTERM and SIGHUP remove the temporary files of the Outputs
// alive, then end zor by the signal as its default would. A signal the
// caller ignores (nohup) stays ignored.
void RemoveOutputsOnSignals();

}  // namespace zortool

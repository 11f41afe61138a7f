// zorfoundation — a file written whole or not at all.
//
// `OutputFile` writes a file that appears under its name only once it is
// complete, so that a failure (a full disk, a crash, a kill) leaves nothing
// new behind and an older file of that name intact. What a target path means:
//
//   "-"                     standard output, written in place (below).
//   a regular file, or a    written to a hidden temporary file beside it,
//   name that is not there  ".NAME.zorpart.XXXXXXXX" (NAME cut short to fit
//                           a name's 255 bytes), and renamed over the name
//                           by Commit(). A file is replaced only when the
//                           user running may write it (else EACCES, and it
//                           stays as it was). The finished file keeps the
//                           permissions of the file it replaces, and its
//                           owner and group where the user may give them
//                           (root may); a new one gets 0666 less the umask.
//   a symbolic link         followed, through a chain of links too; what it
//                           names is judged by these rules, so a regular file
//                           there is replaced as above and a dangling link
//                           creates its target. The link itself stays; one
//                           that leads to a device, FIFO or socket (as
//                           /dev/stdout does) is opened through.
//   a character device,     written in place: opened for writing by Create,
//   a FIFO or a socket      never truncated, renamed over or unlinked. The
//                           bytes wait in an unnamed temporary file until
//                           Commit() copies them in order, because a FIFO
//                           cannot seek back and writers fill in a header
//                           last. (A socket cannot be opened by its name:
//                           Create fails with the system's reason.)
//   a folder, or anything   refused: EISDIR for a folder, EINVAL for the
//   else (a block device)   rest.
//
// Leftovers. The writer of a temporary file holds a lock on it (an open file
// description lock) until it ends, so a killed writer leaves at most its one
// temporary file, and the next OutputFile for the same target removes every
// such file whose lock is free, never one still being written. A program
// that ends on a signal can remove the temporary file itself first
// (TemporaryPath()); the library takes no signals from its host.
//
// Errors. Each operation throws std::filesystem::filesystem_error with the
// target path and the system's reason; the overloads ending in
// std::error_code& report the same reason there and throw nothing of their
// own. Not thread-safe: one thread uses an OutputFile at a time.
//
//   zorfoundation::OutputFile out = zorfoundation::OutputFile::Create("takes/notes.txt");
//   out.Write(std::as_bytes(std::span(text)));
//   out.Commit();  // takes/notes.txt now holds the whole text
#pragma once

#include <zorfoundation/Export.h>  // ZORFOUNDATION_CXX20: C++20 or one #error
#if ZORFOUNDATION_CXX20

#include <zorfoundation/app/Errors.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <system_error>

namespace zorfoundation {

namespace detail {
struct OutputAccess;
}

class OutputFile {
 public:
  // Judges `target` by the rules above, removes the leftovers of writers
  // that are gone and opens the file that takes the bytes.
  ZORFOUNDATION_EXPORT static OutputFile Create(const std::filesystem::path& target);
  // The same; on failure `error` says why and the result is not open.
  ZORFOUNDATION_EXPORT static OutputFile Create(const std::filesystem::path& target, std::error_code& error);

  // An OutputFile that is not open (what a failed Create answers).
  OutputFile() = default;
  ZORFOUNDATION_EXPORT OutputFile(OutputFile&& other) noexcept;
  ZORFOUNDATION_EXPORT OutputFile& operator=(OutputFile&& other) noexcept;
  // Without Commit(), removes the temporary file: nothing new is left.
  ZORFOUNDATION_EXPORT ~OutputFile();

  bool IsOpen() const { return descriptor_ >= 0; }
  const std::filesystem::path& Target() const { return target_; }
  // The hidden file beside the target that takes the bytes until Commit();
  // empty for a target written in place or once committed.
  const std::filesystem::path& TemporaryPath() const { return temporary_; }

  // Appends `bytes` to the file.
  ZORFOUNDATION_EXPORT void Write(std::span<const std::byte> bytes);
  ZORFOUNDATION_EXPORT void Write(std::span<const std::byte> bytes, std::error_code& error);

  // Makes the file appear complete under its name (or copies it to the
  // device, FIFO or standard output); afterwards the OutputFile is closed.
  ZORFOUNDATION_EXPORT void Commit();
  ZORFOUNDATION_EXPORT void Commit(std::error_code& error);

 private:
  friend struct detail::OutputAccess;

  std::filesystem::path target_;     // as the caller named it
  std::filesystem::path final_;      // what the links name; empty when written in place
  std::filesystem::path temporary_;  // beside final_; empty when written in place
  int descriptor_ = -1;              // the temporary file, named or unnamed
  int inPlace_ = -1;                 // the device, FIFO or standard output opened
  bool ownsInPlace_ = false;         // inPlace_ is ours to close (not standard output)
  uint64_t size_ = 0;                // bytes appended by Write
};

}  // namespace zorfoundation

#endif  // ZORFOUNDATION_CXX20

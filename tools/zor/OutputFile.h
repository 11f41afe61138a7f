// A file that appears under its name only once it is complete, so that a
// failed command (a full disk, say) leaves nothing new behind and an older
// file of the same name intact.
//
//   OutputFile out(u"takes/tone.wav");        // takes/.tone.wav.Temp_ZOR.a1B2c3
//   ... write the whole file to out.TemporaryPath() ...
//   if (failed) out.Fail("write");            // throws; the temporary file goes
//   out.Commit();                             // renamed over takes/tone.wav
#pragma once

#include <zorfoundation/Foundation.h>

namespace zortool {

class OutputFile {
 public:
  // Creates an empty temporary file in the folder of `target` (the working
  // folder for a bare name). Throws Failure "cannot create 'TARGET': why".
  explicit OutputFile(UTF16String target);
  // Removes the temporary file unless Commit succeeded.
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  const UTF16String& TemporaryPath() const { return temporary_; }

  // Throws Failure "cannot ACTION 'TARGET': why", the why being the
  // library's system error of the failure just seen (ZOR::LastSystemError).
  [[noreturn]] void Fail(const char* action) const;

  // Gives the finished file the permissions a new file gets (or those of the
  // file it replaces) and renames it over the target. Throws Failure when
  // the rename is refused (a folder of that name, say).
  void Commit();

 private:
  UTF16String target_;
  UTF16String temporary_;
  bool committed_ = false;
};

}  // namespace zortool

#include "OutputFile.h"

#include <zorfoundation/Files.h>

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>

#include "Command.h"
#include "Names.h"

namespace zortool {
namespace {

// The permissions of the file a rename over `target` replaces, or, for a new
// name, those that creating a file gives under the process's umask.
mode_t PermissionsFor(const std::string& target) {
  struct stat existing {};
  if (::stat(target.c_str(), &existing) == 0 && S_ISREG(existing.st_mode)) {
    return existing.st_mode & 07777;
  }
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

}  // namespace

OutputFile::OutputFile(UTF16String target) : target_(std::move(target)) {
  // "takes/tone.wav" => folder "takes", name "tone.wav"; a bare name lives
  // in the working folder and "/x.wav" in the root.
  const size_t slash = target_.rfind(u'/');
  const UTF16String folder = slash == UTF16String::npos ? u"."
                             : slash == 0               ? u"/"
                                                        : target_.substr(0, slash);
  UTF16String name = u"." + target_.substr(slash == UTF16String::npos ? 0 : slash + 1) + u".";
  try {
    Korvanta::PathUtilities::ZORGetTempFileName(folder == u"/" ? u"" : folder, name);
  } catch (const Korvanta::PathUtilities::UnableToCreateFile&) {
    throw Failure{Cannot("create", target_, ZOR::LastSystemError())};
  }
  temporary_ = std::move(name);
}

OutputFile::~OutputFile() {
  if (!committed_) Korvanta::PathUtilities::ZORDeleteFile(temporary_);
}

void OutputFile::Fail(const char* action) const {
  throw Failure{Cannot(action, target_, ZOR::LastSystemError())};
}

void OutputFile::Commit() {
  const std::string from = ZORPathToBytes(temporary_);
  const std::string to = ZORPathToBytes(target_);
  if (::chmod(from.c_str(), PermissionsFor(to)) != 0 ||
      std::rename(from.c_str(), to.c_str()) != 0) {
    throw Failure{Cannot("create", target_, errno)};
  }
  committed_ = true;
}

}  // namespace zortool

// The process's environment: variables, the home folder and the program's
// name.
#include "files/PlatformServices.h"

#include <pwd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

#include "foundation/os/SystemCalls.h"  // getuid

namespace ZORFoundation::files {

// Looks up facts about the running process in its environment, the password database and the C
// library. An unset variable and one set to nothing both come back empty.
UTF8String EnvironmentValue(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? UTF8String(value) : UTF8String();
}

UTF8String HomeFolder() {
  UTF8String home = EnvironmentValue("HOME");
  if (!home.empty()) return home;
  std::vector<char> buffer(16384);
  passwd entry;
  passwd* found = nullptr;
  // No matching entry still returns 0, with `found` left null, so both are tested.
  if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr ||
      found->pw_dir == nullptr) {
    return {};
  }
  return found->pw_dir;
}

UTF8String ProgramName() { return program_invocation_short_name; }

}  // namespace ZORFoundation::files

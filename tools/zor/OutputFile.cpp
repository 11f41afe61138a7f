#include "OutputFile.h"

#include "Command.h"
#include "Names.h"

namespace zortool {

void ThrowIfFailed(const std::error_code& error, std::string_view action, const std::string& path) {
  if (!error) return;
  throw Failure{"cannot " + std::string(action) + " '" + DisplayName(ZORPathFromBytes(path)) +
                "': " + error.message()};
}

}  // namespace zortool

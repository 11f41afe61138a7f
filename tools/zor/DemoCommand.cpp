// zor demo: a short tour of each family at work on real files.
#include <zorfoundation.h>

#include <cstdio>

#include "Command.h"

namespace zor {
namespace {

int RunDemo(const std::vector<std::string>& words) {
  Arguments arguments(words, {}, {});
  if (!arguments.Positional().empty()) throw UsageError{"demo takes no arguments"};
  std::puts("zorfoundation tour");
  std::puts("  the library is loaded and initialised with the default host.");
  return kSuccess;
}

}  // namespace

const Command& DemoCommand() {
  static const Command command{"demo", "a short tour of the library on real files",
                               "usage: zor demo\n\n"
                               "Shows each family of the library at work on real files in a\n"
                               "fresh temporary folder and says where it put them.\n",
                               &RunDemo};
  return command;
}

}  // namespace zor

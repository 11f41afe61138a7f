/*
 * Runs external programs found on PATH and picks values out of their text output or out of raw
 * file bytes. What can't be found comes back as an empty optional, and a field that runs past the
 * end of the bytes as 0.
 */
#include "writers/MediaReaders.h"

#include <unistd.h>

#include <cstdlib>
#include <sstream>

namespace zortest {

std::optional<ProgramResult> RunReader(const std::string& program,
                                       const std::vector<std::string>& arguments) {
  if (!OnPath(program)) return std::nullopt;
  return RunProgram(program, arguments);
}

std::optional<std::string> PythonWith(const std::string& module) {
  const char* path = std::getenv("PATH");
  std::istringstream folders(path != nullptr ? path : "");
  for (std::string folder; std::getline(folders, folder, ':');) {
    const std::string python = folder + "/python3";
    if (access(python.c_str(), X_OK) == 0 &&
        RunProgram(python, {"-c", "import " + module}).status == 0) {
      return python;
    }
  }
  return std::nullopt;
}

std::map<std::string, std::string> KeyValues(const std::string& text) {
  std::map<std::string, std::string> values;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    const size_t equals = line.find('=');
    // Only the first '=' splits, so "a=b=c" gives {a: "b=c"}; a repeated key keeps its last value.
    if (equals != std::string::npos) values[line.substr(0, equals)] = line.substr(equals + 1);
  }
  return values;
}

uint16_t LittleEndian16(const std::string& bytes, size_t at) {
  if (at + 2 > bytes.size()) return 0;
  // Without the unsigned casts a byte such as 0x80 would sign-extend where char is signed and
  // spoil the high byte.
  return static_cast<uint16_t>(static_cast<unsigned char>(bytes[at]) |
                               static_cast<unsigned char>(bytes[at + 1]) << 8);
}

uint32_t LittleEndian32(const std::string& bytes, size_t at) {
  if (at + 4 > bytes.size()) return 0;
  return LittleEndian16(bytes, at) | static_cast<uint32_t>(LittleEndian16(bytes, at + 2)) << 16;
}

}  // namespace zortest

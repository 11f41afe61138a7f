// Support for the writer tests: the media readers that check written files
// (run as child processes with fixed arguments, never through a shell), and
// little-endian field reads from file bytes.
#pragma once

#include "support/RunProgram.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace zortest {

// Runs a reader found on PATH; nothing when it is not installed (the caller
// then skips its check with a message).
std::optional<ProgramResult> RunReader(const std::string& program,
                                       const std::vector<std::string>& arguments);

// A python3 on PATH that can import `module` (Debian's modules may be seen by
// /usr/bin/python3 only); nothing when none can.
std::optional<std::string> PythonWith(const std::string& module);

// "key=value" lines => {key: value}.
std::map<std::string, std::string> KeyValues(const std::string& text);

uint16_t LittleEndian16(const std::string& bytes, size_t at);
uint32_t LittleEndian32(const std::string& bytes, size_t at);

}  // namespace zortest

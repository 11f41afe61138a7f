// Runs a program as a child process with an argument vector (no shell) and
// collects its exit status, standard output and standard error.
#pragma once

#include <string>
#include <vector>

namespace zortest {

struct ProgramResult {
  int status = -1;  // exit status, or -1 when it did not exit normally
  std::string out;
  std::string err;
};

// Runs `program` with `arguments`, feeding `input` on standard input.
// `environment` entries ("NAME=value") are added to the current environment,
// replacing the entries of the same names. A child that exits without reading
// its input is no error: the rest of the input is dropped.
ProgramResult RunProgram(const std::string& program, const std::vector<std::string>& arguments,
                         const std::string& input = "",
                         const std::vector<std::string>& environment = {});

// True when `name` is found on PATH.
bool OnPath(const std::string& name);

}  // namespace zortest

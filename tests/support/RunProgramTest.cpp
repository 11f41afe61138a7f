#include "support/RunProgram.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>

namespace {

using zortest::ProgramResult;
using zortest::RunProgram;

TEST(RunProgram, FeedsInputAndCollectsOutputAndStatus) {
  const ProgramResult cat = RunProgram("cat", {}, "line\n");
  EXPECT_EQ(cat.status, 0);
  EXPECT_EQ(cat.out, "line\n");
  EXPECT_EQ(cat.err, "");

  const ProgramResult failing = RunProgram("ls", {"/zortest/no such folder"});
  EXPECT_NE(failing.status, 0);
  EXPECT_NE(failing.err, "");
  EXPECT_EQ(RunProgram("/zortest/no such program", {}).status, 127);
}

// More input than a pipe holds, so that writing goes on after the child has
// exited without reading it: the caller must survive the broken pipe.
TEST(RunProgram, AChildThatReadsNoInputLeavesTheCallerRunning) {
  const ProgramResult run = RunProgram("true", {}, std::string(1 << 20, 'x'));
  EXPECT_EQ(run.status, 0);
}

TEST(RunProgram, AddedVariablesReplaceThoseOfTheSameName) {
  const ProgramResult run = RunProgram("env", {}, "", {"HOME=/zortest/home", "ZORTEST_ADDED=1"});
  ASSERT_EQ(run.status, 0);
  std::istringstream lines(run.out);
  int homes = 0;
  bool added = false;
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("HOME=", 0) == 0) {
      ++homes;
      EXPECT_EQ(line, "HOME=/zortest/home");
    }
    added = added || line == "ZORTEST_ADDED=1";
  }
  EXPECT_EQ(homes, 1);
  EXPECT_TRUE(added);
}

}  // namespace

// The pieces every zor subcommand shares: the exit statuses, the two kinds of
// error a command throws, the interface a command implements, and the
// validators of its numeric options.
#pragma once

#include <CLI/CLI.hpp>

#include <charconv>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zortool {

enum ExitStatus : int { kSuccess = 0, kFailure = 1, kUsageError = 2 };

// A usage error: the message names what was wrong; exits with status 2.
struct UsageError {
  std::string message;
};
// A failure of the work itself; exits with status 1.
struct Failure {
  std::string message;
};

// One subcommand. `Define` declares its options on the CLI11 subcommand that
// zor made for it; once the words are parsed into them, `Run` does the work,
// throwing UsageError or Failure when it cannot.
class Command {
 public:
  virtual ~Command() = default;
  virtual void Define(CLI::App& app) = 0;
  virtual void Run() = 0;
  // True when Run starts the library with a host of its own instead of the
  // default host over the user's folders.
  virtual bool StartsLibraryItself() const { return false; }
};

// The subcommands, one factory per source file.
std::unique_ptr<Command> MakeTimecodeCommand();
std::unique_ptr<Command> MakeScanCommand();
std::unique_ptr<Command> MakeWavCommand();
std::unique_ptr<Command> MakeBmpCommand();
std::unique_ptr<Command> MakeBase64Command();
std::unique_ptr<Command> MakeGuidCommand();
std::unique_ptr<Command> MakeNowCommand();
std::unique_ptr<Command> MakeDemoCommand();
std::unique_ptr<Command> MakeInfoCommand();

// Writes `text` to standard output; throws Failure "cannot write standard
// output: why" when the system refuses it.
void WriteStandardOutput(std::string_view text);

// Of `candidates`, the one nearest to `word` by edit distance (a swap of
// two neighbours counts as one edit), or "" when none is near enough to be
// what was meant (at most a third of the word's characters apart) or the
// word has fewer than three characters.
//   ("--mdoe", {"--mode", "--rate"}) => "--mode",  ("--xyz", {"--mode"}) => ""
std::string Nearest(std::string_view word, const std::vector<std::string>& candidates);

// All of `text` as a decimal number; nullopt when it is not one.
//   ParseNumber<int64_t>("12") => 12,  ("12a"), ("") => nullopt
template <class Number>
std::optional<Number> ParseNumber(std::string_view text) {
  Number value{};
  const char* end = text.data() + text.size();
  auto [stop, ec] = std::from_chars(text.data(), end, value);
  if (text.empty() || ec != std::errc() || stop != end) return std::nullopt;
  return value;
}

// A count and its noun, singular for one: (1, "file") => "1 file",
// (2, "file") => "2 files".
std::string Count(size_t count, const char* noun);

// The shortest text that reads back as `value`: 0.1 => "0.1", 2.0 => "2".
std::string Shortest(double value);

// Option checks that name the range in their message:
//   --count 0 => "--count: must be a whole number from 1 to 100000, not '0'"
//   --seconds -1 => "--seconds: must be a number of at least 0, not '-1'"  (no max)
CLI::Validator WholeNumberFrom(int64_t min, int64_t max);
CLI::Validator NumberFrom(double min, double max = std::numeric_limits<double>::infinity());

// Runs zor with its command-line words (argv[0] is the program) and returns
// the exit status. Messages go to standard error, one line each; a command
// whose standard output could not be written fails.
int RunZor(int argc, const char* const* argv);

// Closes standard output when zor ends; a success whose output the close
// could not complete becomes a failure. (A closed descriptor with nothing
// left to write is no failure: zor wav x.wav >&- wrote nothing.)
int CloseStandardOutput(int status);

}  // namespace zortool

// The pieces every zor subcommand shares: its parsed arguments, its exit
// statuses, and the one-line error message.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace zor {

enum ExitStatus : int { kSuccess = 0, kFailure = 1, kUsageError = 2 };

// A usage error: the message names what was wrong; exits with status 2.
struct UsageError {
  std::string message;
};
// A failure of the work itself; exits with status 1.
struct Failure {
  std::string message;
};

// Command-line arguments: positional words, `--name value` options and
// `--name` switches. Which names take a value is declared up front, so
// `--rate 25` and `--json` are told apart without guessing.
class Arguments {
 public:
  Arguments(const std::vector<std::string>& words, const std::set<std::string>& valueOptions,
            const std::set<std::string>& switches);

  const std::vector<std::string>& Positional() const { return positional_; }
  bool Has(const std::string& name) const { return values_.count(name) != 0; }
  std::optional<std::string> Value(const std::string& name) const;
  // The option's value as a number in [min, max]; `fallback` when absent.
  int64_t Integer(const std::string& name, int64_t fallback, int64_t min, int64_t max) const;
  double Number(const std::string& name, double fallback, double min, double max) const;

 private:
  std::vector<std::string> positional_;
  std::map<std::string, std::string> values_;
};

// Parses all of `text` as a decimal integer; nullopt when it is not one.
std::optional<int64_t> ParseInteger(const std::string& text);
// Parses all of `text` as a finite decimal number; nullopt when it is not one.
std::optional<double> ParseNumber(const std::string& text);

// One subcommand: `run` gets the words after the command's name.
struct Command {
  const char* name;
  const char* summary;
  const char* usage;  // full --help text
  int (*run)(const std::vector<std::string>& words);
  // True when the command starts the library with a host of its own instead
  // of the default host over the user's folders.
  bool startsLibraryItself = false;
};

// The subcommands, one registration function per source file.
const Command& TimecodeCommand();
const Command& ScanCommand();
const Command& WavCommand();
const Command& BmpCommand();
const Command& Base64Command();
const Command& GuidCommand();
const Command& NowCommand();
const Command& DemoCommand();

}  // namespace zor

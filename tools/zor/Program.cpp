// zor's frame: the command line parsed by CLI11 into one subcommand, the
// library started around it, errors turned into exit statuses and one-line
// messages, and standard output checked at the end.
#include <zorfoundation.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "Command.h"
#include "DefaultHost.h"

namespace zortool {
namespace {

struct CommandEntry {
  const char* name;
  const char* summary;
  std::unique_ptr<Command> (*make)();
};

constexpr CommandEntry kCommands[] = {
    {"timecode", "read, step and convert timecode between display modes", &MakeTimecodeCommand},
    {"scan", "list a folder's files with metadata kept in the folder cache", &MakeScanCommand},
    {"wav", "write a sine tone as a WAV file", &MakeWavCommand},
    {"bmp", "write colour bars as a BMP image", &MakeBmpCommand},
    {"base64", "Base64-encode or decode a file or standard input", &MakeBase64Command},
    {"guid", "print fresh random (version 4) GUIDs", &MakeGuidCommand},
    {"info", "describe files by their headers: format, size, duration", &MakeInfoCommand},
    {"now", "print the local date and time in ISO 8601", &MakeNowCommand},
    {"demo", "a short tour of the library on real files", &MakeDemoCommand},
};

// A command as the parser knows it, with the object that runs it.
struct Subcommand {
  CLI::App* app;
  std::unique_ptr<Command> command;
};

void SayUsageError(const std::string& who, const std::string& message) {
  std::fprintf(stderr, "%s: %s (see %s --help)\n", who.c_str(), message.c_str(), who.c_str());
}

void SayCannotWriteStandardOutput(const std::string& who, int error) {
  std::fprintf(stderr, "%s: cannot write standard output%s%s\n", who.c_str(),
               error != 0 ? ": " : "", error != 0 ? std::strerror(error) : "");
}

// The status of a finished run: a success whose standard output could not
// be written (a full disk, a closed pipe) becomes a failure.
int CheckStandardOutput(const std::string& who, int status) {
  if (status != kSuccess) return status;
  errno = 0;
  if (std::fflush(stdout) == 0 && std::ferror(stdout) == 0) return status;
  SayCannotWriteStandardOutput(who, errno);
  return kFailure;
}

int RunCommand(Command& command, const std::string& who) {
  try {
    command.Run();
    return kSuccess;
  } catch (const UsageError& error) {
    SayUsageError(who, error.message);
    return kUsageError;
  } catch (const Failure& error) {
    std::fprintf(stderr, "%s: %s\n", who.c_str(), error.message.c_str());
  } catch (const std::exception& error) {
    std::fprintf(stderr, "%s: %s\n", who.c_str(), error.what());
  }
  return kFailure;
}

// Runs the command with the library started over the user's folders, unless
// the command brings a host of its own.
int StartAndRun(Command& command, const std::string& who) {
  if (command.StartsLibraryItself()) return RunCommand(command, who);
  zorhost::DefaultHost host;
  ZORFoundation::Initialize(&host);
  const int status = RunCommand(command, who);
  ZORFoundation::Terminate(&host);
  return status;
}

// `zor help [COMMAND]`: the same text as `zor [COMMAND] --help`.
int ShowHelp(const CLI::App& zor, const std::vector<Subcommand>& subcommands,
             const std::string& topic) {
  if (topic.empty()) {  // zor.help() would explain the help command itself
    std::fputs(zor.get_formatter()->make_help(&zor, "zor", CLI::AppFormatMode::Normal).c_str(),
               stdout);
    return CheckStandardOutput("zor help", kSuccess);
  }
  for (const Subcommand& subcommand : subcommands) {
    if (subcommand.app->get_name() != topic) continue;
    std::fputs(subcommand.app->help("zor").c_str(), stdout);
    return CheckStandardOutput("zor help", kSuccess);
  }
  SayUsageError("zor help", "unknown command '" + topic + "'");
  return kUsageError;
}

// "unknown option '--mdoe'; did you mean '--mode'?", or without the
// question when nothing is near.
std::string Unknown(const char* what, const std::string& word,
                    const std::vector<std::string>& known) {
  std::string message = std::string("unknown ") + what + " '" + word + "'";
  const std::string nearest = Nearest(word, known);
  if (!nearest.empty()) message += "; did you mean '" + nearest + "'?";
  return message;
}

// The options of `app` as they are typed: --name and -n.
std::vector<std::string> OptionWords(const CLI::App& app) {
  std::vector<std::string> words;
  for (const CLI::Option* option : app.get_options()) {
    for (const std::string& name : option->get_lnames()) words.push_back("--" + name);
    for (const std::string& name : option->get_snames()) words.push_back("-" + name);
  }
  return words;
}

// The first word of `extras` that is written as an option (and is no
// number, such as -5), without the value glued to it by `=`; "" when none.
std::string FirstUnknownOption(const std::vector<std::string>& extras) {
  for (const std::string& word : extras) {
    if (word.size() < 2 || word[0] != '-' || ParseNumber<double>(word)) continue;
    return word.substr(0, word.find('='));
  }
  return "";
}

// The words left over when no command was parsed.
int SayWhatIsMissing(const CLI::App& zor, const std::vector<std::string>& extras) {
  if (extras.empty()) {
    SayUsageError("zor", "no command given");
  } else if (extras[0].size() > 1 && extras[0][0] == '-') {
    SayUsageError("zor", Unknown("option", extras[0].substr(0, extras[0].find('=')),
                                 OptionWords(zor)));
  } else {
    std::vector<std::string> commands;
    for (const CLI::App* command : zor.get_subcommands([](const CLI::App*) { return true; })) {
      commands.push_back(command->get_name());
    }
    SayUsageError("zor", Unknown("command", extras[0], commands));
  }
  return kUsageError;
}

}  // namespace

std::string Count(size_t count, const char* noun) {
  return std::to_string(count) + " " + noun + (count == 1 ? "" : "s");
}

std::string Shortest(double value) {
  char text[32];
  auto [end, ec] = std::to_chars(text, text + sizeof text, value);
  return std::string(text, ec == std::errc() ? end : text);
}

void WriteStandardOutput(std::string_view text) {
  errno = 0;
  if (std::fwrite(text.data(), 1, text.size(), stdout) == text.size()) return;
  const int error = errno;
  throw Failure{"cannot write standard output" +
                (error != 0 ? ": " + std::string(std::strerror(error)) : std::string())};
}

std::string Nearest(std::string_view word, const std::vector<std::string>& candidates) {
  // Optimal string alignment distance, over three rows of the table.
  const auto distance = [word](std::string_view other) {
    std::vector<size_t> before(other.size() + 1), last(other.size() + 1), row(other.size() + 1);
    for (size_t j = 0; j <= other.size(); ++j) last[j] = j;
    for (size_t i = 1; i <= word.size(); ++i) {
      row[0] = i;
      for (size_t j = 1; j <= other.size(); ++j) {
        const size_t change = word[i - 1] == other[j - 1] ? 0 : 1;
        row[j] = std::min({last[j] + 1, row[j - 1] + 1, last[j - 1] + change});
        if (i > 1 && j > 1 && word[i - 1] == other[j - 2] && word[i - 2] == other[j - 1]) {
          row[j] = std::min(row[j], before[j - 2] + 1);
        }
      }
      before.swap(last);
      last.swap(row);
    }
    return last[other.size()];
  };
  // Near enough: at most a third of the word's letters, and at least one;
  // a word as short as -x is too short to guess from.
  if (word.size() < 3) return "";
  std::string nearest;
  size_t best = std::max<size_t>(1, word.size() / 3) + 1;
  for (const std::string& candidate : candidates) {
    const size_t d = distance(candidate);
    if (d < best) {
      best = d;
      nearest = candidate;
    }
  }
  return nearest;
}

int CloseStandardOutput(int status) {
  errno = 0;
  if (std::fclose(stdout) == 0 || errno == EBADF || status != kSuccess) return status;
  SayCannotWriteStandardOutput("zor", errno);
  return kFailure;
}

CLI::Validator WholeNumberFrom(int64_t min, int64_t max) {
  return CLI::Validator(
      [min, max](std::string& text) -> std::string {
        const auto value = ParseNumber<int64_t>(text);
        if (value && *value >= min && *value <= max) return "";
        return "must be a whole number from " + std::to_string(min) + " to " + std::to_string(max) +
               ", not '" + text + "'";
      },
      "");
}

CLI::Validator NumberFrom(double min, double max) {
  return CLI::Validator(
      [min, max](std::string& text) -> std::string {
        const auto value = ParseNumber<double>(text);
        if (value && std::isfinite(*value) && *value >= min && *value <= max) return "";
        const std::string range = std::isinf(max)
                                      ? "of at least " + Shortest(min)
                                      : "from " + Shortest(min) + " to " + Shortest(max);
        return "must be a number " + range + ", not '" + text + "'";
      },
      "");
}

int RunZor(int argc, const char* const* argv) {
  CLI::App zor(
      "zor puts the zorfoundation library in a person's hands: timecode arithmetic,\n"
      "folder scans with the metadata cache, WAV and BMP writing, Base64 and GUIDs.",
      "zor");
  zor.set_version_flag("--version", "zor " ZOR_VERSION, "print zor's version and exit");
  zor.footer(
      "zor COMMAND --help (or zor help COMMAND) explains each command.\n"
      "Exit status: 0 success, 1 failure, 2 usage error.");
  std::vector<Subcommand> subcommands;
  for (const CommandEntry& entry : kCommands) {
    Subcommand subcommand{zor.add_subcommand(entry.name, entry.summary), entry.make()};
    subcommand.command->Define(*subcommand.app);
    subcommands.push_back(std::move(subcommand));
  }
  CLI::App* help =
      zor.add_subcommand("help", "show the help of zor, or of one command: zor help COMMAND");
  help->prefix_command();  // the word after it is a topic, not a command to run
  // One command a run: later words are its own, even one that names another
  // command (zor wav scan writes the file "scan"). Words that name no command
  // are zor's to report; the commands made above refuse words they do not
  // know themselves.
  zor.require_subcommand(0, 1);
  zor.allow_extras();

  try {
    zor.parse(argc, argv);
  } catch (const CLI::CallForHelp&) {
    std::fputs(zor.help().c_str(), stdout);
    const auto chosen = zor.get_subcommands();
    return CheckStandardOutput(chosen.empty() ? "zor" : "zor " + chosen[0]->get_name(), kSuccess);
  } catch (const CLI::CallForVersion& version) {
    std::puts(version.what());
    return CheckStandardOutput("zor", kSuccess);
  } catch (const CLI::ParseError& error) {
    const auto chosen = zor.get_subcommands();
    const std::string who = chosen.empty() ? "zor" : "zor " + chosen[0]->get_name();
    const std::string option =
        chosen.empty() || dynamic_cast<const CLI::ExtrasError*>(&error) == nullptr
            ? ""
            : FirstUnknownOption(chosen[0]->remaining());
    SayUsageError(who, option.empty() ? error.what()
                                      : Unknown("option", option, OptionWords(*chosen[0])));
    return kUsageError;
  }

  if (help->parsed()) {
    const std::vector<std::string> topic = help->remaining();
    if (topic.size() > 1) {
      SayUsageError("zor help", "give one COMMAND");
      return kUsageError;
    }
    return ShowHelp(zor, subcommands, topic.empty() ? "" : topic[0]);
  }
  for (Subcommand& subcommand : subcommands) {
    if (!subcommand.app->parsed()) continue;
    const std::string who = "zor " + subcommand.app->get_name();
    return CheckStandardOutput(who, StartAndRun(*subcommand.command, who));
  }
  return SayWhatIsMissing(zor, zor.remaining());
}

}  // namespace zortool

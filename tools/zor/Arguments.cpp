/*
 * Splits command words into positional arguments and named options, then hands the options out as
 * text or as range-checked numbers. The constructor does all the sorting and throws UsageError for
 * unknown options or a missing value; the accessors only read the resulting map and parse on
 * request.
 */
#include "Command.h"

#include <charconv>
#include <cmath>

namespace zortool {

Arguments::Arguments(const std::vector<std::string>& words,
                     const std::set<std::string>& valueOptions,
                     const std::set<std::string>& switches) {
  for (size_t i = 0; i < words.size(); ++i) {
    const std::string& word = words[i];
    // Words shorter than three characters, such as "-" and "--", stay positional.
    if (word.size() < 3 || word.compare(0, 2, "--") != 0) {
      positional_.push_back(word);
      continue;
    }
    std::string name = word.substr(2);
    if (switches.count(name) != 0) {
      // A switch is stored with empty text, so its presence in the map is what counts.
      values_[name] = "";
    } else if (valueOptions.count(name) != 0) {
      if (i + 1 == words.size()) throw UsageError{"option --" + name + " needs a value"};
      // The next word is taken whatever it looks like, so "--name -5" works. A repeated option
      // keeps its last value.
      values_[name] = words[++i];
    } else {
      throw UsageError{"unknown option --" + name};
    }
  }
}

std::optional<std::string> Arguments::Value(const std::string& name) const {
  auto found = values_.find(name);
  if (found == values_.end()) return std::nullopt;
  return found->second;
}

int64_t Arguments::Integer(const std::string& name, int64_t fallback, int64_t min,
                           int64_t max) const {
  auto text = Value(name);
  // The fallback is returned without a range check; the limits, both inclusive, apply to given
  // text only.
  if (!text) return fallback;
  auto value = ParseInteger(*text);
  if (!value || *value < min || *value > max) {
    throw UsageError{"--" + name + " must be a whole number from " + std::to_string(min) +
                     " to " + std::to_string(max) + ", not '" + *text + "'"};
  }
  return *value;
}

double Arguments::Number(const std::string& name, double fallback, double min,
                         double max) const {
  auto text = Value(name);
  if (!text) return fallback;
  auto value = ParseNumber(*text);
  if (!value || *value < min || *value > max) {
    throw UsageError{"--" + name + " must be a number from " + std::to_string(min) + " to " +
                     std::to_string(max) + ", not '" + *text + "'"};
  }
  return *value;
}

std::optional<int64_t> ParseInteger(const std::string& text) {
  int64_t value = 0;
  const char* end = text.data() + text.size();
  auto [stop, ec] = std::from_chars(text.data(), end, value);
  // Requiring stop == end refuses trailing text such as "12x"; from_chars itself refuses leading
  // spaces and "+".
  if (text.empty() || ec != std::errc() || stop != end) return std::nullopt;
  return value;
}

std::optional<double> ParseNumber(const std::string& text) {
  double value = 0;
  const char* end = text.data() + text.size();
  auto [stop, ec] = std::from_chars(text.data(), end, value);
  // from_chars accepts "inf" and "nan". NaN must be refused here, since it would pass both range
  // comparisons in Number.
  if (text.empty() || ec != std::errc() || stop != end || !std::isfinite(value)) {
    return std::nullopt;
  }
  return value;
}

}  // namespace zortool

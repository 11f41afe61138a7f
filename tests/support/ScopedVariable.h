// An environment variable set (or unset) for the lifetime of a scope, then
// put back as it was.
#pragma once

#include <cstdlib>
#include <optional>
#include <string>

namespace zortest {

class ScopedVariable {
 public:
  // Sets `name` to `value`, or unsets it when `value` is nullopt.
  ScopedVariable(const char* name, const std::optional<std::string>& value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    Set(name_, value);
  }
  ~ScopedVariable() { Set(name_, old_); }
  ScopedVariable(const ScopedVariable&) = delete;
  ScopedVariable& operator=(const ScopedVariable&) = delete;

 private:
  static void Set(const char* name, const std::optional<std::string>& value) {
    if (value) {
      setenv(name, value->c_str(), 1);
    } else {
      unsetenv(name);
    }
  }

  const char* name_;
  std::optional<std::string> old_;
};

}  // namespace zortest

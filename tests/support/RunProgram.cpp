#include "support/RunProgram.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <cstring>

extern char** environ;

namespace zortest {
namespace {

// Moves data between the child's three pipes until both outputs close.
void Pump(int in, int out, int err, const std::string& input, ProgramResult& result) {
  size_t written = 0;
  if (input.empty()) {
    close(in);
    in = -1;
  }
  char buffer[65536];
  while (out >= 0 || err >= 0) {
    pollfd fds[3] = {{out, POLLIN, 0}, {err, POLLIN, 0}, {in, POLLOUT, 0}};
    if (poll(fds, 3, -1) < 0) continue;
    for (int k = 0; k < 2; ++k) {
      int& fd = k == 0 ? out : err;
      if (fd < 0 || fds[k].revents == 0) continue;
      ssize_t n = read(fd, buffer, sizeof buffer);
      if (n > 0) {
        (k == 0 ? result.out : result.err).append(buffer, static_cast<size_t>(n));
      } else {
        close(fd);
        fd = -1;
      }
    }
    // A child that exits without reading all of its input closes the pipe:
    // the write then fails with EPIPE (SIGPIPE is ignored here) and the rest
    // of the input is dropped.
    if (in >= 0 && fds[2].revents != 0) {
      ssize_t n = write(in, input.data() + written, input.size() - written);
      if (n > 0) written += static_cast<size_t>(n);
      if (n <= 0 || written == input.size()) {
        close(in);
        in = -1;
      }
    }
  }
  if (in >= 0) close(in);
}

// The current environment with `additions` ("NAME=value") replacing the
// entries of the same names. Built before the fork: the child may only make
// async-signal-safe calls, and allocating is none.
std::vector<char*> Environment(const std::vector<std::string>& additions) {
  auto named = [](const char* entry, const std::string& addition) {
    const size_t name = addition.find('=');
    return name != std::string::npos && std::strncmp(entry, addition.c_str(), name + 1) == 0;
  };
  std::vector<char*> environment;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    bool replaced = false;
    for (const std::string& addition : additions) replaced = replaced || named(*entry, addition);
    if (!replaced) environment.push_back(*entry);
  }
  for (const std::string& addition : additions) environment.push_back(const_cast<char*>(addition.c_str()));
  environment.push_back(nullptr);
  return environment;
}

void ClosePipes(int (&pipes)[3][2]) {
  for (auto& ends : pipes) {
    for (int fd : ends) {
      if (fd >= 0) close(fd);
    }
  }
}

}  // namespace

ProgramResult RunProgram(const std::string& program, const std::vector<std::string>& arguments,
                         const std::string& input, const std::vector<std::string>& environment) {
  ProgramResult result;
  std::vector<char*> argv{const_cast<char*>(program.c_str())};
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  std::vector<char*> envp = Environment(environment);

  // O_CLOEXEC: a child started meanwhile from another thread must not hold
  // these pipes open. The child's own copies on 0, 1 and 2 lose the flag.
  int pipes[3][2] = {{-1, -1}, {-1, -1}, {-1, -1}};
  auto& [inPipe, outPipe, errPipe] = pipes;
  for (auto& ends : pipes) {
    if (pipe2(ends, O_CLOEXEC) != 0) {
      ClosePipes(pipes);
      return result;
    }
  }
  // Writing the input of a child that has exited must not kill the test.
  std::signal(SIGPIPE, SIG_IGN);
  pid_t child = fork();
  if (child < 0) {
    ClosePipes(pipes);
    return result;
  }
  if (child == 0) {
    dup2(inPipe[0], 0);
    dup2(outPipe[1], 1);
    dup2(errPipe[1], 2);
    std::signal(SIGPIPE, SIG_DFL);  // the program gets the ordinary disposition
    execvpe(program.c_str(), argv.data(), envp.data());
    _exit(127);
  }
  close(inPipe[0]);
  close(outPipe[1]);
  close(errPipe[1]);
  Pump(inPipe[1], outPipe[0], errPipe[0], input, result);
  int status = 0;
  waitpid(child, &status, 0);
  if (WIFEXITED(status)) result.status = WEXITSTATUS(status);
  return result;
}

bool OnPath(const std::string& name) {
  const char* path = std::getenv("PATH");
  if (path == nullptr) return false;
  std::string folders = path;
  for (size_t start = 0; start <= folders.size();) {
    size_t end = folders.find(':', start);
    if (end == std::string::npos) end = folders.size();
    std::string candidate = folders.substr(start, end - start) + "/" + name;
    if (access(candidate.c_str(), X_OK) == 0) return true;
    start = end + 1;
  }
  return false;
}

}  // namespace zortest

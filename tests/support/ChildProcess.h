#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

extern char** environ;

namespace velvo_test {

// A program run as a child process with its standard output and error
// captured through pipes and its standard input read from the file
// `input` (/dev/null unless given). `environment`
// entries are set over (an empty value: removed from) the test's own
// environment. The destructor kills a child that is still running and
// reaps it, so no test leaves a process behind.
class ChildProcess {
 public:
  ChildProcess(const std::string& program, const std::vector<std::string>& arguments,
               const std::map<std::string, std::string>& environment = {},
               const std::string& input = "/dev/null") {
    int out[2], err[2];
    // Close-on-exec, so later children do not inherit these ends; the
    // child's copies on 1 and 2 are made without the flag.
    if (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0) std::abort();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, input.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err[1], 2);

    std::vector<std::string> texts;
    for (char** entry = environ; *entry != nullptr; ++entry) {
      const std::string text = *entry;
      const std::string name = text.substr(0, text.find('='));
      if (environment.count(name) == 0) texts.push_back(text);
    }
    for (const auto& [name, value] : environment) {
      if (!value.empty()) texts.push_back(name + "=" + value);
    }
    std::vector<std::string> argv{program};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    std::vector<char*> argp, envp;
    for (auto& a : argv) argp.push_back(a.data());
    argp.push_back(nullptr);
    for (auto& e : texts) envp.push_back(e.data());
    envp.push_back(nullptr);

    if (posix_spawn(&child, program.c_str(), &actions, nullptr, argp.data(), envp.data()) != 0) {
      std::abort();
    }
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    ::close(err[1]);
    outFd = out[0];
    errFd = err[0];
  }
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  ~ChildProcess() {
    if (!reaped) {
      ::kill(child, SIGKILL);
      int status = 0;
      ::waitpid(child, &status, 0);
    }
    ::close(outFd);
    ::close(errFd);
  }

  // Reads output until standard output holds `text` or `limit` passes;
  // true when it appeared.
  bool waitForOutput(const std::string& text, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (out.find(text) == std::string::npos) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0 || !readSome(static_cast<int>(left.count()))) {
        return out.find(text) != std::string::npos;
      }
    }
    return true;
  }

  // Sends `signal` to the child.
  void signal(int number) { ::kill(child, number); }

  // Reads everything until the child closes its output, then reaps it and
  // returns its exit code (128 + the signal when a signal ended it). A child
  // still running after `limit` is killed; the result is then -1.
  int finish(std::chrono::milliseconds limit = std::chrono::milliseconds(120000)) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    bool timedOut = false;
    while (true) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) {
        timedOut = true;
        ::kill(child, SIGKILL);
        break;
      }
      if (!readSome(static_cast<int>(left.count())) && outOpen == false && errOpen == false) break;
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    reaped = true;
    while (readSome(0)) {
    }
    if (timedOut) return -1;
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return -1;
  }

  const std::string& output() const { return out; }
  const std::string& errors() const { return err; }

 private:
  // One poll of both pipes for at most `milliseconds`; false when there is
  // nothing left to read or nothing arrived in time.
  bool readSome(int milliseconds) {
    if (!outOpen && !errOpen) return false;
    pollfd fds[2] = {{outOpen ? outFd : -1, POLLIN, 0}, {errOpen ? errFd : -1, POLLIN, 0}};
    if (::poll(fds, 2, milliseconds) <= 0) return false;
    bool any = false;
    char buffer[4096];
    for (int i = 0; i < 2; ++i) {
      if ((fds[i].revents & (POLLIN | POLLHUP | POLLERR)) == 0) continue;
      const ssize_t count = ::read(fds[i].fd, buffer, sizeof buffer);
      if (count > 0) {
        (i == 0 ? out : err).append(buffer, static_cast<std::size_t>(count));
        any = true;
      } else {
        (i == 0 ? outOpen : errOpen) = false;
        any = true;
      }
    }
    return any;
  }

  pid_t child = -1;
  int outFd = -1;
  int errFd = -1;
  bool outOpen = true;
  bool errOpen = true;
  bool reaped = false;
  std::string out;
  std::string err;
};

}  // namespace velvo_test

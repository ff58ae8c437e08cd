// Starts a program for a benchmark or a test with nothing on its standard input and
// error, its output to `stdoutFd` (or nowhere when negative), and its own settings
// folder, so that it never reads or writes the user's.
// Threading: any thread. Failures: the child exits with 127 when the program cannot run.
#pragma once

#include <fcntl.h>
#include <sys/types.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace songvane::testing {

inline pid_t SpawnQuietly(const std::vector<std::string>& args, int stdoutFd,
                          const std::string& configHome) {
  pid_t pid = ::fork();
  if (pid == 0) {
    int null = ::open("/dev/null", O_RDWR);
    ::dup2(null, 0);
    ::dup2(stdoutFd >= 0 ? stdoutFd : null, 1);
    ::dup2(null, 2);
    ::setenv("XDG_CONFIG_HOME", configHome.c_str(), 1);
    std::vector<char*> argv;
    for (const auto& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    ::execvp(argv[0], argv.data());
    ::_exit(127);
  }
  return pid;
}

}  // namespace songvane::testing

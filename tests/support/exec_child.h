// The last step of the test runners' forked children: the program with exactly
// the arguments and the environment the test gives it, nothing of the runner's.
#pragma once

#include <unistd.h>

#include <string>
#include <vector>

namespace test_support {

[[noreturn]] inline void ExecProgram(const std::vector<std::string>& argv, const std::vector<std::string>& env) {
  std::vector<char*> args, envp;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  for (const std::string& e : env) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);
  execve(args[0], args.data(), envp.data());
  _exit(127);
}

}  // namespace test_support

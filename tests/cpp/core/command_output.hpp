// What a shell command printed on its stdout, for tests that run a program of their own.
#pragma once

#include <cstdio>
#include <string>

namespace vornik::testing_support {

/// Runs `command` with the shell and returns all it wrote to stdout; empty when it cannot be run.
inline std::string command_output(const std::string& command) {
  std::FILE* child = ::popen(command.c_str(), "r");
  if (child == nullptr) return {};
  std::string out;
  char buffer[4096];
  for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, child)) > 0;) out.append(buffer, got);
  ::pclose(child);
  return out;
}

}  // namespace vornik::testing_support

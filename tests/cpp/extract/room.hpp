// Extraction in a child process whose address space may grow only so far past what it maps: what
// a call gives (facts, the parse error, bad_alloc) where the process cannot get what it asks for,
// and whether it ended otherwise (a signal, an abort). The sanitizers map terabytes of shadow
// memory, so tests with such limits run without them.
#pragma once

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <new>
#include <string>
#include <string_view>

#include "extract/binding.hpp"
#include "extract/dispatch.hpp"

namespace vornik::extract::room_testing {

inline constexpr std::int64_t kMiB = 1 << 20;

// The bytes this process maps now: the first figure of /proc/self/statm, in pages.
inline std::int64_t mapped_bytes() {
  std::ifstream statm("/proc/self/statm");
  std::int64_t pages = 0;
  statm >> pages;
  return pages * sysconf(_SC_PAGESIZE);
}

enum class Outcome { Facts, ParseError, OutOfMemory, Aborted };

inline std::string_view name(Outcome outcome) {
  switch (outcome) {
    case Outcome::Facts: return "facts";
    case Outcome::ParseError: return "parse error";
    case Outcome::OutOfMemory: return "std::bad_alloc";
    case Outcome::Aborted: return "aborted";
  }
  return "";
}

// Extracts `text` in a child process whose address space may grow by `room` bytes past what it
// maps when forked. bad_alloc is what our own code meets (the module turns it into MemoryError).
inline Outcome extract_with_room(Language lang, std::string_view path, const std::string& text, std::int64_t room,
                                 const BindingRules& rules = {}) {
  const pid_t child = fork();
  if (child == 0) {
    const rlimit limit{static_cast<rlim_t>(mapped_bytes() + room), RLIM_INFINITY};
    if (setrlimit(RLIMIT_AS, &limit) != 0) std::_Exit(9);
    try {
      const Result<graph::FileFacts> facts = extract_file_with_bindings(lang, text, path, rules);
      if (facts) std::_Exit(0);
      std::_Exit(facts.error().kind() == VornikError::Kind::Parse ? 1 : 8);
    } catch (const std::bad_alloc&) {
      std::_Exit(2);
    }
  }
  int status = 0;
  if (child < 0 || waitpid(child, &status, 0) != child) return Outcome::Aborted;
  if (!WIFEXITED(status)) return Outcome::Aborted;
  switch (WEXITSTATUS(status)) {
    case 0: return Outcome::Facts;
    case 1: return Outcome::ParseError;
    case 2: return Outcome::OutOfMemory;
    default: return Outcome::Aborted;
  }
}

}  // namespace vornik::extract::room_testing

// Valgrind's memcheck sees into the module's heaps as into the C library's: an access past the
// size a block was asked for (in the rest of its slot or last page too), one after it was freed, a
// branch on bytes never written (in a block moved as well), each reported as of the block it
// concerns; and the module's own reading and writing of its words is never reported. The program
// tests/support/memcheck_probe.cpp does each, under memcheck.
#include <gtest/gtest.h>

#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

#include "core/command_output.hpp"
#include "core/memory_marks.hpp"

namespace {

// What memcheck wrote while the probe ran `mode`, and its exit status; empty without valgrind.
std::string memcheck(const std::string& mode) {
  const std::string command = "command -v valgrind >/dev/null && valgrind --tool=memcheck --log-fd=1 "
                              "--error-exitcode=99 " VORNIK_MEMCHECK_PROBE " " + mode + " 2>&1; echo exit $?";
  const std::string out = vornik::testing_support::command_output(command);
  return out.find("ERROR SUMMARY") == std::string::npos ? std::string() : out;
}

struct Misuse {
  const char* mode;
  std::vector<std::string> reports;  // each a heading and the line that places it, in order
  int errors;
};

void PrintTo(const Misuse& misuse, std::ostream* out) { *out << misuse.mode; }

class UnderMemcheck : public testing::TestWithParam<Misuse> {
 protected:
  void SetUp() override {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "valgrind does not run programs built with AddressSanitizer";
#elif !defined(VORNIK_MEMCHECK_REQUESTS)
    GTEST_SKIP() << "built without <valgrind/memcheck.h> (scripts/setup.sh installs valgrind)";
#endif
  }
};

TEST_P(UnderMemcheck, ReportsEachMisuseOfAModuleBlock) {
  const Misuse& misuse = GetParam();
  const std::string log = memcheck(misuse.mode);
  if (log.empty()) GTEST_SKIP() << "valgrind is not installed (scripts/setup.sh installs it)";
  std::size_t from = 0;
  for (const std::string& report : misuse.reports) {
    const std::size_t at = log.find(report, from);
    ASSERT_NE(at, std::string::npos) << report << "\n" << log;
    from = at + report.size();
  }
  EXPECT_NE(log.find("ERROR SUMMARY: " + std::to_string(misuse.errors) + " errors"), std::string::npos) << log;
  EXPECT_NE(log.find(misuse.errors == 0 ? "exit 0" : "exit 99"), std::string::npos) << log;
}

const Misuse kMisuses[] = {
    {"small",
     {"Invalid write of size 1", "0 bytes after a block of size 40 alloc'd", "Invalid write of size 1",
      "0 bytes after a block of size 33 alloc'd", "Invalid read of size 1", "16 bytes inside a block of size 40 free'd",
      "Conditional jump or move depends on uninitialised value"},
     4},
    {"reserve",
     {"Invalid read of size 1", "0 bytes after a block of size 32 alloc'd", "Invalid write of size 1",
      "Invalid read of size 1", "0 bytes inside a block of size 32 free'd", "Invalid write of size 1",
      "block of size 20 alloc'd"},
     4},
    {"large",
     {"Invalid read of size 1", "1 bytes before a block of size 65,536 alloc'd", "Invalid write of size 1",
      "0 bytes after a block of size 65,536 alloc'd", "Invalid write of size 1", "Invalid read of size 1",
      "100 bytes inside a block of size 65,536 free'd", "Conditional jump or move depends on uninitialised value",
      "Conditional jump or move depends on uninitialised value"},
     6},
    {"wrapped", {"Invalid read of size 1", "15 bytes inside a block of size 56 alloc'd"}, 1},
    {"clean", {}, 0},
};

INSTANTIATE_TEST_SUITE_P(Blocks, UnderMemcheck, testing::ValuesIn(kMisuses),
                         [](const auto& info) { return std::string(info.param.mode); });

}  // namespace

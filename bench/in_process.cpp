// The bare parse and the C++ extraction of one file, as a shared library that a benchmark script
// loads with ctypes (bench/extract_overhead.py, bench/road.py): it times them in its own process,
// file by file between its calls into the module, so that a change of load on the machine falls
// on both sides of a ratio alike.
//
// Each call returns the CPU time of the calling thread that the work took, in nanoseconds, the
// tree or the facts freed inside it; -1 when the path names no served language.
#include <cstddef>
#include <ctime>
#include <optional>
#include <string_view>

#include "bare_parse.hpp"
#include "core/lang.hpp"
#include "extract/dispatch.hpp"

namespace {

using namespace vornik;

long long thread_cpu_ns() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<long long>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

}  // namespace

extern "C" {

// The bare parse; `*parsed` is set to 1 when it gave a tree within its budgets, else 0.
__attribute__((visibility("default"))) long long vornik_bench_parse(const char* path, const char* text,
                                                                     std::size_t size, int* parsed) {
  const std::optional<Language> lang = Language::from_path(path);
  if (!lang) return -1;
  const long long start = thread_cpu_ns();
  *parsed = bench::bare_parse(*lang, std::string_view(text, size), path) ? 1 : 0;
  bench::settle_freed_blocks();
  return thread_cpu_ns() - start;
}

// The extraction with the built-in query-binding rules, as vornik.extract_with_bindings does it.
__attribute__((visibility("default"))) long long vornik_bench_extract(const char* path, const char* text,
                                                                       std::size_t size) {
  static const extract::BindingRules kRules = extract::BindingRules::with_defaults();
  const std::optional<Language> lang = Language::from_path(path);
  if (!lang) return -1;
  const long long start = thread_cpu_ns();
  (void)extract::extract_file_with_bindings(*lang, std::string_view(text, size), path, kRules);
  bench::settle_freed_blocks();
  return thread_cpu_ns() - start;
}

// What the calls above do after their work, for a caller to end its own the same way.
__attribute__((visibility("default"))) void vornik_bench_settle() { bench::settle_freed_blocks(); }

}  // extern "C"

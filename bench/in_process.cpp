// The bare parse and the C++ extraction of one file, as a shared library that a benchmark script
// loads with ctypes (bench/extract_overhead.py, bench/road.py): it times them in its own process,
// file by file between its calls into the module, so that a change of load on the machine falls
// on both sides of a ratio alike.
//
// Each call returns the CPU time of the calling thread that the work took, in nanoseconds, the
// tree or the facts freed inside it; -1 when the path names no served language.
#include <cstddef>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <string_view>

#include "core/lang.hpp"
#include "extract/dispatch.hpp"
#include "extract/ecmascript/ecmascript.hpp"
#include "extract/frame/walk.hpp"
#include "extract/grammars.hpp"
#include "extract/ts.hpp"

namespace {

using namespace vornik;

long long thread_cpu_ns() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<long long>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

// glibc defers part of the work of freeing small blocks to the next large allocation: one here
// charges the frees of a side to that side, not to whichever runs next (as bench_extract does).
void settle_freed_blocks() {
  void* block = std::malloc(4096);
  asm volatile("" : : "r"(block) : "memory");
  std::free(block);
}

// The grammar the front end parses the file with: the language's own, except tsx for TypeScript
// and JavaScript files that may hold JSX.
const TSLanguage* grammar_of(Language lang, std::string_view path) {
  if ((lang == Language::TypeScript || lang == Language::JavaScript) && extract::ecmascript::is_tsx_path(path)) {
    return tree_sitter_tsx();
  }
  switch (lang) {
#define VORNIK_LANGUAGE(value, tag, grammar, ...) \
  case Language::value:                           \
    return tree_sitter_##grammar();
#include "core/languages.def"
#undef VORNIK_LANGUAGE
  }
  return nullptr;
}

// The parse the front end starts from. A Svelte file's scripts are parsed again as TypeScript by
// its front end, so their parse belongs to the bare parse too (as in bench_extract).
bool bare_parse(Language lang, std::string_view source, std::string_view path) {
  std::optional<ts::ParsedTree> parsed = ts::parse_text(grammar_of(lang, path), source);
  if (!parsed || lang != Language::Svelte) return parsed.has_value();
  extract::walk_preorder(parsed->root(), [&](const extract::WalkNode& at) {
    const bool raw_script = std::string_view(ts_node_type(at.node)) == "raw_text" && !ts_node_is_null(at.parent) &&
                            std::string_view(ts_node_type(at.parent)) == "script_element";
    if (raw_script) {
      const std::string_view text =
          source.substr(ts_node_start_byte(at.node), ts_node_end_byte(at.node) - ts_node_start_byte(at.node));
      (void)ts::parse_text(tree_sitter_typescript(), text);
    }
    return true;
  });
  return true;
}

}  // namespace

extern "C" {

// The bare parse; `*parsed` is set to 1 when it gave a tree within its budgets, else 0.
__attribute__((visibility("default"))) long long vornik_bench_parse(const char* path, const char* text,
                                                                     std::size_t size, int* parsed) {
  const std::optional<Language> lang = Language::from_path(path);
  if (!lang) return -1;
  const long long start = thread_cpu_ns();
  *parsed = bare_parse(*lang, std::string_view(text, size), path) ? 1 : 0;
  settle_freed_blocks();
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
  settle_freed_blocks();
  return thread_cpu_ns() - start;
}

// What the calls above do after their work, for a caller to end its own the same way.
__attribute__((visibility("default"))) void vornik_bench_settle() { settle_freed_blocks(); }

}  // extern "C"

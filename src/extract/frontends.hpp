// The language front ends the driver chooses from. Each parses one whole file and returns
// its facts unvalidated; the driver keeps the first symbol of each identifier and validates.
#pragma once

#include <tree_sitter/api.h>

#include <string_view>

#include "core/error.hpp"
#include "extract/binding.hpp"
#include "graph/types.hpp"
#include "core/lang.hpp"

namespace vornik::extract {

using graph::FileFacts;

// Rust: the rules bind SQL handed to query macros and functions.
struct RustExtractor {
  [[nodiscard]] static Result<FileFacts> extract_impl(std::string_view source, std::string_view path,
                                                      const BindingRules& rules);
};

// Python: the rules bind SQL in string literals.
[[nodiscard]] Result<FileFacts> extract_python(std::string_view source, std::string_view path,
                                               const BindingRules& rules);

// TypeScript and JavaScript (lang typescript or javascript) and Svelte scripts (lang svelte, no rules).
// The grammar is tsx for paths ending ".tsx"/".jsx", typescript otherwise.
[[nodiscard]] Result<FileFacts> extract_ecmascript(std::string_view source, std::string_view path, Language lang,
                                                   const BindingRules* rules);

struct SvelteExtractor {
  [[nodiscard]] static Result<FileFacts> extract_facts(std::string_view source, std::string_view path);
};

struct SqlExtractor {
  [[nodiscard]] static Result<FileFacts> extract_facts(std::string_view source, std::string_view path);
};

struct CExtractor {
  [[nodiscard]] static Result<FileFacts> extract_facts(std::string_view source, std::string_view path);
};

struct CppExtractor {
  [[nodiscard]] static Result<FileFacts> extract_facts(std::string_view source, std::string_view path);
};

struct GoExtractor {
  [[nodiscard]] static Result<FileFacts> extract_facts(std::string_view source, std::string_view path);
};

struct JavaExtractor {
  [[nodiscard]] static Result<FileFacts> extract_facts(std::string_view source, std::string_view path);
};

struct CSharpExtractor {
  [[nodiscard]] static Result<FileFacts> extract_facts(std::string_view source, std::string_view path);
};

struct KotlinExtractor {
  [[nodiscard]] static Result<FileFacts> extract_facts(std::string_view source, std::string_view path);
};

struct ScalaExtractor {
  [[nodiscard]] static Result<FileFacts> extract_facts(std::string_view source, std::string_view path);
};

struct RubyExtractor {
  [[nodiscard]] static Result<FileFacts> extract_facts(std::string_view source, std::string_view path);
};

struct PhpExtractor {
  [[nodiscard]] static Result<FileFacts> extract_facts(std::string_view source, std::string_view path);
};

struct SwiftExtractor {
  [[nodiscard]] static Result<FileFacts> extract_facts(std::string_view source, std::string_view path);
};

// Lua and Luau (lang lua or luau), parsed with the grammar the driver obtained for the language
// (tree_sitter_lua or tree_sitter_luau), which the front end takes over and releases.
[[nodiscard]] Result<FileFacts> extract_lua_family(std::string_view source, std::string_view path, Language lang,
                                                   const TSLanguage* grammar);

struct SolidityExtractor {
  [[nodiscard]] static Result<FileFacts> extract_facts(std::string_view source, std::string_view path);
};

struct ShellExtractor {
  [[nodiscard]] static Result<FileFacts> extract_facts(std::string_view source, std::string_view path);
};

struct HclExtractor {
  [[nodiscard]] static Result<FileFacts> extract_facts(std::string_view source, std::string_view path);
};

struct PascalExtractor {
  [[nodiscard]] static Result<FileFacts> extract_facts(std::string_view source, std::string_view path);
};

}  // namespace vornik::extract

// The passes of the C front end: the top-level symbols and JNI exports (symbols.cpp), and
// one walk over the whole tree for calls, type references, reads, writes, scopes and local
// bindings (walk.cpp). The driver (c.cpp) runs them in their fixed order.
#pragma once

#include <tree_sitter/api.h>

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "extract/c/family.hpp"
#include "extract/support.hpp"
#include "graph/types.hpp"

namespace vornik::extract::c {

/// The call query; the walk finds the same callees, the text is compiled as their definition.
inline constexpr std::string_view kCallQuery = "\n(call_expression\n  function: (identifier) @callee\n)\n";

/// ".c" or ".h" cut from the end, "src/" from the start, the rest split on '/'.
std::vector<std::string> c_namespaces(std::string_view path);

/// The symbols of the root's direct children: functions, prototypes, variables, named
/// aggregates with a body, type aliases and macros. Nothing below them is visited.
void collect_symbols(TSNode root, const Syntax& syntax, const ExtractContext& ctx,
                     std::span<const std::string> namespaces, std::vector<graph::Symbol>& symbols);

/// One Jni export per Function symbol whose name begins with "Java_".
std::vector<graph::FfiExport> jni_exports(std::span<const graph::Symbol> symbols);

/// What the walk gives: the references in pass order (calls, type references, reads,
/// writes) without scopes, the scope list, and the local and parameter bindings.
struct WalkResult {
  std::vector<graph::Reference> references;
  std::vector<graph::Scope> scopes;
  std::vector<graph::Binding> bindings;
};

/// Every pass after the symbols, in one pre-order walk of the tree.
WalkResult walk_file(TSNode root, const Syntax& syntax, std::string_view source, std::string_view path);

}  // namespace vornik::extract::c

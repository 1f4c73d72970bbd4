// The passes of the C front end: the namespaces, the top-level symbols and JNI exports
// (declarations.cpp), and one walk over the whole tree for calls, type references, reads,
// writes, scopes and local bindings (walk.cpp). c.cpp runs them in their fixed order.
#pragma once

#include <tree_sitter/api.h>

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.hpp"
#include "extract/c/family.hpp"
#include "extract/frame/front_end.hpp"
#include "extract/support.hpp"
#include "graph/types.hpp"

namespace vornik::extract::c {

/// Node kinds and field ids of tree_sitter_c(), looked up once per process.
const Syntax& syntax();

/// The call query; the walk finds the same callees, the text is compiled as their definition.
inline constexpr std::string_view kCallQuery = "\n(call_expression\n  function: (identifier) @callee\n)\n";

/// ".c" or ".h" cut from the end, "src/" from the start, the rest split on '/'.
std::vector<std::string> namespaces(std::string_view path);

/// The symbols of the root's direct children: functions, prototypes, variables, named
/// aggregates with a body, type aliases and macros. Nothing below them is visited.
void collect_declarations(const frame::Input<Syntax>& in, std::span<const std::string> namespaces,
                          std::vector<graph::Symbol>& symbols);

/// One Jni export per Function symbol whose name begins with "Java_".
std::vector<graph::FfiExport> jni_exports(std::span<const graph::Symbol> symbols);

/// Every pass after the symbols, in one pre-order walk of the tree.
[[nodiscard]] Result<frame::WalkResult> walk_file(const frame::Input<Syntax>& in);

}  // namespace vornik::extract::c

// The passes of the C++ front end: the namespaces and the symbols of namespaces, templates,
// aggregates and their members (declarations.cpp), and one walk over the whole tree for calls,
// inheritance, reads, writes, type references, scopes and bindings (walk.cpp). cpp.cpp runs
// them in their fixed order.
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

namespace vornik::extract::cpp {

using c::DeclaratorName;
using c::Dialect;
using c::field_child;
using c::Kind;
using c::Syntax;
using c::type_leaf_name;

/// Node kinds and field ids of tree_sitter_cpp(), looked up once per process.
const Syntax& syntax();

// The query texts the walk stands in for; they are compiled as the definition of what it finds.
inline constexpr std::string_view kCallQuery =
    "\n[\n  (call_expression function: (identifier) @callee)\n"
    "  (call_expression function: (field_expression field: (field_identifier) @callee))\n"
    "  (call_expression function: (qualified_identifier name: (identifier) @callee))\n]\n";
inline constexpr std::string_view kSelfQuery =
    "\n(call_expression\n  function: (field_expression\n    argument: (this)\n    field: (field_identifier) @callee))\n";
inline constexpr std::string_view kReceiverQuery =
    "\n(call_expression\n  function: (field_expression\n    argument: (identifier) @receiver\n"
    "    field: (field_identifier) @callee))\n";

/// ".cc", ".cpp", ".cxx", ".hh", ".hpp" or ".hxx" cut from the end, "src/" from the start,
/// the rest split on '/'.
std::vector<std::string> namespaces(std::string_view path);

/// How many namespace and aggregate names a file's own nesting may add to a symbol's path;
/// deeper contents give no symbols, so a hostile nesting cannot make the symbol list quadratic.
inline constexpr std::size_t kMaxNestedNames = 64;

/// The symbols under the root: namespaces are entered, templates unwrapped, aggregates give
/// their members; everything else (linkage blocks, conditionals, statements) is not entered.
void collect_declarations(const frame::Input<Syntax>& in, std::span<const std::string> namespaces,
                          std::vector<graph::Symbol>& symbols);

/// Every pass after the symbols, in one pre-order walk of the tree: calls with their receiver
/// marks, inheritance, reads, writes, type references (after the writes), scopes and bindings.
[[nodiscard]] Result<frame::WalkResult> walk_file(const frame::Input<Syntax>& in);

}  // namespace vornik::extract::cpp

// The passes of the Ruby front end, shared between its files: namespaces and declarations
// (declarations.cpp), and the one walk that feeds the call, inheritance, read, write, scope
// and binding passes (walk.cpp). ruby.cpp runs them in their fixed order.
#pragma once

#include <tree_sitter/api.h>

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.hpp"
#include "extract/frame/budgets.hpp"
#include "extract/frame/facts.hpp"
#include "extract/frame/front_end.hpp"
#include "extract/frame/kinds.hpp"
#include "extract/frame/namespaces.hpp"
#include "extract/frame/queries.hpp"
#include "extract/frame/source_text.hpp"
#include "extract/frame/walk.hpp"
#include "extract/support.hpp"
#include "graph/types.hpp"

namespace vornik::extract::ruby {

/// The node kinds the Ruby passes look at; every other kind is Other.
enum class Kind : std::uint8_t {
  Other,
  Class, Module, SingletonClass, Method, SingletonMethod, Block, DoBlock, BodyStatement,
  Assignment, Call, Identifier, Constant, Self,
  MethodParameters, BlockParameters, SplatParameter, BlockParameter, KeywordParameter, OptionalParameter,
  HashSplatParameter,
};

/// Node kinds and field ids of tree_sitter_ruby(), looked up once per process.
struct Syntax {
  explicit Syntax(const TSLanguage* language);

  Kind kind(TSNode node) const noexcept { return kinds.kind(node); }

  frame::KindTable<Kind> kinds;
  TSFieldId body, left, method, name, parameters, receiver, superclass;
};

const Syntax& syntax();

using Input = frame::Input<Syntax>;

/// Calls without a receiver, and calls with one, which becomes the qualifier.
inline constexpr std::string_view kCallQuery =
    "\n[\n  (call !receiver method: (identifier) @callee)\n  (call receiver: (_) @qualifier method: (identifier) "
    "@callee)\n]\n";
/// Calls on `self`.
inline constexpr std::string_view kSelfQuery = "\n(call receiver: (self) method: (identifier) @callee)\n";
static_assert(kCallQuery.size() == 116 && kSelfQuery.size() == 54);

// --- declarations ------------------------------------------------------------------------------

/// The path's namespaces: ".rb" cut, then one of "lib/", "app/", "src/" at the start.
std::vector<std::string> namespaces(const Input& in);

/// Classes, modules, methods and constants declared at the top level and in class and module
/// bodies, in document order. frame::too_many_descriptors when the identifiers would grow past
/// the per-file limit.
[[nodiscard]] Result<void> collect_declarations(const Input& in, std::span<const std::string> namespaces,
                                                std::vector<graph::Symbol>& symbols);

// --- references, scopes and bindings --------------------------------------------------------------

using WalkResult = frame::WalkResult;

/// Calls with their receivers (what the call and self queries match), inheritance, reads,
/// writes, scopes and local bindings, in one walk. frame::too_much_qualifier_text when the
/// receivers' texts would grow past the per-file limit.
[[nodiscard]] Result<WalkResult> walk_file(const Input& in, std::string_view module_id_text);

}  // namespace vornik::extract::ruby

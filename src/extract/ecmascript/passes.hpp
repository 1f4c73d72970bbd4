// The passes of the TypeScript/JavaScript front end. The declaration and CommonJS export
// passes look only at the root's children; everything else (references, scopes, bindings)
// is gathered in one pre-order walk over the whole tree, each pass into its own list, so
// the lists come out exactly as separate walks would make them.
#pragma once

#include <tree_sitter/api.h>

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "extract/binding.hpp"
#include "extract/ecmascript/syntax.hpp"
#include "extract/support.hpp"

namespace vornik::extract::ecmascript {

// --- declarations and CommonJS exports -----------------------------------------------------

/// The symbols of the root's declarations and exported declarations, with class methods and
/// interface or object-type members after their owner.
void collect_declarations(TSNode root, const Syntax& syntax, const ExtractContext& ctx,
                          std::span<const std::string> namespaces, std::vector<Symbol>& symbols);

/// Turns symbols assigned to exports / module.exports at the top level Public, and adds a
/// Public symbol for an export that names none.
void collect_commonjs_exports(TSNode root, const Syntax& syntax, const ExtractContext& ctx,
                              std::span<const std::string> namespaces, std::vector<Symbol>& symbols);

// --- the walk ------------------------------------------------------------------------------

struct WalkInput {
  const Syntax& syntax;
  std::string_view source;
  std::string_view path;
  Language lang;
  const BindingRules* rules;   // none: no query bindings (Svelte scripts)
  std::string_view module_id;  // the source module of every Import reference
};

/// What a scope pass hands a node's children.
enum class ScopeMode : std::uint8_t {
  Off,       // the scope pass does not visit them
  Inherit,   // they are visited with `scope` as parent
  Function,  // a function node: its body is visited with `scope`, everything else is not
};

/// One node on the walk's stack.
struct Frame {
  TSNode node;
  Kind kind;
  TSFieldId field;  // under which the node hangs in its parent; 0 for none
  ScopeMode mode;
  std::uint64_t scope;
};

/// A local or parameter binding whose scope is settled once the scope list is complete.
struct PendingBinding {
  std::string name;
  std::uint64_t intro;
  BindingKind kind;
  std::optional<std::string> type_name;
};

/// The reference passes, each in its own list, in the order the facts list them.
struct ReferenceLists {
  std::vector<Reference> calls, inheritance, imports, commonjs_imports, type_refs, reads, property_reads, writes,
      query_bindings;
  /// All lists joined in pass order.
  std::vector<Reference> joined() &&;
};

class ReferenceCollector {
 public:
  ReferenceCollector(const WalkInput& in, TSNode root) : in_(in), scratch_(root) {}
  /// The references one node adds; `parent` and `grandparent` are null above the root.
  void visit(const Frame& at, const Frame* parent, const Frame* grandparent);
  ReferenceLists lists;

 private:
  void call_at_callee(TSNode callee, TSNode member);
  void inheritance_of_interface(TSNode node);
  void inheritance_of_class(TSNode node);
  void es_import(TSNode statement);
  void commonjs_import(TSNode call, const Frame* parent);
  void type_references(const Frame& at);
  void identifier_read(const Frame& at, const Frame& parent);
  void property_read(const Frame& at, const Frame* parent);
  void write(TSNode assignment);
  void query_bindings(TSNode call);

  const WalkInput& in_;
  ts::Cursor scratch_;  // for one level of children at a time
};

class ScopeCollector {
 public:
  ScopeCollector(const WalkInput& in, TSNode root, std::uint64_t source_len);
  /// Sets `at.mode` and `at.scope` for the node's children, appending its scope if it makes one.
  void visit_scope(Frame& at, const Frame& parent);
  /// The parameter and variable bindings one node introduces.
  void visit_bindings(const Frame& at);

  std::vector<Scope> scopes;
  std::vector<PendingBinding> bindings;

 private:
  const WalkInput& in_;
  ts::Cursor scratch_;
};

struct WalkResult {
  std::vector<Reference> references;
  std::vector<Scope> scopes;
  std::vector<PendingBinding> bindings;
};

/// Runs every reference, scope and binding pass over the tree in one pre-order walk.
WalkResult walk_file(TSNode root, const WalkInput& in);

// --- small shared pieces ---------------------------------------------------------------------

/// Calls `fn(child, field_id)` for each direct child of `node`, moving `cursor`, which the
/// caller keeps between calls to save allocating one per node. `fn` must not use `cursor`.
template <class Fn>
void each_child(ts::Cursor& cursor, TSNode node, Fn&& fn) {
  cursor.reset(node);
  if (!cursor.to_first_child()) return;
  do {
    fn(cursor.node(), cursor.field_id());
  } while (cursor.to_next_sibling());
}

/// The first direct child of `kind`, or a null node.
inline TSNode first_child_of_kind(ts::Cursor& cursor, const Syntax& syntax, TSNode node, Kind kind) {
  cursor.reset(node);
  if (!cursor.to_first_child()) return TSNode{};
  do {
    TSNode child = cursor.node();
    if (syntax.kind(child) == kind) return child;
  } while (cursor.to_next_sibling());
  return TSNode{};
}

/// A module text cleaned for from_path: quotes trimmed, a script extension removed.
std::string cleaned_specifier(TSNode string_node, std::string_view source);

}  // namespace vornik::extract::ecmascript

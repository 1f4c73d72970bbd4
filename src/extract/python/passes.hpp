// The passes of the Python front end, shared between its files: symbols and entry points
// (symbols.cpp), references (refs.cpp), scopes and bindings (scopes.cpp).
// The driver (python.cpp) runs them in their fixed order.
#pragma once

#include <tree_sitter/api.h>

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "error.hpp"
#include "extract/binding.hpp"
#include "extract/frame/kinds.hpp"
#include "extract/support.hpp"
#include "graph/types.hpp"

namespace vornik::extract::python {

/// The node kinds the passes look at; every other kind is Other.
enum class Kind : std::uint8_t {
  Other,
  Identifier, String, StringContent, Call, Attribute, Assignment, ExpressionStatement,
  ClassDefinition, FunctionDefinition, DecoratedDefinition, Decorator,
  Parameters, DefaultParameter, TypedDefaultParameter, TypedParameter, ListSplatPattern, DictionarySplatPattern,
  Type, UnionType, GenericType, MemberType, TypeParameter,
  DottedName, AliasedImport, ImportStatement, ImportFromStatement,
  Block, IfStatement, ElifClause, ElseClause, ForStatement, WhileStatement, WithStatement, TryStatement,
  ExceptClause, ExceptGroupClause, FinallyClause, ComparisonOperator, EqualEqual,
};

/// Node kinds by grammar symbol and the field ids of the Python grammar, looked up once per
/// file so the walks compare small integers instead of kind names.
class Syntax {
 public:
  explicit Syntax(const TSLanguage* language);

  Kind kind(TSNode node) const noexcept {
    const TSSymbol symbol = ts_node_symbol(node);
    return symbol < kinds_.size() ? kinds_[symbol] : Kind::Other;
  }
  const TSLanguage* language() const noexcept { return language_; }

  TSFieldId alias = 0, arguments = 0, attribute = 0, body = 0, condition = 0, function = 0, left = 0,
            module_name = 0, name = 0, object = 0, parameters = 0, return_type = 0, superclasses = 0, type = 0;

 private:
  const TSLanguage* language_;
  std::vector<Kind> kinds_;
};

/// The tables of tree_sitter_python(); the grammar is compiled in, so they are built once.
const Syntax& syntax();

/// Whether the passes need to look inside a "string" node: only the interpolations of a
/// format string (a prefix with f or F) hold code, or error nodes the parser put there.
bool string_may_hold_code(TSNode string, std::string_view source);

using frame::field_child;

/// The first direct child (named or anonymous) of `kind`, or none.
std::optional<TSNode> find_child_kind(const Syntax& grammar, TSNode node, Kind kind);

// --- symbols and entry points ------------------------------------------------------------

/// The module path of a file: "src/" dropped once at the start, split on '/', empty parts
/// dropped, ".pyi" or ".py" cut from the last part, which goes when it is "__init__".
std::vector<std::string> namespaces(std::string_view path);

/// Leading '_': none Public, one Internal; two or more are Private unless two or more trail.
graph::Visibility python_visibility(std::string_view name);

/// The symbols of the top-level definitions under `node`, entering only statement bodies
/// (blocks, conditionals, loops, with and try), never classes, functions or expressions.
void collect_symbols_in(TSNode node, const Syntax& grammar, const ExtractContext& ctx,
                        std::span<const std::string> namespaces, std::vector<graph::Symbol>& symbols);

/// One Method symbol per method of each class among the root's direct children.
void collect_class_members(TSNode root, const Syntax& grammar, const ExtractContext& ctx,
                           std::span<const std::string> namespaces, std::vector<graph::Symbol>& symbols);

/// Whether a module-level `if __name__ == "__main__":` (either operand order) stands at the root.
bool has_main_guard(TSNode root, const Syntax& grammar, std::string_view source);

/// The content of a "string" node without its quotes.
std::string_view string_content(TSNode node, const Syntax& grammar, std::string_view source);

// --- references ------------------------------------------------------------------------------

/// The call query: one "callee" per call through a name or an attribute.
inline constexpr std::string_view kCallQuery =
    "\n(call\n  function: [\n    (identifier) @callee\n    (attribute attribute: (identifier) @callee)\n  ]\n)\n";
/// The receiver query of both call markers.
inline constexpr std::string_view kReceiverQuery =
    "\n(call\n  function: (attribute object: (identifier) @receiver attribute: (identifier) @callee))\n";
static_assert(kCallQuery.size() == 100 && kReceiverQuery.size() == 95);

/// Compiles the call and receiver queries for the Python grammar and checks the captures the
/// call collector and the two markers need; the first failure is their InvalidQuery error.
[[nodiscard]] Result<void> check_call_queries();

/// A node of the reference walk, with what its parent and grandparent tell about it.
struct Site {
  TSNode node;
  Kind kind = Kind::Other;
  TSFieldId field = 0;  // the field it hangs under in its parent (0 when none)
  TSNode parent{};      // null at the root
  Kind parent_kind = Kind::Other;
  TSFieldId parent_field = 0;
  Kind grandparent_kind = Kind::Other;
};

/// The reference passes over one tree, fed node by node in pre-order; each pass appends to its
/// own list, so the result keeps the order in which the passes would run one after the other:
/// calls (with receiver qualifiers and self flags), inheritance, imports, type references,
/// reads, writes, query bindings.
class ReferenceCollector {
 public:
  ReferenceCollector(const Syntax& grammar, std::string_view source, std::string_view path,
                     std::string_view source_module, const BindingRules& rules);

  /// `inside_import`: an ancestor is an import statement (those are not searched further).
  void visit(const Site& site, bool inside_import);
  /// The references in pass order; the collector is left empty.
  std::vector<graph::Reference> take();

 private:
  void collect_call(const Site& site);
  void collect_inheritance(TSNode class_node);
  void collect_imports(const Site& site);
  void emit_module_path_refs(TSNode path_node, bool leave_out_last);
  void collect_type_references(TSNode node, TSFieldId annotation, graph::TypeRefContext context);
  void emit_type_node(TSNode type_node, graph::TypeRefContext context);
  void collect_read(const Site& site);
  void collect_write(TSNode assignment);
  void collect_query_bindings(TSNode call);

  const Syntax& grammar_;
  std::string_view source_;
  std::string_view path_;
  std::string_view source_module_;
  std::vector<const QueryBindingRule*> python_rules_;
  std::vector<graph::Reference> calls_, inheritance_, imports_, types_, reads_, writes_, sql_;
  std::vector<std::pair<TSNode, graph::TypeRefContext>> type_stack_;  // reused by emit_type_node
};

// --- scopes and bindings ------------------------------------------------------------------

/// The Module scope over the whole source, then one Function scope per function definition
/// reached through module statements and function bodies, in document order; and the local
/// and parameter bindings, in walk order. Fed node by node in pre-order.
class ScopeCollector {
 public:
  ScopeCollector(const Syntax& grammar, std::string_view source);

  /// `scope_visible`: the node is reached by the scope walk (only the body of a function
  /// definition is entered); `parent_scope`: the innermost scope opened by an ancestor.
  /// Returns the scope the node's children inherit.
  std::uint64_t visit(const Site& site, bool scope_visible, std::uint64_t parent_scope);

  std::vector<graph::Scope>& scopes() noexcept { return scopes_; }
  /// The local and parameter bindings, placed in their innermost scopes.
  std::vector<graph::Binding> take_bindings(const ScopeIndex& index);

 private:
  struct Draft {
    std::string name;
    std::uint64_t intro = 0;
    graph::BindingKind kind = graph::BindingKind::Local;
    std::optional<std::string> type_name;
  };
  void add_parameters(TSNode function);
  std::optional<std::string> type_name_of(TSNode node) const;

  const Syntax& grammar_;
  std::string_view source_;
  std::vector<graph::Scope> scopes_;
  std::vector<Draft> drafts_;
};

}  // namespace vornik::extract::python

// The passes of the Rust front end, shared between its files: items, symbols and FFI exports
// (items.cpp, ffi.cpp), references (refs.cpp, imports.cpp, types.cpp),
// scopes and bindings (scopes.cpp). The driver (rust.cpp) runs them in their fixed order.
#pragma once

#include <tree_sitter/api.h>

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include "error.hpp"
#include "extract/binding.hpp"
#include "extract/frame/budgets.hpp"
#include "extract/frame/facts.hpp"
#include "extract/frame/kinds.hpp"
#include "extract/frame/namespaces.hpp"
#include "extract/frame/queries.hpp"
#include "extract/frame/source_text.hpp"
#include "extract/frame/walk.hpp"
#include "extract/support.hpp"
#include "graph/types.hpp"

namespace vornik::extract::rust {

/// The node kinds the passes look at; every other kind is Other. Kinds are matched by name, so
/// an anonymous token spelled like a named kind ("self", "crate") counts as that kind too.
enum class Kind : std::uint8_t {
  Other,
  Identifier, FieldIdentifier, TypeIdentifier, ScopedIdentifier, ScopedTypeIdentifier,
  SelfKeyword, Crate,
  CallExpression, FieldExpression, StructExpression, AssignmentExpression, CompoundAssignmentExpr,
  ClosureExpression, ClosureParameters, Block,
  MacroInvocation, MacroDefinition, TokenTree, Comma, StringLiteral, RawStringLiteral,
  FunctionItem, FunctionSignatureItem, StructItem, EnumItem, TraitItem, TypeItem, ConstItem, StaticItem,
  ModItem, ImplItem, FieldDeclaration, OrderedFieldDeclarationList, EnumVariant,
  Parameter, SelfParameter, LetDeclaration, MutPattern, RefPattern,
  GenericType, Lifetime, PrimitiveType,
  UseDeclaration, UseList, ScopedUseList, UseAsClause,
  AttributeItem, Attribute, VisibilityModifier,
};

/// Node kinds by grammar symbol and the field ids of the Rust grammar, looked up once per file
/// so the walks compare small integers instead of kind names.
class Syntax {
 public:
  explicit Syntax(const TSLanguage* language);

  Kind kind(TSNode node) const noexcept {
    const TSSymbol symbol = ts_node_symbol(node);
    return symbol < kinds_.size() ? kinds_[symbol] : Kind::Other;
  }
  const TSLanguage* language() const noexcept { return language_; }

  TSFieldId alias = 0, argument = 0, arguments = 0, body = 0, bounds = 0, field = 0, function = 0, left = 0,
            list = 0, macro = 0, name = 0, parameters = 0, path = 0, pattern = 0, return_type = 0, trait = 0,
            type = 0, type_arguments = 0, value = 0;

 private:
  const TSLanguage* language_;
  std::vector<Kind> kinds_;
};

using frame::field_child;

/// The first direct child (named or anonymous) of `kind`, or none.
std::optional<TSNode> find_child(const Syntax& grammar, TSNode node, Kind kind);
/// The first named direct child of `kind`, or none.
std::optional<TSNode> find_named_child(const Syntax& grammar, TSNode node, Kind kind);

/// What a wildcard `(_)` of a query matches: a named node that is not an error node.
inline bool matches_wildcard(TSNode node) { return ts_node_is_named(node) && !ts_node_is_error(node); }

// --- items, symbols and exports ------------------------------------------------------------

/// The module path of a file: ".rs" and a leading "src/" dropped, split on '/', a last "mod"
/// dropped, and a lone "lib" or "main" dropped.
std::vector<std::string> rust_namespaces(std::string_view path);

/// "pub" is Public, "pub(...)" Internal, any other modifier or none Private.
graph::Visibility read_visibility(const Syntax& grammar, TSNode node, std::string_view source);

/// The simple name of an impl's "type" field ("impl" when it has none).
std::string impl_type_name(const Syntax& grammar, TSNode impl, std::string_view source);

/// The items among the root's children: one symbol per item and member, in source order, with
/// the entry points of functions, and the FFI exports of functions marked for export. Fed the
/// root's direct children in order.
class ItemCollector {
 public:
  ItemCollector(const Syntax& grammar, const ExtractContext& ctx, std::span<const std::string> namespaces)
      : grammar_(grammar), ctx_(ctx), namespaces_(namespaces) {}

  void visit_root_child(TSNode child);

  std::vector<graph::Symbol>& symbols() noexcept { return symbols_; }
  std::vector<graph::FfiExport>& exports() noexcept { return exports_; }

 private:
  void collect_item_symbols(TSNode item);
  void scan_members(TSNode container, Kind container_kind, std::string_view owner);
  void add_member(TSNode member, std::optional<std::string> name, graph::SymbolKind kind,
                  Descriptor (*descriptor)(std::string), graph::Visibility visibility, std::string_view owner);
  // ffi.cpp
  void collect_ffi_exports(const graph::Symbol& function);

  const Syntax& grammar_;
  const ExtractContext& ctx_;
  std::span<const std::string> namespaces_;
  std::vector<TSNode> attributes_;  // the attribute items directly above the current root child
  std::vector<graph::Symbol> symbols_;
  std::vector<graph::FfiExport> exports_;
};

/// Qualifiers, from-paths and type names copy source text, and those copies can overlap: a use
/// list repeats its path for every name it imports, a path nested in another path is copied
/// again at every level. Every such text is counted before it is read; past the per-file limit
/// the front end ends with an error instead of exhausting memory and time. No real source comes
/// near it.
class TextBudget {
 public:
  /// Counts `bytes`; false once the total is past the limit (the text should not be read).
  bool spend(std::uint64_t bytes) noexcept {
    used_ += bytes;
    return used_ <= frame::kMaxQualifierBytesPerFile;
  }
  bool spend(TSNode node) noexcept { return spend(ts_node_end_byte(node) - ts_node_start_byte(node)); }
  bool exceeded() const noexcept { return used_ > frame::kMaxQualifierBytesPerFile; }

 private:
  std::uint64_t used_ = 0;
};

// --- queries ----------------------------------------------------------------------------------

inline constexpr std::string_view kCallQuery =
    "\n(call_expression\n  function: [\n    (identifier) @callee\n    (field_expression field: (field_identifier) "
    "@callee)\n    (scoped_identifier path: (_) @qualifier name: (identifier) @callee)\n  ]\n)\n";
inline constexpr std::string_view kSelfQuery =
    "\n(call_expression\n  function: (field_expression\n    value: (self)\n    field: (field_identifier) "
    "@callee))\n";
inline constexpr std::string_view kReceiverQuery =
    "\n(call_expression\n  function: (field_expression\n    value: (identifier) @receiver\n    field: "
    "(field_identifier) @callee))\n";
inline constexpr std::string_view kTypeQuery =
    "\n(parameter type: (_) @parameter_ty)\n(function_item return_type: (_) @return_ty)\n(field_declaration type: "
    "(_) @field_ty)\n(ordered_field_declaration_list type: (_) @field_ty)\n";
inline constexpr std::string_view kAssociatedCallQuery =
    "\n(call_expression\n  function: (scoped_identifier path: (_) @subject name: (identifier)))\n";
static_assert(kCallQuery.size() == 192 && kSelfQuery.size() == 106 && kReceiverQuery.size() == 122 &&
              kTypeQuery.size() == 174 && kAssociatedCallQuery.size() == 89);

/// Compiles the five queries in the order the passes use them and checks the captures each
/// pass needs; the first failure is the file's InvalidQuery error.
[[nodiscard]] Result<void> check_queries(const TSLanguage* language);

// --- references --------------------------------------------------------------------------------

/// A node of the reference walk, with what its parent and grandparent tell about it.
struct Site {
  TSNode node;
  Kind kind = Kind::Other;
  TSFieldId field = 0;  // the field it hangs under in its parent (0 when none)
  TSNode parent{};      // null at the root
  Kind parent_kind = Kind::Other;
  TSFieldId parent_field = 0;
  Kind grandparent_kind = Kind::Other;
  bool in_macro = false;  // the node or an ancestor is a macro invocation or definition
};

/// The reference passes over one tree, fed node by node in pre-order; each pass appends to its
/// own list, so the result keeps the order in which the passes would run one after another:
/// calls (with self flags and receiver qualifiers), inheritance, module declarations, imports,
/// type references, associated calls, reads, field accesses, writes, query bindings.
class ReferenceCollector {
 public:
  ReferenceCollector(const Syntax& grammar, std::string_view source, std::string_view path,
                     std::string_view source_module, const BindingRules& rules, TextBudget& budget);

  void visit(const Site& site);
  /// The references in pass order; the collector is left empty.
  std::vector<graph::Reference> take();

 private:
  // calls and associated calls
  void add_call(const Site& site);
  void add_associated_call(TSNode subject);
  // inheritance
  void collect_inheritance(const Site& site);
  // imports (imports.cpp)
  void collect_imports(TSNode use_declaration);
  void collect_use_leaves(TSNode argument);
  void push_path_module_refs(TSNode path_node);
  // type references (types.cpp)
  void collect_type_root(const Site& site);
  void collect_named_type_nodes(TSNode type_node, graph::TypeRefContext context);
  void push_type(std::string_view name, TSNode at, std::optional<std::string_view> qualifier,
                 graph::TypeRefContext context);
  // reads, field accesses, writes
  void add_read(const Site& site);
  void add_field_access(const Site& site);
  void add_write(const Site& site);
  // query bindings
  void collect_query_bindings(const Site& site);
  void emit_bound_sql_refs(TSNode node);

  const Syntax& grammar_;
  std::string_view source_;
  std::string_view path_;
  std::string_view source_module_;
  TextBudget& budget_;
  std::optional<std::string> crate_module_;  // what a crate keyword in a use path names, if anything
  std::vector<const QueryBindingRule*> rust_rules_;
  std::vector<graph::Reference> calls_, inheritance_, module_decls_, imports_, types_, associated_, reads_,
      field_accesses_, writes_, sql_;

  // Type references are kept once per (byte, name, context). A type node is only walked twice
  // when captured types nest (a parameter inside a function type inside a parameter type), all
  // within the span of the outermost captured type: the region. Keys are kept per region, and
  // only from its second walk on.
  // The key (byte, context): a name is the text of the type identifier starting at that byte.
  static std::uint64_t type_key(std::uint64_t byte, graph::TypeRefContext context) noexcept {
    return byte * 8 + static_cast<std::uint64_t>(context);
  }
  // Captured types already walked under a context in this region: walking them again could only
  // repeat references, and deeply nested function types would make it quadratic.
  struct RootKey {
    const void* id;
    graph::TypeRefContext context;
    friend bool operator==(const RootKey&, const RootKey&) = default;
  };
  struct RootKeyHash {
    std::size_t operator()(const RootKey& key) const noexcept;
  };
  struct TypeRegion {
    std::uint64_t end = 0;          // end byte of the outermost captured type
    std::size_t first = 0;          // its first reference in types_
    bool deduplicating = false;     // a second walk started inside it
    std::unordered_set<std::uint64_t> seen;  // type_key of every reference of the region
    std::unordered_set<RootKey, RootKeyHash> walked_roots;
  };
  TypeRegion type_region_;
  std::vector<std::pair<TSNode, graph::TypeRefContext>> type_stack_;  // reused by collect_named_type_nodes
};

/// The context the type query gives a node captured under `field` of a parent of `parent_kind`,
/// or none when the query does not capture it there.
std::optional<graph::TypeRefContext> captured_type_context(const Syntax& grammar, Kind parent_kind,
                                                           TSFieldId field);

// --- scopes and bindings ----------------------------------------------------------------------

/// How the scope walk reaches a node.
enum class ScopeView : std::uint8_t {
  Seen,          // examined, children visited
  ChildrenOnly,  // a body entered through its children: not examined itself
  Hidden,        // not reached at all
};

/// What a node hands its children in the scope walk.
struct ScopeReach {
  ScopeView children = ScopeView::Seen;
  const void* only = nullptr;  // when set, only this child (a body) is reached, as ChildrenOnly
  std::uint64_t scope = 0;     // the innermost scope the children lie in

  ScopeView view_of(TSNode child) const noexcept {
    if (children == ScopeView::Hidden) return ScopeView::Hidden;
    if (only != nullptr) return child.id == only ? ScopeView::ChildrenOnly : ScopeView::Hidden;
    return ScopeView::Seen;
  }
};

/// The Module scope over the whole source, then the nested scopes in pre-order; and the local
/// and parameter bindings in walk order. Fed node by node in pre-order.
class ScopeCollector {
 public:
  ScopeCollector(const Syntax& grammar, std::string_view source, TextBudget& budget);

  /// Returns what the node's children inherit.
  ScopeReach visit(const Site& site, ScopeView view, std::uint64_t scope);

  std::vector<graph::Scope>& scopes() noexcept { return scopes_; }
  /// The local and parameter bindings, placed in their innermost scopes.
  std::vector<graph::Binding> take_bindings(const ScopeIndex& index);

 private:
  struct Draft {
    std::string_view name;
    std::uint64_t intro = 0;
    graph::BindingKind kind = graph::BindingKind::Local;
    std::optional<std::string> type_name;
  };
  std::uint64_t push_scope(std::uint64_t parent, TSNode span, graph::ScopeKind kind);
  void collect_params(TSNode parameters);
  std::optional<TSNode> resolve_pattern_ident(TSNode pattern) const;
  std::optional<std::string> let_declaration_type_name(TSNode let);
  std::optional<std::string> simple_name_of(TSNode node);

  const Syntax& grammar_;
  std::string_view source_;
  TextBudget& budget_;
  std::vector<graph::Scope> scopes_;
  std::vector<Draft> drafts_;
};

}  // namespace vornik::extract::rust

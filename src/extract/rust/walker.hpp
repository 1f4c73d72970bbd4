// The Rust walk's state, shared by the files that hold its passes: calls, inheritance, reads,
// field accesses, writes and SQL (refs.cpp), imports (imports.cpp), type references (types.cpp),
// scopes and bindings (scopes.cpp); walk.cpp feeds it node by node.
#pragma once

#include <unordered_set>

#include "extract/frame/budgets.hpp"
#include "extract/frame/walker.hpp"
#include "extract/rust/passes.hpp"

namespace vornik::extract::rust {

/// A node of the walk, with what its parent and grandparent tell about it.
struct Site {
  TSNode node;
  Kind kind = Kind::Other;
  TSFieldId field = 0;  // the field it hangs under in its parent, where a pass reads it (else 0)
  TSNode parent{};      // null at the root
  Kind parent_kind = Kind::Other;
  TSFieldId parent_field = 0;
  Kind grandparent_kind = Kind::Other;
  bool in_macro = false;  // the node or an ancestor is a macro invocation or definition
};

/// Whether `kind` is an item whose `name` field declares a name (never a read of one).
inline bool is_named_item(Kind kind) {
  switch (kind) {
    case Kind::ModItem:
    case Kind::EnumItem:
    case Kind::TypeItem:
    case Kind::ConstItem:
    case Kind::TraitItem:
    case Kind::StructItem:
    case Kind::StaticItem:
    case Kind::FunctionItem:
      return true;
    default:
      return false;
  }
}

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

/// What a node hands to its children.
struct Frame {
  TSNode node;
  Kind kind;
  TSFieldId field;
  bool in_macro;
  ScopeReach reach;
};

/// The passes over one tree, fed node by node in pre-order; each appends to its own list, so the
/// result keeps the order in which the passes would run one after another.
class Walker : public frame::Walker<Syntax> {
 public:
  Walker(const Input& in, std::string_view module_id_text, const BindingRules& rules);

  /// Every pass at one node (walk.cpp); returns what its children inherit.
  Frame visit(TSNode node, frame::FieldOf field_of, const std::vector<Frame>& ancestors);
  /// The anonymous leaves the walk visits: a keyword can bear the name of a kind the passes act
  /// on ("block" in a macro's fragment specifier, or in an error), and no other leaf gives
  /// anything.
  bool visits_leaf(TSNode leaf) const { return syntax_.kind(leaf) == Kind::Block; }
  /// The lists in pass order, or the error of a file past the qualifier limit.
  Result<frame::WalkResult> take();

 private:
  /// The reference passes at one node.
  void visit_references(const Site& site);
  /// The scope and binding passes at one node; returns what the node's children inherit.
  ScopeReach visit_scopes(const Site& site, ScopeView view, std::uint64_t scope);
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
  void collect_macro_bindings(TSNode invocation);
  void collect_call_bindings(TSNode call, TSNode function);
  void emit_bound_sql_refs(TSNode node);
  // scopes and bindings (scopes.cpp)
  void collect_params(TSNode parameters);
  std::optional<TSNode> resolve_pattern_ident(TSNode pattern) const;
  std::optional<std::string> let_declaration_type_name(TSNode let);
  std::optional<std::string> simple_name_of(TSNode node);

  // Qualifiers, from-paths and type names copy source text, and those copies can overlap: a use
  // list repeats its path for every name it imports, a path nested in another path is copied
  // again at every level.
  frame::QualifierBudget budget_;
  std::optional<std::string> crate_module_;  // what a crate keyword in a use path names, if anything
  std::vector<const QueryBindingRule*> rust_rules_;
  // The passes the frame's lists have no place for, joined to them in take().
  std::vector<graph::Reference> module_decls_, associated_, field_accesses_, sql_;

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
    std::size_t first = 0;          // its first reference in out_.types
    bool deduplicating = false;     // a second walk started inside it
    std::unordered_set<std::uint64_t> seen;  // type_key of every reference of the region
    std::unordered_set<RootKey, RootKeyHash> walked_roots;
  };
  TypeRegion type_region_;
  std::vector<std::pair<TSNode, graph::TypeRefContext>> type_stack_;  // reused by collect_named_type_nodes
};

}  // namespace vornik::extract::rust

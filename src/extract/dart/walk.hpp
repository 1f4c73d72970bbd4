// What the one walk of a Dart tree hands from a node to its children, and the walker whose
// passes it feeds: the reference passes (references.cpp), and the scopes and local bindings
// (scopes.cpp). Each pass keeps its own list, so the result is what running the passes one after
// another over the whole tree gives.
#pragma once

#include "extract/dart/passes.hpp"
#include "extract/frame/walker.hpp"

namespace vornik::extract::dart {

/// How the scope walk treats a node's children.
enum class ScopeMode : std::uint8_t {
  Walk,      // each child is looked at for a scope of its own
  BodyOnly,  // a type or function: only the children of its body are walked
  Hidden,    // not reached by the scope walk
};

/// What a node hands to its children.
struct Frame {
  TSNode node;
  Kind kind = Kind::Other;
  TSFieldId field = 0;                // the field the node hangs under in its parent: identifiers and
                                      // member expressions only, the nodes whose field a pass reads
  bool in_import = false;             // inside an import_or_export the import pass has read
  ScopeMode scope_mode = ScopeMode::Walk;
  std::uint64_t scope = 0;            // the scope its children lie in
  const void* body = nullptr;         // BodyOnly: the body node, whose children are walked
  const void* lone_target = nullptr;  // assignment_expression: the one identifier of its left side
};

/// The one walk: the reference passes (references.cpp) and the scope and binding passes
/// (scopes.cpp) look at each node in turn.
class Walker : public frame::Walker<Syntax> {
 public:
  using frame::Walker<Syntax>::Walker;

  Frame visit(TSNode node, frame::FieldOf field, const std::vector<Frame>& ancestors);

 private:
  // Calls (with their self marks), inheritance, imports, type references, reads and writes;
  // `parent` and `grandparent` are null above the root.
  void visit_references(Frame& self, const Frame* parent, const Frame* grandparent);
  void add_call(const Frame& self, const Frame& parent, const Frame* grandparent);
  void add_read(const Frame& self, const Frame& parent, const Frame* grandparent);
  void add_write(Frame& self);
  void type_identifiers_in(TSNode clause);
  void mixin_inheritance(TSNode mixin);
  void read_imports(TSNode import_or_export);
  void read_import(TSNode specification);
  void first_type(TSNode node, graph::TypeRefContext context);
  void type_leaf(TSNode type, graph::TypeRefContext context);
  bool is_field(const Frame& self, TSNode parent, TSFieldId field) const;

  // Module, Type, Function and Block scopes, then parameter and local bindings; `parent` is
  // null at the root.
  void visit_scopes(Frame& self, const Frame* parent);
  void open_scope(Frame& self, graph::ScopeKind kind, ScopeMode children);
  void bind_parameters(TSNode function);
  void bind_locals(TSNode declaration);
  std::optional<TSNode> formal_parameters(TSNode signature) const;
  std::optional<std::string> type_name(TSNode declaring) const;

  std::vector<TSNode> type_stack_;  // reused by type_leaf
};

}  // namespace vornik::extract::dart

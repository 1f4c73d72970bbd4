// What the C and C++ walks share: the frame a node hands to its children, and the bindings of
// declarators and parameters.
#pragma once

#include <tree_sitter/api.h>

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "extract/c/family.hpp"
#include "extract/frame/walker.hpp"

namespace vornik::extract::c {

/// What a node hands to its children.
struct Frame {
  TSNode node;
  Kind kind = Kind::Other;
  TSFieldId field = 0;         // under which the node hangs in its parent
  std::uint64_t scope = 0;     // the scope its children lie in
  bool scope_visible = true;   // reached by the scope walk
  bool scope_owner = false;    // a scope of which only the body is walked on
  bool types_reach = true;     // the type pass visits the children (C)
  bool bindings_reach = true;  // the binding pass visits the children (C)
};

class FamilyWalker : public frame::Walker<Syntax> {
 public:
  frame::WalkResult take() { return std::move(out_); }

 protected:
  FamilyWalker(const frame::Input<Syntax>& in, Dialect dialect) : frame::Walker<Syntax>(in), dialect_(dialect) {}

  /// The frame of `node` before the passes look at it: what its parent hands down. Its field
  /// is looked up only when `reads_field(kind, parent)` says a pass reads it, or when the parent is a
  /// scope owner (whose body is told apart by its field): the lookup searches the parent's
  /// field map, and most nodes never need it.
  template <class ReadsField>
  Frame enter(TSNode node, frame::FieldOf field, const Frame* parent, ReadsField&& reads_field) const {
    Frame self{node, syntax_.kind(node)};
    if (parent != nullptr) {
      self.scope = parent->scope;
      self.types_reach = parent->types_reach;
      self.bindings_reach = parent->bindings_reach;
      if (parent->scope_owner || reads_field(self.kind, *parent)) self.field = field;
    }
    return self;
  }

  /// A binding of the name `declarator` declares, introduced where the declarator starts; a
  /// Local binds only inside a function or a block. `before` is the node preceding the
  /// declarator in its parent, when the caller has it (see declarator_name).
  void bind_declarator(TSNode declarator, graph::BindingKind kind,
                       std::optional<std::string> type_name = std::nullopt,
                       std::optional<TSNode> before = std::nullopt) {
    std::optional<DeclaratorName> named = declarator_name(declarator, syntax_, source_, dialect_, before);
    if (!named) return;
    out_.bindings.push_back(frame::PendingBinding{std::move(named->name), ts_node_start_byte(declarator), kind,
                                                 std::move(type_name), false, kind == graph::BindingKind::Local});
  }

  /// The Param bindings of the declarators in a parameter list; in C++ each with its type's
  /// simple name.
  void bind_parameters(std::optional<TSNode> list) {
    if (!list) return;
    for_each_child_node(*list, [&](TSNode parameter) {
      const Kind kind = syntax_.kind(parameter);
      if (kind != Kind::ParameterDeclaration && kind != Kind::OptionalParameterDeclaration &&
          kind != Kind::VariadicParameterDeclaration)
        return;
      const std::optional<TSNode> declarator = field_child(parameter, syntax_.declarator);
      if (!declarator) return;
      std::optional<std::string> type_name;
      if (dialect_ == Dialect::Cpp) {
        if (const std::optional<TSNode> type = field_child(parameter, syntax_.type))
          type_name = type_leaf_name(*type, syntax_, source_);
      }
      bind_declarator(*declarator, graph::BindingKind::Param, std::move(type_name));
    });
  }

  /// The parameter list of the function a definition defines.
  std::optional<TSNode> definition_parameters(TSNode definition) const {
    const std::optional<TSNode> declarator = field_child(definition, syntax_.declarator);
    if (!declarator) return std::nullopt;
    const std::optional<TSNode> function = find_function_declarator(*declarator, syntax_);
    return function ? field_child(*function, syntax_.parameters) : std::nullopt;
  }

  Dialect dialect_;
};

/// What a walker `W` (a FamilyWalker) finds in one walk of the file.
template <class W>
Result<frame::WalkResult> walk_with(const frame::Input<Syntax>& in) {
  W walker(in);
  frame::visit_tree<Frame>(in.root, walker);
  return walker.take();
}

}  // namespace vornik::extract::c

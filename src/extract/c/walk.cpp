// The one pre-order walk behind every C pass after the symbols: calls, type references, reads,
// writes, scopes and local bindings. Each pass keeps its own list and its own idea of which
// nodes it visits (the type pass stops at parameters and fields, the scope pass enters only
// a function's body, the binding pass never enters a declarator), so the lists come out as
// separate walks would make them.
#include "extract/c/family_walker.hpp"
#include "extract/c/passes.hpp"

namespace vornik::extract::c {

using graph::RefRole;

namespace {

using graph::BindingKind;
using graph::ScopeKind;
using graph::TypeRefContext;

// The parents under whose `declarator` field an identifier is the name declared, not a read.
bool declares_by_declarator(Kind parent) {
  switch (parent) {
    case Kind::Declaration:
    case Kind::InitDeclarator:
    case Kind::TypeDefinition:
    case Kind::ArrayDeclarator:
    case Kind::PointerDeclarator:
    case Kind::FunctionDeclarator:
    case Kind::FunctionDefinition:
    case Kind::AttributedDeclarator:
    case Kind::ParameterDeclaration:
      return true;
    default:
      return false;
  }
}

// Whether add_identifier reads the field of an identifier under a parent of `parent`.
bool reads_identifier_field(Kind parent) {
  return parent == Kind::CallExpression || parent == Kind::AssignmentExpression || declares_by_declarator(parent);
}

class Walker : public FamilyWalker {
 public:
  explicit Walker(const frame::Input<Syntax>& in) : FamilyWalker(in, Dialect::C) {}

  Frame visit(TSNode node, frame::FieldOf field, const std::vector<Frame>& ancestors) {
    const Frame* parent = ancestors.empty() ? nullptr : &ancestors.back();
    // A name reads its own field where it can be a callee, a declared name or an assignment
    // target; a declaration's children are told apart by theirs.
    Frame self = enter(node, field, parent, [](Kind kind, const Frame& above) {
      return above.kind == Kind::Declaration || (kind == Kind::Identifier && reads_identifier_field(above.kind));
    });
    add_references(self, parent);
    // Only a function's body is walked on: its parameters open no scope.
    open_owner_scope(self, self.field, parent,
                     self.kind == Kind::FunctionDefinition ? std::optional(ScopeKind::Function) : std::nullopt,
                     self.kind == Kind::CompoundStatement);
    add_bindings(self, parent);
    return self;
  }

 private:
  void add_references(Frame& self, const Frame* parent) {
    switch (self.kind) {
      case Kind::Identifier:
        if (parent != nullptr) add_identifier(self, *parent);
        return;
      case Kind::AssignmentExpression:
        write_to_plain_name(self.node, syntax_.left, Kind::Identifier);
        return;
      case Kind::FunctionDefinition:
        if (self.types_reach) add_type(self.node, TypeRefContext::ReturnType);
        return;
      case Kind::ParameterDeclaration:
        if (self.types_reach) add_type(self.node, TypeRefContext::ParameterType);
        self.types_reach = false;
        return;
      case Kind::FieldDeclaration:
        if (self.types_reach) add_type(self.node, TypeRefContext::Field);
        self.types_reach = false;
        return;
      default:
        return;
    }
  }

  // The callee of a call (what the call query captures), or else a read unless the identifier
  // is the name a declarator declares, the callee or the target of an assignment.
  void add_identifier(const Frame& self, const Frame& parent) {
    const std::string_view name = node_text(self.node, source_);
    if (!long_enough(name)) return;
    const bool is_callee = parent.kind == Kind::CallExpression && self.field == syntax_.function;
    if (is_callee) push_ref(out_.calls, name, self.node, path_, RefRole::Call);
    bool read = true;
    switch (parent.kind) {
      case Kind::CallExpression:
        read = !is_callee;
        break;
      case Kind::AssignmentExpression:
        read = self.field != syntax_.left;
        break;
      case Kind::ParenthesizedDeclarator:
        read = false;
        break;
      default:
        if (declares_by_declarator(parent.kind)) read = self.field != syntax_.declarator;
        break;
    }
    if (read) push_ref(out_.reads, name, self.node, path_, RefRole::Read);
  }

  // The base type a declaration names: a type name, or the tag of a struct, union or enum.
  void add_type(TSNode declaration, TypeRefContext context) {
    const std::optional<TSNode> type = field_child(declaration, syntax_.type);
    if (!type) return;
    switch (syntax_.kind(*type)) {
      case Kind::TypeIdentifier:
        push_type_ref(out_.types, node_text(*type, source_), *type, path_, context);
        return;
      case Kind::StructSpecifier:
      case Kind::UnionSpecifier:
      case Kind::EnumSpecifier:
        if (std::optional<TSNode> name = field_child(*type, syntax_.name)) {
          push_type_ref(out_.types, node_text(*name, source_), *name, path_, context);
        }
        return;
      default:
        return;
    }
  }

  void add_bindings(Frame& self, const Frame* parent) {
    if (!self.bindings_reach) return;
    if (parent != nullptr && parent->kind == Kind::Declaration && self.field == syntax_.declarator) {
      // A declarator child is named, never entered.
      bind_declarator(self.node, BindingKind::Local);
      self.bindings_reach = false;
      return;
    }
    if (self.kind == Kind::FunctionDefinition) bind_parameters(definition_parameters(self.node));
  }
};

}  // namespace

Result<frame::WalkResult> walk_file(const frame::Input<Syntax>& in) {
  return walk_with<Walker>(in);
}

}  // namespace vornik::extract::c

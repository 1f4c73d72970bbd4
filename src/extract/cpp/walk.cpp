// The one pre-order walk behind every C++ pass after the symbols: calls (what the call query
// captures, with what the self and receiver queries mark), inheritance, reads, writes, type
// references, scopes and bindings. Each pass keeps its own list, so the lists come out as
// separate walks would make them.
#include <algorithm>

#include "extract/c/family_walker.hpp"
#include "extract/cpp/passes.hpp"
#include "extract/frame/walk.hpp"

namespace vornik::extract::cpp {

using graph::RefRole;

namespace {

using c::Frame;
using graph::BindingKind;
using graph::ScopeKind;
using graph::TypeRefContext;

std::optional<ScopeKind> owner_scope_kind(Kind kind) {
  switch (kind) {
    case Kind::ClassSpecifier:
    case Kind::StructSpecifier:
    case Kind::UnionSpecifier:
    case Kind::NamespaceDefinition:
      return ScopeKind::Type;
    case Kind::FunctionDefinition:
    case Kind::LambdaExpression:
      return ScopeKind::Function;
    default:
      return std::nullopt;
  }
}

// The parents under whose `declarator` field an identifier is the name declared, not a read.
bool declares_by_declarator(Kind parent) {
  switch (parent) {
    case Kind::Declaration:
    case Kind::InitDeclarator:
    case Kind::AttributedDeclarator:
    case Kind::ParameterDeclaration:
    case Kind::OptionalParameterDeclaration:
    case Kind::VariadicParameterDeclaration:
    case Kind::ArrayDeclarator:
    case Kind::PointerDeclarator:
    case Kind::FunctionDeclarator:
      return true;
    default:
      return false;
  }
}

// Whether add_identifier reads the field of an identifier under a parent of `parent`.
bool reads_identifier_field(Kind parent) {
  switch (parent) {
    case Kind::CallExpression:
    case Kind::QualifiedIdentifier:
    case Kind::AssignmentExpression:
    case Kind::FieldExpression:
      return true;
    default:
      return declares_by_declarator(parent);
  }
}

/// A type node still to be named, with the context its reference takes.
struct TypePending {
  TSNode node;
  TypeRefContext context;
};

class Walker : public c::FamilyWalker {
 public:
  explicit Walker(const frame::Input<Syntax>& in) : c::FamilyWalker(in, c::Dialect::Cpp) {}

  Frame visit(TSNode node, frame::FieldOf field, const std::vector<Frame>& ancestors) {
    const Frame* parent = ancestors.empty() ? nullptr : &ancestors.back();
    const Frame* grandparent = ancestors.size() >= 2 ? &ancestors[ancestors.size() - 2] : nullptr;
    // A name reads its own field where it can be a callee, a declared name or an assignment
    // target; a qualified name or a member access called by a call hands its field to its
    // children.
    Frame self = enter(node, field, parent, [](Kind kind, const Frame& above) {
      switch (kind) {
        case Kind::Identifier:
          return reads_identifier_field(above.kind);
        case Kind::FieldIdentifier:
          return above.kind == Kind::FieldExpression;
        case Kind::QualifiedIdentifier:
        case Kind::FieldExpression:
          return above.kind == Kind::CallExpression;
        default:
          return false;
      }
    });
    add_references(self, parent, grandparent);
    open_owner_scope(self, self.field, parent, owner_scope_kind(self.kind), self.kind == Kind::CompoundStatement);
    // An aggregate or namespace without a body has its own children walked inside its scope.
    if (self.scope_owner && owner_scope_kind(self.kind) == ScopeKind::Type && !field_child(node, syntax_.body))
      self.scope_owner = false;
    add_bindings(self);
    return self;
  }

 private:
  void add_references(const Frame& self, const Frame* parent, const Frame* grandparent) {
    switch (self.kind) {
      case Kind::Identifier:
        if (parent != nullptr) add_identifier(self, *parent, grandparent);
        return;
      case Kind::FieldIdentifier:
        if (parent != nullptr && grandparent != nullptr) add_member_call(self, *parent, *grandparent);
        return;
      case Kind::ClassSpecifier:
      case Kind::StructSpecifier:
        add_inheritance(self.node);
        return;
      case Kind::AssignmentExpression:
        write_to_plain_name(self.node, syntax_.left, Kind::Identifier);
        return;
      case Kind::FieldDeclaration:
        return add_declared_type(self.node, TypeRefContext::Field);
      case Kind::FunctionDefinition:
        return add_declared_type(self.node, TypeRefContext::ReturnType);
      case Kind::ParameterDeclaration:
      case Kind::OptionalParameterDeclaration:
        return add_declared_type(self.node, TypeRefContext::ParameterType);
      default:
        return;
    }
  }

  // A called plain or qualified name, or else a read unless the identifier is a declared name,
  // the callee, an assignment target, a member name or the last piece of a qualified name.
  void add_identifier(const Frame& self, const Frame& parent, const Frame* grandparent) {
    const std::string_view name = node_text(self.node, source_);
    if (!long_enough(name)) return;
    bool read = true;
    switch (parent.kind) {
      case Kind::CallExpression:
        if (self.field == syntax_.function) {
          push_ref(out_.calls, name, self.node, path_, RefRole::Call);
          read = false;
        }
        break;
      case Kind::QualifiedIdentifier:
        if (self.field == syntax_.name) {
          if (grandparent != nullptr && grandparent->kind == Kind::CallExpression && parent.field == syntax_.function)
            push_ref(out_.calls, name, self.node, path_, RefRole::Call);
          read = false;
        }
        break;
      case Kind::ReferenceDeclarator:
      case Kind::VariadicDeclarator:
        // These declarators hold their name outside any `declarator` field in this grammar.
        read = false;
        break;
      case Kind::AssignmentExpression:
        read = self.field != syntax_.left;
        break;
      case Kind::FieldExpression:
        read = self.field != syntax_.field;
        break;
      default:
        if (declares_by_declarator(parent.kind)) read = self.field != syntax_.declarator;
        break;
    }
    if (read) push_ref(out_.reads, name, self.node, path_, RefRole::Read);
  }

  // `object.member(...)`: a call of the member, marked as on `this` or qualified by a plain
  // receiver name.
  void add_member_call(const Frame& self, const Frame& parent, const Frame& grandparent) {
    if (parent.kind != Kind::FieldExpression || self.field != syntax_.field) return;
    if (grandparent.kind != Kind::CallExpression || parent.field != syntax_.function) return;
    const std::string_view name = node_text(self.node, source_);
    if (!long_enough(name)) return;
    push_ref(out_.calls, name, self.node, path_, RefRole::Call);
    const std::optional<TSNode> receiver = field_child(parent.node, syntax_.argument);
    if (!receiver) return;
    switch (syntax_.kind(*receiver)) {
      case Kind::This:
        out_.calls.back().self_receiver = true;
        return;
      case Kind::Identifier:
        if (std::optional<std::string_view> text = node_text_if_valid(*receiver, source_))
          out_.calls.back().qualifier = std::string(*text);
        return;
      default:
        return;
    }
  }

  void add_inheritance(TSNode specifier) {
    const std::optional<TSNode> clause = frame::first_child_of_kind(syntax_.kinds, specifier, Kind::BaseClassClause);
    if (!clause) return;
    for_each_child_node(*clause, [&](TSNode base) {
      const Kind kind = syntax_.kind(base);
      if (kind != Kind::TypeIdentifier && kind != Kind::QualifiedIdentifier && kind != Kind::TemplateType) return;
      push_ref(out_.inheritance, simple_type_name(node_text(base, source_), "::"), base, path_,
               RefRole::IsImplementation);
    });
  }

  void add_declared_type(TSNode declaration, TypeRefContext context) {
    if (std::optional<TSNode> type = field_child(declaration, syntax_.type)) emit_type_node(*type, context);
  }

  // A type and, for a template, its type arguments in order, each as a GenericArg.
  void emit_type_node(TSNode type, TypeRefContext context) {
    std::vector<TypePending>& stack = type_stack_;
    stack.assign(1, TypePending{type, context});
    while (!stack.empty()) {
      const TypePending at = stack.back();
      stack.pop_back();
      switch (syntax_.kind(at.node)) {
        case Kind::TypeIdentifier:
          push_type_ref(out_.types, node_text(at.node, source_), at.node, path_, at.context);
          break;
        case Kind::QualifiedIdentifier:
          if (std::optional<TSNode> name = field_child(at.node, syntax_.name)) {
            stack.push_back({*name, at.context});
          } else {
            const std::string_view text = node_text(at.node, source_);
            const std::size_t cut = text.rfind("::");
            push_type_ref(out_.types, cut == std::string_view::npos ? text : text.substr(cut + 2), at.node, path_,
                          at.context);
          }
          break;
        case Kind::TemplateType: {
          if (std::optional<TSNode> name = field_child(at.node, syntax_.name)) {
            if (std::optional<std::string> leaf = type_leaf_name(*name, syntax_, source_))
              push_type_ref(out_.types, *leaf, *name, path_, at.context);
          }
          const std::size_t first = stack.size();
          for_each_child_node(at.node, [&](TSNode list) {
            if (syntax_.kind(list) != Kind::TemplateArgumentList) return;
            for_each_child_node(list, [&](TSNode argument) {
              switch (syntax_.kind(argument)) {
                case Kind::TypeDescriptor:
                  if (std::optional<TSNode> inner = field_child(argument, syntax_.type))
                    stack.push_back({*inner, TypeRefContext::GenericArg});
                  return;
                case Kind::TypeIdentifier:
                case Kind::QualifiedIdentifier:
                case Kind::TemplateType:
                  stack.push_back({argument, TypeRefContext::GenericArg});
                  return;
                default:
                  return;
              }
            });
          });
          std::reverse(stack.begin() + static_cast<std::ptrdiff_t>(first), stack.end());
          break;
        }
        default:
          break;
      }
    }
  }

  void add_bindings(const Frame& self) {
    switch (self.kind) {
      case Kind::Declaration: {
        const std::optional<TSNode> type = field_child(self.node, syntax_.type);
        const std::optional<std::string> type_name = type ? type_leaf_name(*type, syntax_, source_) : std::nullopt;
        std::optional<TSNode> previous;
        for_each_child(self.node, [&](TSNode child, TSFieldId field) {
          if (field == syntax_.declarator) bind_declarator(child, BindingKind::Local, type_name, previous);
          previous = child;
        });
        return;
      }
      case Kind::ForRangeLoop:
        if (std::optional<TSNode> declarator = field_child(self.node, syntax_.declarator))
          bind_declarator(*declarator, BindingKind::Local);
        return;
      case Kind::LambdaExpression:
        if (std::optional<TSNode> declarator = field_child(self.node, syntax_.declarator))
          bind_parameters(field_child(*declarator, syntax_.parameters));
        return;
      case Kind::FunctionDefinition:
        bind_parameters(definition_parameters(self.node));
        return;
      default:
        return;
    }
  }

  std::vector<TypePending> type_stack_;  // reused by emit_type_node
};

}  // namespace

Result<frame::WalkResult> walk_file(const frame::Input<Syntax>& in) {
  return c::walk_with<Walker>(in);
}

}  // namespace vornik::extract::cpp

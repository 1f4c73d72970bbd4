// The one pre-order walk behind every C++ pass after the symbols: calls (what the call query
// captures, with what the self and receiver queries mark), inheritance, reads, writes, type
// references, scopes and bindings. Each pass keeps its own list, so the lists come out as
// separate recursive walks would make them, with a tree cursor and no recursion.
#include <algorithm>
#include <iterator>

#include "extract/frame/walker.hpp"
#include "extract/cpp/passes.hpp"

namespace vornik::extract::cpp {
namespace {

using graph::Binding;
using graph::Reference;
using graph::ScopeKind;
using graph::TypeRefContext;

using frame::kMinNameBytes;

/// How the scope pass sees a node's children.
enum class ScopeReach : std::uint8_t {
  Hidden,    // not visited, nor anything below
  Visible,   // visited with the frame's scope as the enclosing one
  BodyOnly,  // only the `body` child is entered, as if its children stood in its place
};

struct Frame {
  TSNode node;
  Kind kind;
  TSFieldId field;         // under which the node hangs in its parent; 0 for none
  ScopeReach scope_reach;  // for the children
  std::uint64_t scope;     // the enclosing scope the children see
};

/// A local or parameter binding whose scope is settled once the scope list is complete.
struct PendingBinding {
  std::string name;
  std::uint64_t intro;
  BindingKind kind;  // a Local binds only inside a function or block
  std::optional<std::string> type_name;
};

/// A type node still to be named, with the context its reference takes.
struct TypePending {
  TSNode node;
  TypeRefContext context;
};

class Walker {
 public:
  Walker(const Syntax& syntax, std::string_view source, std::string_view path)
      : syntax_(syntax), source_(source), path_(path) {
    scopes_.push_back(graph::Scope{std::nullopt, graph::ByteSpan{0, source.size()}, ScopeKind::Module});
  }

  /// Visits `at`; `parent` and `grandparent` are null above the root.
  void visit(Frame& at, const Frame* parent, const Frame* grandparent) {
    add_references(at, parent, grandparent);
    add_scope(at, parent);
    add_bindings(at);
  }

  WalkResult finish() && {
    WalkResult result;
    result.references = std::move(calls_);
    result.references.reserve(result.references.size() + inheritance_.size() + reads_.size() + writes_.size() +
                              types_.size());
    for (std::vector<Reference>* list : {&inheritance_, &reads_, &writes_, &types_}) {
      std::move(list->begin(), list->end(), std::back_inserter(result.references));
    }
    const ScopeIndex index(scopes_);
    result.bindings.reserve(pending_.size());
    for (PendingBinding& pending : pending_) {
      const std::optional<std::uint64_t> scope = index.innermost(pending.intro);
      if (pending.kind == BindingKind::Local) {
        if (!scope) continue;
        const ScopeKind kind = scopes_[*scope].kind;
        if (kind != ScopeKind::Function && kind != ScopeKind::Block) continue;
      }
      result.bindings.push_back(Binding{scope.value_or(0), std::move(pending.name), pending.intro, pending.kind,
                                        graph::BindingTarget::local(), std::move(pending.type_name)});
    }
    result.scopes = std::move(scopes_);
    return result;
  }

 private:
  void add_references(const Frame& at, const Frame* parent, const Frame* grandparent) {
    switch (at.kind) {
      case Kind::Identifier:
        if (parent != nullptr) add_identifier(at, *parent, grandparent);
        return;
      case Kind::FieldIdentifier:
        if (parent != nullptr && grandparent != nullptr) add_member_call(at, *parent, *grandparent);
        return;
      case Kind::ClassSpecifier:
      case Kind::StructSpecifier:
        add_inheritance(at.node);
        return;
      case Kind::AssignmentExpression:
        push_assignment_write(at.node);
        return;
      case Kind::FieldDeclaration:
        return add_declared_type(at.node, TypeRefContext::Field);
      case Kind::FunctionDefinition:
        return add_declared_type(at.node, TypeRefContext::ReturnType);
      case Kind::ParameterDeclaration:
      case Kind::OptionalParameterDeclaration:
        return add_declared_type(at.node, TypeRefContext::ParameterType);
      default:
        return;
    }
  }

  // A called plain or qualified name, or else a read unless the identifier is a declared name,
  // the callee, an assignment target, a member name or the last piece of a qualified name.
  void add_identifier(const Frame& at, const Frame& parent, const Frame* grandparent) {
    const std::string_view name = node_text(at.node, source_);
    if (name.size() < kMinNameBytes) return;
    bool read = true;
    switch (parent.kind) {
      case Kind::CallExpression:
        if (at.field == syntax_.function) {
          push_ref(calls_, name, at.node, path_, RefRole::Call);
          read = false;
        }
        break;
      case Kind::QualifiedIdentifier:
        if (at.field == syntax_.name) {
          if (grandparent != nullptr && grandparent->kind == Kind::CallExpression && parent.field == syntax_.function) {
            push_ref(calls_, name, at.node, path_, RefRole::Call);
          }
          read = false;
        }
        break;
      case Kind::Declaration:
      case Kind::InitDeclarator:
      case Kind::AttributedDeclarator:
      case Kind::ParameterDeclaration:
      case Kind::OptionalParameterDeclaration:
      case Kind::VariadicParameterDeclaration:
      case Kind::ArrayDeclarator:
      case Kind::PointerDeclarator:
      case Kind::FunctionDeclarator:
        read = at.field != syntax_.declarator;
        break;
      case Kind::ReferenceDeclarator:
      case Kind::VariadicDeclarator:
        // These declarators hold their name outside any `declarator` field in this grammar.
        read = false;
        break;
      case Kind::AssignmentExpression:
        read = at.field != syntax_.left;
        break;
      case Kind::FieldExpression:
        read = at.field != syntax_.field;
        break;
      default:
        break;
    }
    if (read) push_ref(reads_, name, at.node, path_, RefRole::Read);
  }

  // `object.member(...)`: a call of the member, marked as on `this` or qualified by a plain
  // receiver name.
  void add_member_call(const Frame& at, const Frame& parent, const Frame& grandparent) {
    if (parent.kind != Kind::FieldExpression || at.field != syntax_.field) return;
    if (grandparent.kind != Kind::CallExpression || parent.field != syntax_.function) return;
    const std::string_view name = node_text(at.node, source_);
    if (name.size() < kMinNameBytes) return;
    push_ref(calls_, name, at.node, path_, RefRole::Call);
    const std::optional<TSNode> receiver = c::field_child(parent.node, syntax_.argument);
    if (!receiver) return;
    switch (syntax_.kind(*receiver)) {
      case Kind::This:
        calls_.back().self_receiver = true;
        return;
      case Kind::Identifier:
        if (std::optional<std::string_view> text = node_text_if_valid(*receiver, source_)) {
          calls_.back().qualifier = std::string(*text);
        }
        return;
      default:
        return;
    }
  }

  void push_assignment_write(TSNode assignment) {
    const std::optional<TSNode> target = c::field_child(assignment, syntax_.left);
    if (!target || syntax_.kind(*target) != Kind::Identifier) return;
    const std::string_view name = node_text(*target, source_);
    if (name.size() >= kMinNameBytes) push_ref(writes_, name, *target, path_, RefRole::Write);
  }

  void add_inheritance(TSNode specifier) {
    const std::optional<TSNode> clause = frame::first_child_of_kind(syntax_.kinds, specifier, Kind::BaseClassClause);
    if (!clause) return;
    for_each_child(*clause, [&](TSNode base, TSFieldId) {
      const Kind kind = syntax_.kind(base);
      if (kind != Kind::TypeIdentifier && kind != Kind::QualifiedIdentifier && kind != Kind::TemplateType) return;
      push_ref(inheritance_, simple_type_name(node_text(base, source_), "::"), base, path_,
               RefRole::IsImplementation);
    });
  }

  void add_declared_type(TSNode declaration, TypeRefContext context) {
    if (std::optional<TSNode> type = c::field_child(declaration, syntax_.type)) emit_type_node(*type, context);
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
          push_type_ref(types_, node_text(at.node, source_), at.node, path_, at.context);
          break;
        case Kind::QualifiedIdentifier:
          if (std::optional<TSNode> name = c::field_child(at.node, syntax_.name)) {
            stack.push_back({*name, at.context});
          } else {
            const std::string_view text = node_text(at.node, source_);
            const std::size_t cut = text.rfind("::");
            push_type_ref(types_, cut == std::string_view::npos ? text : text.substr(cut + 2), at.node, path_,
                          at.context);
          }
          break;
        case Kind::TemplateType: {
          if (std::optional<TSNode> name = c::field_child(at.node, syntax_.name)) {
            if (std::optional<std::string> leaf = type_leaf_name(*name, syntax_, source_)) {
              push_type_ref(types_, *leaf, *name, path_, at.context);
            }
          }
          const std::size_t first = stack.size();
          for_each_child(at.node, [&](TSNode list, TSFieldId) {
            if (syntax_.kind(list) != Kind::TemplateArgumentList) return;
            for_each_child(list, [&](TSNode argument, TSFieldId) {
              switch (syntax_.kind(argument)) {
                case Kind::TypeDescriptor:
                  if (std::optional<TSNode> inner = c::field_child(argument, syntax_.type)) {
                    stack.push_back({*inner, TypeRefContext::GenericArg});
                  }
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

  void add_scope(Frame& at, const Frame* parent) {
    at.scope_reach = ScopeReach::Hidden;
    if (parent == nullptr) {  // the translation unit: its children see the Module scope
      at.scope_reach = ScopeReach::Visible;
      at.scope = 0;
      return;
    }
    at.scope = parent->scope;
    switch (parent->scope_reach) {
      case ScopeReach::Hidden:
        return;
      case ScopeReach::BodyOnly:
        if (at.field == syntax_.body) at.scope_reach = ScopeReach::Visible;
        return;
      case ScopeReach::Visible:
        break;
    }
    switch (at.kind) {
      case Kind::ClassSpecifier:
      case Kind::StructSpecifier:
      case Kind::UnionSpecifier:
      case Kind::NamespaceDefinition: {
        // Without a body, the specifier's own children are visited inside its scope.
        at.scope = push_scope(at.node, parent->scope, ScopeKind::Type);
        const bool has_body = c::field_child(at.node, syntax_.body).has_value();
        at.scope_reach = has_body ? ScopeReach::BodyOnly : ScopeReach::Visible;
        return;
      }
      case Kind::FunctionDefinition:
      case Kind::LambdaExpression:
        at.scope = push_scope(at.node, parent->scope, ScopeKind::Function);
        at.scope_reach = ScopeReach::BodyOnly;
        return;
      case Kind::CompoundStatement:
        at.scope = push_scope(at.node, parent->scope, ScopeKind::Block);
        at.scope_reach = ScopeReach::Visible;
        return;
      default:
        at.scope_reach = ScopeReach::Visible;
        return;
    }
  }

  std::uint64_t push_scope(TSNode node, std::uint64_t parent, ScopeKind kind) {
    scopes_.push_back(graph::Scope{parent, graph::ByteSpan{ts_node_start_byte(node), ts_node_end_byte(node)}, kind});
    return scopes_.size() - 1;
  }

  void add_bindings(const Frame& at) {
    switch (at.kind) {
      case Kind::Declaration: {
        const std::optional<TSNode> type = c::field_child(at.node, syntax_.type);
        const std::optional<std::string> type_name = type ? type_leaf_name(*type, syntax_, source_) : std::nullopt;
        for_each_child(at.node, [&](TSNode child, TSFieldId field) {
          if (field != syntax_.declarator) return;
          if (std::optional<c::DeclaratorName> named = declarator_name(child, syntax_, source_)) {
            pending_.push_back({std::move(named->name), ts_node_start_byte(child), BindingKind::Local, type_name});
          }
        });
        return;
      }
      case Kind::ForRangeLoop: {
        const std::optional<TSNode> declarator = c::field_child(at.node, syntax_.declarator);
        if (!declarator) return;
        if (std::optional<c::DeclaratorName> named = declarator_name(*declarator, syntax_, source_)) {
          pending_.push_back({std::move(named->name), ts_node_start_byte(*declarator), BindingKind::Local, std::nullopt});
        }
        return;
      }
      case Kind::LambdaExpression:
        if (std::optional<TSNode> declarator = c::field_child(at.node, syntax_.declarator)) {
          add_parameters(c::field_child(*declarator, syntax_.parameters));
        }
        return;
      case Kind::FunctionDefinition:
        if (std::optional<TSNode> declarator = c::field_child(at.node, syntax_.declarator)) {
          if (std::optional<TSNode> function = c::find_function_declarator(*declarator, syntax_)) {
            add_parameters(c::field_child(*function, syntax_.parameters));
          }
        }
        return;
      default:
        return;
    }
  }

  void add_parameters(std::optional<TSNode> list) {
    if (!list) return;
    for_each_child(*list, [&](TSNode parameter, TSFieldId) {
      const Kind kind = syntax_.kind(parameter);
      if (kind != Kind::ParameterDeclaration && kind != Kind::OptionalParameterDeclaration &&
          kind != Kind::VariadicParameterDeclaration) {
        return;
      }
      const std::optional<TSNode> declarator = c::field_child(parameter, syntax_.declarator);
      if (!declarator) return;
      std::optional<c::DeclaratorName> named = declarator_name(*declarator, syntax_, source_);
      if (!named) return;
      const std::optional<TSNode> type = c::field_child(parameter, syntax_.type);
      pending_.push_back({std::move(named->name), ts_node_start_byte(*declarator), BindingKind::Param,
                          type ? type_leaf_name(*type, syntax_, source_) : std::nullopt});
    });
  }

  const Syntax& syntax_;
  std::string_view source_;
  std::string_view path_;
  std::vector<Reference> calls_, inheritance_, reads_, writes_, types_;
  std::vector<graph::Scope> scopes_;
  std::vector<PendingBinding> pending_;
  std::vector<TypePending> type_stack_;  // reused by emit_type_node
};

}  // namespace

WalkResult walk_file(TSNode root, const Syntax& syntax, std::string_view source, std::string_view path) {
  Walker walker(syntax, source, path);
  std::vector<Frame> stack;  // stack.back() is the parent of the cursor's node
  Frame top{root, syntax.kind(root), 0, ScopeReach::Hidden, 0};
  walker.visit(top, nullptr, nullptr);
  stack.push_back(top);
  ts::Cursor cursor(root);
  bool more = cursor.to_first_child();
  while (more) {
    Frame at{cursor.node(), Kind::Other, cursor.field_id(), ScopeReach::Hidden, 0};
    at.kind = syntax.kind(at.node);
    walker.visit(at, &stack.back(), stack.size() >= 2 ? &stack[stack.size() - 2] : nullptr);
    if (cursor.to_first_child()) {
      stack.push_back(at);
      continue;
    }
    while (!cursor.to_next_sibling()) {
      if (stack.size() == 1 || !cursor.to_parent()) {
        more = false;
        break;
      }
      stack.pop_back();
    }
  }
  return std::move(walker).finish();
}

}  // namespace vornik::extract::cpp

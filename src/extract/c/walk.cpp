// The one pre-order walk behind every C pass after the symbols: calls, type references, reads,
// writes, scopes and local bindings. Each pass keeps its own list and its own idea of which
// nodes it visits (the type pass stops at parameters and fields, the scope pass enters only
// a function's body, the binding pass never enters a declarator), so the lists come out as
// separate recursive walks would make them, with a tree cursor and no recursion.
#include <iterator>

#include "extract/frame/walker.hpp"
#include "extract/c/passes.hpp"

namespace vornik::extract::c {
namespace {

using graph::Binding;
using graph::Reference;
using graph::ScopeKind;

using frame::kMinNameBytes;

/// How the scope pass sees a node's children.
enum class ScopeReach : std::uint8_t {
  Hidden,        // not visited, nor anything below
  Visible,       // visited with the frame's scope as the enclosing one
  FunctionBody,  // only the `body` child is entered, as if its children stood in its place
};

struct Frame {
  TSNode node;
  Kind kind;
  TSFieldId field;         // under which the node hangs in its parent; 0 for none
  ScopeReach scope_reach;  // for the children
  std::uint64_t scope;     // the enclosing scope the children see
  bool types_reach;        // the type pass visits the children
  bool bindings_reach;     // the binding pass visits the children
};

/// A local or parameter binding whose scope is settled once the scope list is complete.
struct PendingBinding {
  std::string name;
  std::uint64_t intro;
  BindingKind kind;  // a Local at file level is dropped
};

class Walker {
 public:
  Walker(const Syntax& syntax, std::string_view source, std::string_view path)
      : syntax_(syntax), source_(source), path_(path) {
    scopes_.push_back(graph::Scope{std::nullopt, graph::ByteSpan{0, source.size()}, ScopeKind::Module});
  }

  /// Visits `at` (parent null above the root) and fills in what its children inherit.
  void visit(Frame& at, const Frame* parent) {
    add_reference_passes(at, parent);
    add_scope(at, parent);
    add_bindings(at, parent);
  }

  WalkResult finish() && {
    WalkResult result;
    result.references = std::move(calls_);
    result.references.reserve(result.references.size() + types_.size() + reads_.size() + writes_.size());
    for (std::vector<Reference>* list : {&types_, &reads_, &writes_}) {
      std::move(list->begin(), list->end(), std::back_inserter(result.references));
    }
    const ScopeIndex index(scopes_);
    result.bindings.reserve(pending_.size());
    for (PendingBinding& pending : pending_) {
      const std::optional<std::uint64_t> scope = index.innermost(pending.intro);
      if (pending.kind == BindingKind::Local && scope == 0) continue;
      result.bindings.push_back(Binding{scope.value_or(0), std::move(pending.name), pending.intro, pending.kind,
                                        graph::BindingTarget::local(), std::nullopt});
    }
    result.scopes = std::move(scopes_);
    return result;
  }

 private:
  void add_reference_passes(Frame& at, const Frame* parent) {
    const bool types_visit = parent == nullptr || parent->types_reach;
    at.types_reach = types_visit;
    switch (at.kind) {
      case Kind::Identifier:
        if (parent != nullptr) add_identifier(at, *parent);
        break;
      case Kind::AssignmentExpression:
        push_assignment_write(at.node, syntax_.left, source_, path_, writes_);
        break;
      case Kind::FunctionDefinition:
        if (types_visit) add_type(at.node, graph::TypeRefContext::ReturnType);
        break;
      case Kind::ParameterDeclaration:
        if (types_visit) add_type(at.node, graph::TypeRefContext::ParameterType);
        at.types_reach = false;
        break;
      case Kind::FieldDeclaration:
        if (types_visit) add_type(at.node, graph::TypeRefContext::Field);
        at.types_reach = false;
        break;
      default:
        break;
    }
  }

  // The callee of a call (what the call query captures), or else a read unless the identifier
  // is the name a declarator declares, the callee or the target of an assignment.
  void add_identifier(const Frame& at, const Frame& parent) {
    const std::string_view name = node_text(at.node, source_);
    if (name.size() < kMinNameBytes) return;
    const bool is_callee = parent.kind == Kind::CallExpression && at.field == syntax_.function;
    if (is_callee) push_ref(calls_, name, at.node, path_, RefRole::Call);
    bool read = true;
    switch (parent.kind) {
      case Kind::Declaration:
      case Kind::InitDeclarator:
      case Kind::TypeDefinition:
      case Kind::ArrayDeclarator:
      case Kind::PointerDeclarator:
      case Kind::FunctionDeclarator:
      case Kind::FunctionDefinition:
      case Kind::AttributedDeclarator:
      case Kind::ParameterDeclaration:
        read = at.field != syntax_.declarator;
        break;
      case Kind::CallExpression:
        read = !is_callee;
        break;
      case Kind::AssignmentExpression:
        read = at.field != syntax_.left;
        break;
      case Kind::ParenthesizedDeclarator:
        read = false;
        break;
      default:
        break;
    }
    if (read) push_ref(reads_, name, at.node, path_, RefRole::Read);
  }

  // The base type a declaration names: a type name, or the tag of a struct, union or enum.
  void add_type(TSNode declaration, graph::TypeRefContext context) {
    const std::optional<TSNode> type = field_child(declaration, syntax_.type);
    if (!type) return;
    switch (syntax_.kind(*type)) {
      case Kind::TypeIdentifier:
        push_type_ref(types_, node_text(*type, source_), *type, path_, context);
        return;
      case Kind::StructSpecifier:
      case Kind::UnionSpecifier:
      case Kind::EnumSpecifier:
        if (std::optional<TSNode> name = field_child(*type, syntax_.name)) {
          push_type_ref(types_, node_text(*name, source_), *name, path_, context);
        }
        return;
      default:
        return;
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
      case ScopeReach::FunctionBody:
        if (at.field == syntax_.body) at.scope_reach = ScopeReach::Visible;
        return;
      case ScopeReach::Visible:
        break;
    }
    switch (at.kind) {
      case Kind::CompoundStatement:
        at.scope = push_scope(at.node, parent->scope, ScopeKind::Block);
        at.scope_reach = ScopeReach::Visible;
        return;
      case Kind::FunctionDefinition:
        at.scope = push_scope(at.node, parent->scope, ScopeKind::Function);
        at.scope_reach = ScopeReach::FunctionBody;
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

  void add_bindings(Frame& at, const Frame* parent) {
    at.bindings_reach = parent == nullptr || parent->bindings_reach;
    if (!at.bindings_reach) return;
    if (parent != nullptr && parent->kind == Kind::Declaration && at.field == syntax_.declarator) {
      // A declarator child is named, never entered.
      if (std::optional<DeclaratorName> named = declarator_name(at.node, syntax_, source_, Dialect::C)) {
        pending_.push_back({std::move(named->name), ts_node_start_byte(at.node), BindingKind::Local});
      }
      at.bindings_reach = false;
      return;
    }
    if (at.kind == Kind::FunctionDefinition) add_parameters(at.node);
  }

  void add_parameters(TSNode definition) {
    const std::optional<TSNode> declarator = field_child(definition, syntax_.declarator);
    if (!declarator) return;
    const std::optional<TSNode> function = find_function_declarator(*declarator, syntax_);
    if (!function) return;
    const std::optional<TSNode> parameters = field_child(*function, syntax_.parameters);
    if (!parameters) return;
    for_each_child(*parameters, [&](TSNode parameter, TSFieldId) {
      if (syntax_.kind(parameter) != Kind::ParameterDeclaration) return;
      const std::optional<TSNode> declarator = field_child(parameter, syntax_.declarator);
      if (!declarator) return;
      if (std::optional<DeclaratorName> named = declarator_name(*declarator, syntax_, source_, Dialect::C)) {
        pending_.push_back({std::move(named->name), ts_node_start_byte(*declarator), BindingKind::Param});
      }
    });
  }

  const Syntax& syntax_;
  std::string_view source_;
  std::string_view path_;
  std::vector<Reference> calls_, types_, reads_, writes_;
  std::vector<graph::Scope> scopes_;
  std::vector<PendingBinding> pending_;
};

}  // namespace

WalkResult walk_file(TSNode root, const Syntax& syntax, std::string_view source, std::string_view path) {
  Walker walker(syntax, source, path);
  std::vector<Frame> stack;  // stack.back() is the parent of the cursor's node
  Frame top{root, syntax.kind(root), 0, ScopeReach::Hidden, 0, true, true};
  walker.visit(top, nullptr);
  stack.push_back(top);
  ts::Cursor cursor(root);
  bool more = cursor.to_first_child();
  while (more) {
    Frame at{cursor.node(), Kind::Other, cursor.field_id(), ScopeReach::Hidden, 0, true, true};
    at.kind = syntax.kind(at.node);
    walker.visit(at, &stack.back());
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

}  // namespace vornik::extract::c

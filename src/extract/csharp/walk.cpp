// C# references, scopes and local bindings from one walk of the tree: calls (what the call and
// self queries match), inheritance, imports, type references, reads, writes, scopes, and
// parameters and locals.
//
// Every pass keeps its own list, so the result is what running the passes one after another
// over the whole tree gives. A call is recorded where the query cursor completes its match:
// at the callee, so calls come in the callees' document order.
#include <array>

#include "extract/csharp/passes.hpp"
#include "extract/frame/walk.hpp"
#include "extract/frame/walker.hpp"
#include "extract/ts.hpp"

namespace vornik::extract::csharp {

using graph::TypeRefContext;

namespace {

using graph::BindingKind;
using graph::RefRole;
using graph::ScopeKind;

/// What a node hands to its children.
struct Frame {
  TSNode node;
  Kind kind = Kind::Other;
  TSFieldId field = 0;         // the field it hangs under in its parent, looked up only where read
  std::uint64_t scope = 0;     // the scope its children lie in
  bool scope_visible = true;   // reached by the scope walk
  bool scope_owner = false;    // a namespace, type, method or constructor: only its body is walked on
};

std::optional<ScopeKind> owner_scope_kind(Kind kind) {
  switch (kind) {
    case Kind::MethodDeclaration:
    case Kind::ConstructorDeclaration:
      return ScopeKind::Function;
    case Kind::ClassDeclaration:
    case Kind::StructDeclaration:
    case Kind::RecordDeclaration:
    case Kind::InterfaceDeclaration:
    case Kind::EnumDeclaration:
      return ScopeKind::Type;
    case Kind::NamespaceDeclaration:
    case Kind::FileScopedNamespaceDeclaration:
      return ScopeKind::Module;
    default:
      return std::nullopt;
  }
}

bool is_declared_name(Kind parent) {
  switch (parent) {
    case Kind::Parameter:
    case Kind::GenericName:
    case Kind::VariableDeclarator:
    case Kind::MemberAccessExpression:
    case Kind::ClassDeclaration:
    case Kind::StructDeclaration:
    case Kind::RecordDeclaration:
    case Kind::InterfaceDeclaration:
    case Kind::EnumDeclaration:
    case Kind::MethodDeclaration:
    case Kind::ConstructorDeclaration:
    case Kind::PropertyDeclaration:
    case Kind::EnumMemberDeclaration:
      return true;
    default:
      return false;
  }
}

class Walker : public frame::Walker<Syntax> {
 public:
  Walker(const frame::Input<Syntax>& in, std::string_view module_id_text)
      : frame::Walker<Syntax>(in, module_id_text), scratch_(in.root) {}

  Frame visit(TSNode node, frame::FieldOf field_of, std::vector<Frame>& ancestors) {
    const Kind kind = syntax_.kind(node);
    Frame* parent = ancestors.empty() ? nullptr : &ancestors.back();
    Frame self{node, kind};
    // Whether the node is its parent's child under `type` or `returns`: the first one there is.
    bool is_type_child = false;
    if (parent != nullptr) {
      self.scope = parent->scope;
      if (reads_field(kind, *parent)) self.field = field_of;
      if (kind == Kind::Identifier && self.field != 0 && (self.field == syntax_.type || self.field == syntax_.returns))
        is_type_child = first_under_its_field(node, parent->node, self.field);
    }
    const TSFieldId field = self.field;

    switch (kind) {
      case Kind::Identifier:
        add_call(node, field, ancestors);
        add_read(node, field, parent, is_type_child);
        break;
      case Kind::BaseList:
        collect_inheritance(node);
        break;
      case Kind::UsingDirective:
        collect_import(node);
        break;
      case Kind::AssignmentExpression:
        add_write(node);
        break;
      default:
        break;
    }
    add_type_references(node, kind);
    open_scope(self, field, parent);
    add_bindings(node, kind);
    return self;
  }

 private:
  // Whether a pass reads the field of a node of `kind` under `parent`: an identifier's (calls and
  // reads), a call's name parts' (a call below asks for them) and an owner's parts' (only its body
  // is walked on). Every other node leaves it unlooked-up.
  static bool reads_field(Kind kind, const Frame& parent) {
    return kind == Kind::Identifier || kind == Kind::GenericName || kind == Kind::MemberAccessExpression ||
           kind == Kind::QualifiedName || (parent.scope_visible && parent.scope_owner);
  }

  // Whether no child the walk visits before `node` (under `parent`) hangs under `field` too.
  bool first_under_its_field(TSNode node, TSNode parent, TSFieldId field) {
    scratch_.reset(parent);
    if (!scratch_.to_first_child()) return false;
    do {
      const TSNode child = scratch_.node();
      if (ts_node_eq(child, node)) return true;
      const bool visited = ts_node_is_named(child) || ts_node_child_count(child) > 0;
      if (visited && scratch_.field_id() == field) return false;
    } while (scratch_.to_next_sibling());
    return false;
  }

  // --- calls ---------------------------------------------------------------------------------

  // The receiver of a member call: a named expression is the qualifier; `this` marks the call
  // as a self call; anything else (`base`) matches no pattern.
  enum class Receiver : std::uint8_t { None, Qualifier, Self };

  Receiver receiver_of(TSNode member_access, std::optional<TSNode>& qualifier) const {
    const std::optional<TSNode> expression = frame::field_child(member_access, syntax_.expression);
    if (!expression) return Receiver::None;
    if (ts_node_is_named(*expression)) {
      qualifier = expression;
      return Receiver::Qualifier;
    }
    return syntax_.kind(*expression) == Kind::This ? Receiver::Self : Receiver::None;
  }

  void add_call(TSNode identifier, TSFieldId field, const std::vector<Frame>& ancestors) {
    const std::size_t depth = ancestors.size();
    if (depth == 0) return;
    const Frame& parent = ancestors[depth - 1];
    const Frame* grandparent = depth >= 2 ? &ancestors[depth - 2] : nullptr;
    const Frame* great = depth >= 3 ? &ancestors[depth - 3] : nullptr;
    const auto is = [](const Frame* frame, Kind kind) { return frame != nullptr && frame->kind == kind; };

    std::optional<TSNode> qualifier;
    Receiver receiver = Receiver::None;
    const TSFieldId function = syntax_.function, name = syntax_.name, type = syntax_.type;
    if (parent.kind == Kind::InvocationExpression && field == function) {
      // f(x)
    } else if (parent.kind == Kind::GenericName && is(grandparent, Kind::InvocationExpression) &&
               parent.field == function) {
      // f<T>(x)
    } else if (parent.kind == Kind::MemberAccessExpression && field == name &&
               is(grandparent, Kind::InvocationExpression) && parent.field == function) {
      receiver = receiver_of(parent.node, qualifier);
      if (receiver == Receiver::None) return;
    } else if (parent.kind == Kind::GenericName && is(grandparent, Kind::MemberAccessExpression) &&
               parent.field == name && is(great, Kind::InvocationExpression) && grandparent->field == function) {
      receiver = receiver_of(grandparent->node, qualifier);
      if (receiver == Receiver::None) return;
    } else if (parent.kind == Kind::ObjectCreationExpression && field == type) {
      // new T()
    } else if (parent.kind == Kind::QualifiedName && field == name && is(grandparent, Kind::ObjectCreationExpression) &&
               parent.field == type) {
      // new a.T()
    } else if (parent.kind == Kind::GenericName && is(grandparent, Kind::ObjectCreationExpression) &&
               parent.field == type) {
      // new T<U>()
    } else {
      return;
    }
    if (!push_call(identifier)) return;
    if (receiver == Receiver::Self) out_.calls.back().self_receiver = true;
    if (!qualifier) return;
    // A chain of n calls repeats its receivers' text n times over: counted against the limit
    // before the text is read.
    if (!charge_qualifier(ts_node_end_byte(*qualifier) - ts_node_start_byte(*qualifier))) return;
    out_.calls.back().qualifier = std::string(node_text(*qualifier, source_));
  }

  // --- inheritance and imports -----------------------------------------------------------------

  std::string_view simple_name(TSNode type) const { return simple_type_name(node_text(type, source_), "."); }

  void collect_inheritance(TSNode base_list) {
    for_each_child(base_list, [&](TSNode base, TSFieldId) {
      switch (syntax_.kind(base)) {
        case Kind::Identifier:
          push_ref(out_.inheritance, node_text(base, source_), base, path_, RefRole::IsImplementation);
          break;
        case Kind::GenericName:
        case Kind::QualifiedName:
          push_ref(out_.inheritance, simple_name(base), base, path_, RefRole::IsImplementation);
          break;
        default:
          break;
      }
    });
  }

  void collect_import(TSNode directive) {
    if (frame::field_child(directive, syntax_.name)) return;  // an alias: using X = A.B;
    std::optional<TSNode> imported;
    for_each_child(directive, [&](TSNode child, TSFieldId) {
      const Kind kind = syntax_.kind(child);
      if (!imported && (kind == Kind::Identifier || kind == Kind::QualifiedName)) imported = child;
    });
    if (!imported) return;
    const std::string_view text = node_text(*imported, source_);
    const std::size_t dot = text.rfind('.');
    if (syntax_.kind(*imported) == Kind::Identifier || dot == std::string_view::npos) {
      push_import_ref(out_.imports, text, *imported, path_, module_id_text_, "");
      return;
    }
    const TSNode at = frame::field_child(*imported, syntax_.name).value_or(*imported);
    push_import_ref(out_.imports, text.substr(dot + 1), at, path_, module_id_text_, text.substr(0, dot));
  }

  // --- type references ------------------------------------------------------------------------

  void add_type_references(TSNode node, Kind kind) {
    if (const std::optional<frame::DeclaredType> type = frame::declared_type(node, kind, type_fields_)) {
      type_leaf(type->node, type->context);
      return;
    }
    if (kind != Kind::FieldDeclaration) return;
    for_each_child(node, [&](TSNode declaration, TSFieldId) {
      if (syntax_.kind(declaration) != Kind::VariableDeclaration) return;
      if (const std::optional<TSNode> type = frame::field_child(declaration, syntax_.type))
        type_leaf(*type, TypeRefContext::Field);
    });
  }

  // Tuple and array types nest as deep as the file makes them: a work stack in document order.
  void type_leaf(TSNode root, TypeRefContext context) {
    std::vector<TSNode>& stack = type_stack_;
    drain_stack(stack, root, [&](const TSNode& node) {
      switch (syntax_.kind(node)) {
        case Kind::Identifier:
          push_type_ref(out_.types, node_text(node, source_), node, path_, context);
          break;
        case Kind::GenericName:
        case Kind::QualifiedName:
          push_type_ref(out_.types, simple_name(node), node, path_, context);
          break;
        case Kind::ArrayType:
        case Kind::NullableType:
          if (ts_node_named_child_count(node) > 0) stack.push_back(ts_node_named_child(node, 0));
          break;
        case Kind::PredefinedType:
          break;
        default:
          push_named_children(stack, node);
          break;
      }
    });
  }

  // --- reads and writes ------------------------------------------------------------------------

  void add_read(TSNode node, TSFieldId field, const Frame* parent, bool is_type_child) {
    const std::string_view name = node_text(node, source_);
    if (!long_enough(name) || parent == nullptr || is_type_child) return;
    switch (parent->kind) {
      case Kind::QualifiedName:
      case Kind::UsingDirective:
        return;
      case Kind::InvocationExpression:
        if (field == syntax_.function) return;
        break;
      case Kind::AssignmentExpression:
        if (field == syntax_.left) return;
        break;
      default:
        if (field == syntax_.name && is_declared_name(parent->kind)) return;
        break;
    }
    push_ref(out_.reads, name, node, path_, RefRole::Read);
  }

  // As in the C family: an assignment, compound ones included, to a plain name.
  void add_write(TSNode assignment) { write_to_plain_name(assignment, syntax_.left, Kind::Identifier); }

  // --- scopes ----------------------------------------------------------------------------------

  // A namespace, type, method or constructor walks on with its body's children only: its own
  // body block makes no Block scope, and its other parts are not walked at all.
  void open_scope(Frame& self, TSFieldId field, const Frame* parent) {
    open_owner_scope(self, field, parent, owner_scope_kind(self.kind), self.kind == Kind::Block);
  }

  // --- bindings --------------------------------------------------------------------------------

  void collect_params(TSNode parameters) {
    for_each_named_child(parameters, [&](TSNode parameter, TSFieldId) {
      if (syntax_.kind(parameter) != Kind::Parameter) return;
      const std::optional<TSNode> name = frame::field_child(parameter, syntax_.name);
      if (!name) return;
      const std::optional<TSNode> type = frame::field_child(parameter, syntax_.type);
      bind(*name, BindingKind::Param, type ? std::optional<std::string>(simple_name(*type)) : std::nullopt);
    });
  }

  // `var` takes the type of `new T(...)` as the initializer.
  std::optional<std::string> implicit_type(TSNode declarator) const {
    std::optional<TSNode> initializer;
    for_each_child(declarator, [&](TSNode child, TSFieldId field) {
      if (!initializer && ts_node_is_named(child) && field != syntax_.name) initializer = child;
    });
    if (!initializer || syntax_.kind(*initializer) != Kind::ObjectCreationExpression) return std::nullopt;
    const std::optional<TSNode> created = frame::field_child(*initializer, syntax_.type);
    if (!created) return std::nullopt;
    return std::string(simple_name(*created));
  }

  void collect_locals(TSNode statement) {
    for_each_child(statement, [&](TSNode declaration, TSFieldId) {
      if (syntax_.kind(declaration) != Kind::VariableDeclaration) return;
      const std::optional<TSNode> type = frame::field_child(declaration, syntax_.type);
      const bool is_implicit = type && syntax_.kind(*type) == Kind::ImplicitType;
      // A written type is read once for all the declarators that share it.
      std::optional<std::string> written;
      if (type && !is_implicit) written = std::string(simple_name(*type));
      for_each_child(declaration, [&](TSNode declarator, TSFieldId) {
        if (syntax_.kind(declarator) != Kind::VariableDeclarator) return;
        const std::optional<TSNode> name = frame::first_child_of_kind(syntax_.kinds, declarator, Kind::Identifier);
        if (!name || !long_enough(node_text(*name, source_))) return;
        bind(*name, BindingKind::Local, is_implicit ? implicit_type(declarator) : written, true);
      });
    });
  }

  void add_bindings(TSNode node, Kind kind) {
    switch (kind) {
      case Kind::MethodDeclaration:
      case Kind::ConstructorDeclaration:
        if (const std::optional<TSNode> parameters = frame::field_child(node, syntax_.parameters))
          collect_params(*parameters);
        return;
      case Kind::LocalDeclarationStatement:
        collect_locals(node);
        return;
      case Kind::ForeachStatement:
        if (const std::optional<TSNode> left = frame::field_child(node, syntax_.left);
            left && syntax_.kind(*left) == Kind::Identifier)
          bind(*left, BindingKind::Local, std::nullopt, true);
        return;
      case Kind::CatchClause:
        if (const std::optional<TSNode> declaration =
                frame::first_child_of_kind(syntax_.kinds, node, Kind::CatchDeclaration)) {
          if (const std::optional<TSNode> name = frame::field_child(*declaration, syntax_.name))
            bind(*name, BindingKind::Param);
        }
        return;
      default:
        return;
    }
  }

  // The declarations that name their type under a field of their own (a field declaration names
  // it in each of its variable declarations).
  const std::array<frame::TypeField<Kind>, 3> type_fields_{{
      {Kind::Parameter, syntax_.type, TypeRefContext::ParameterType},
      {Kind::MethodDeclaration, syntax_.returns, TypeRefContext::ReturnType},
      {Kind::PropertyDeclaration, syntax_.type, TypeRefContext::Field},
  }};
  std::vector<TSNode> type_stack_;  // reused by type_leaf
  ts::Cursor scratch_;               // looks at a node's siblings without a cursor of its own each time
};

}  // namespace

Result<WalkResult> walk_file(const Input& in, std::string_view module_id_text) {
  return frame::walk_file<Walker, Frame>(in, module_id_text);
}

}  // namespace vornik::extract::csharp

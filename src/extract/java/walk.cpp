// Java references, scopes and local bindings from one walk of the tree: calls with their
// receivers (what the call, self and receiver queries match), inheritance, imports, type
// references, reads, writes, scopes, and parameters and locals.
//
// Every pass keeps its own list, so the result is what running the passes one after another
// over the whole tree gives. A call is recorded where the query cursor completes its match:
// at the callee, so calls come in the callees' document order.
#include <algorithm>
#include <array>

#include "extract/frame/walk.hpp"
#include "extract/frame/walker.hpp"
#include "extract/java/passes.hpp"

namespace vornik::extract::java {

using graph::Reference;
using graph::TypeRefContext;

namespace {

using graph::BindingKind;
using graph::RefRole;
using graph::ScopeKind;

/// What a node hands to its children.
struct Frame {
  TSNode node;
  Kind kind = Kind::Other;
  std::uint64_t scope = 0;     // the scope its children lie in
  bool scope_visible = true;   // reached by the scope walk
  bool scope_owner = false;    // a type, method or lambda scope: only its body is walked on
  bool in_import = false;      // the node or an ancestor is an import declaration
  bool import_name = false;    // import or package declaration, or a scoped name inside one
  TSNode object{};             // a method invocation's object, once the walk has passed it
};

std::optional<ScopeKind> owner_scope_kind(Kind kind) {
  switch (kind) {
    case Kind::ClassDeclaration:
    case Kind::EnumDeclaration:
    case Kind::RecordDeclaration:
    case Kind::InterfaceDeclaration:
    case Kind::AnnotationTypeDeclaration:
      return ScopeKind::Type;
    case Kind::MethodDeclaration:
    case Kind::ConstructorDeclaration:
    case Kind::CompactConstructorDeclaration:
    case Kind::LambdaExpression:
      return ScopeKind::Function;
    default:
      return std::nullopt;
  }
}

class Walker : public frame::Walker<Syntax> {
 public:
  using frame::Walker<Syntax>::Walker;

  // The field is looked up only for the nodes whose passes read it: most nodes need none.
  Frame visit(TSNode node, frame::FieldOf field_of, std::vector<Frame>& ancestors) {
    const Kind kind = syntax_.kind(node);
    Frame* parent = ancestors.empty() ? nullptr : &ancestors.back();
    Frame self{node, kind};
    TSFieldId field = 0;
    if (parent != nullptr) {
      self.in_import = parent->in_import;
      self.scope = parent->scope;
      if (needs_field(kind, *parent)) field = field_of;
      // The object comes before the name, so the name's visit finds it noted.
      if (parent->kind == Kind::MethodInvocation && field == syntax_.object && ts_node_is_null(parent->object))
        parent->object = node;
    }

    switch (kind) {
      case Kind::Identifier:
        if (parent != nullptr && parent->kind == Kind::MethodInvocation && field == syntax_.name)
          add_call(node, parent->object);
        add_read(node, field, parent);
        break;
      case Kind::TypeIdentifier:
        if (parent != nullptr && parent->kind == Kind::ObjectCreationExpression && field == syntax_.type)
          add_call(node, std::nullopt);
        break;
      case Kind::ClassDeclaration:
      case Kind::InterfaceDeclaration:
        collect_inheritance(node, kind);
        break;
      case Kind::ImportDeclaration:
        if (!self.in_import) collect_import(node);
        self.in_import = true;
        break;
      case Kind::AssignmentExpression:
      case Kind::OperatorAssignment:
        add_write(node);
        break;
      default:
        break;
    }
    add_type_references(node, kind);
    self.import_name = kind == Kind::ImportDeclaration || kind == Kind::PackageDeclaration ||
                       ((kind == Kind::ScopedIdentifier || kind == Kind::ScopedTypeIdentifier) && parent != nullptr &&
                        parent->import_name);
    open_scope(self, field, parent);
    add_bindings(node, kind);
    return self;
  }

 private:
  // Whether a pass reads the field a node of `kind` hangs under in `parent`: a call's name or
  // object, a name a read skips by its field, or a part of a scope owner, whose body alone is walked
  // on.
  static bool needs_field(Kind kind, const Frame& parent) {
    if (parent.kind == Kind::MethodInvocation || (parent.scope_visible && parent.scope_owner)) return true;
    if (kind == Kind::TypeIdentifier) return parent.kind == Kind::ObjectCreationExpression;
    if (kind != Kind::Identifier) return false;
    return parent.kind == Kind::FieldAccess || parent.kind == Kind::AssignmentExpression ||
           is_declared_name(parent.kind);
  }

  // --- calls ---------------------------------------------------------------------------------

  // `object` is the object of the method invocation whose name the callee is: a null node when it
  // has none, none for `new`.
  void add_call(TSNode callee, std::optional<TSNode> object) {
    if (!push_call(callee) || !object || ts_node_is_null(*object)) return;
    Reference& call = out_.calls.back();
    switch (syntax_.kind(*object)) {
      case Kind::This:
        call.self_receiver = true;
        break;
      case Kind::Identifier:
        if (std::optional<std::string_view> receiver = node_text_if_valid(*object, source_))
          call.qualifier = std::string(*receiver);
        break;
      default:
        break;
    }
  }

  // --- inheritance and imports -----------------------------------------------------------------

  void push_implementation(TSNode type) {
    push_ref(out_.inheritance, simple_type_name(node_text(type, source_), "."), type, path_,
             RefRole::IsImplementation);
  }

  void push_type_list(TSNode holder) {
    const std::optional<TSNode> list = frame::first_child_of_kind(syntax_.kinds, holder, Kind::TypeList);
    if (!list) return;
    for_each_named_child(*list, [&](TSNode type, TSFieldId) { push_implementation(type); });
  }

  void collect_inheritance(TSNode node, Kind kind) {
    if (kind == Kind::ClassDeclaration) {
      if (const std::optional<TSNode> superclass = frame::field_child(node, syntax_.superclass)) {
        if (ts_node_named_child_count(*superclass) > 0) push_implementation(ts_node_named_child(*superclass, 0));
      }
      if (const std::optional<TSNode> interfaces = frame::field_child(node, syntax_.interfaces))
        push_type_list(*interfaces);
      return;
    }
    if (const std::optional<TSNode> extends =
            frame::first_child_of_kind(syntax_.kinds, node, Kind::ExtendsInterfaces))
      push_type_list(*extends);
  }

  void collect_import(TSNode node) {
    std::optional<TSNode> scoped, identifier;
    bool wildcard = false;
    for_each_child(node, [&](TSNode child, TSFieldId) {
      switch (syntax_.kind(child)) {
        case Kind::ScopedIdentifier:
          if (!scoped) scoped = child;
          break;
        case Kind::Identifier:
          if (!identifier) identifier = child;
          break;
        case Kind::Asterisk:
          wildcard = true;
          break;
        default:
          break;
      }
    });
    if (wildcard) return;
    if (scoped) {
      const std::optional<TSNode> name = frame::field_child(*scoped, syntax_.name);
      if (!name) return;
      const std::optional<TSNode> scope = frame::field_child(*scoped, syntax_.scope);
      const std::string_view from = scope ? node_text(*scope, source_) : std::string_view();
      push_import_ref(out_.imports, node_text(*name, source_), *name, path_, module_id_text_, from);
      return;
    }
    if (identifier) push_import_ref(out_.imports, node_text(*identifier, source_), *identifier, path_, module_id_text_, "");
  }

  // --- type references -------------------------------------------------------------------------

  void add_type_references(TSNode node, Kind kind) {
    if (const std::optional<frame::DeclaredType> type = frame::declared_type(node, kind, type_fields_)) {
      type_leaf(type->node, type->context);
    } else if (kind == Kind::SpreadParameter && ts_node_named_child_count(node) > 0) {
      type_leaf(ts_node_named_child(node, 0), TypeRefContext::ParameterType);
    }
  }

  // Generic arguments nest as deep as the file makes them: a work stack in document order.
  void type_leaf(TSNode root, TypeRefContext context) {
    std::vector<TypeItem>& stack = type_stack_;
    drain_stack(stack, TypeItem{root, context}, [&](const TypeItem& item) {
      switch (syntax_.kind(item.node)) {
        case Kind::ArrayType:
          if (const std::optional<TSNode> element = frame::field_child(item.node, syntax_.element))
            stack.push_back({*element, item.context});
          break;
        case Kind::GenericType: {
          const std::size_t first = stack.size();
          if (ts_node_named_child_count(item.node) > 0)
            stack.push_back({ts_node_named_child(item.node, 0), item.context});
          if (const std::optional<TSNode> arguments =
                  frame::first_child_of_kind(syntax_.kinds, item.node, Kind::TypeArguments)) {
            for_each_named_child(*arguments, [&](TSNode argument, TSFieldId) {
              if (syntax_.kind(argument) != Kind::Wildcard) {
                stack.push_back({argument, TypeRefContext::GenericArg});
                return;
              }
              for_each_named_child(argument, [&](TSNode bound, TSFieldId) {
                stack.push_back({bound, TypeRefContext::GenericArg});
              });
            });
          }
          std::reverse(stack.begin() + static_cast<std::ptrdiff_t>(first), stack.end());
          break;
        }
        case Kind::TypeIdentifier:
          push_type_ref(out_.types, node_text(item.node, source_), item.node, path_, item.context);
          break;
        case Kind::ScopedTypeIdentifier:
          // Only a `name` child would count; the grammar gives its parts no field.
          if (const std::optional<TSNode> name = frame::field_child(item.node, syntax_.name))
            stack.push_back({*name, item.context});
          break;
        default:
          break;
      }
    });
  }

  // --- reads and writes ------------------------------------------------------------------------

  static bool is_declared_name(Kind parent) {
    switch (parent) {
      case Kind::EnumDeclaration:
      case Kind::FormalParameter:
      case Kind::MethodInvocation:
      case Kind::ClassDeclaration:
      case Kind::RecordDeclaration:
      case Kind::MethodDeclaration:
      case Kind::VariableDeclarator:
      case Kind::InterfaceDeclaration:
      case Kind::ConstructorDeclaration:
      case Kind::AnnotationTypeDeclaration:
      case Kind::CompactConstructorDeclaration:
        return true;
      default:
        return false;
    }
  }

  void add_read(TSNode node, TSFieldId field, const Frame* parent) {
    const std::string_view name = node_text(node, source_);
    if (!long_enough(name)) return;
    if (parent != nullptr) {
      if (parent->import_name) return;
      if (parent->kind == Kind::FieldAccess && field == syntax_.field) return;
      if (parent->kind == Kind::AssignmentExpression && field == syntax_.left) return;
      if (field == syntax_.name && is_declared_name(parent->kind)) return;
    }
    push_ref(out_.reads, name, node, path_, RefRole::Read);
  }

  void add_write(TSNode assignment) { write_to_plain_name(assignment, syntax_.left, Kind::Identifier); }

  // --- scopes ----------------------------------------------------------------------------------

  // A type, method or lambda walks on with its body's children only: its own body block makes
  // no Block scope, and its modifiers, parameters and other parts are not walked at all.
  void open_scope(Frame& self, TSFieldId field, const Frame* parent) {
    open_owner_scope(self, field, parent, owner_scope_kind(self.kind), self.kind == Kind::Block);
  }

  // --- bindings --------------------------------------------------------------------------------

  std::string simple_name(TSNode type) const { return std::string(simple_type_name(node_text(type, source_), ".")); }

  void collect_params(TSNode parameters) {
    for_each_named_child(parameters, [&](TSNode parameter, TSFieldId) {
      switch (syntax_.kind(parameter)) {
        case Kind::FormalParameter:
          if (const std::optional<TSNode> name = frame::field_child(parameter, syntax_.name)) {
            const std::optional<TSNode> type = frame::field_child(parameter, syntax_.type);
            bind(*name, BindingKind::Param, type ? std::optional<std::string>(simple_name(*type)) : std::nullopt);
          }
          break;
        case Kind::SpreadParameter:
          for_each_named_child(parameter, [&](TSNode declarator, TSFieldId) {
            if (syntax_.kind(declarator) != Kind::VariableDeclarator) return;
            if (const std::optional<TSNode> name = frame::field_child(declarator, syntax_.name))
              bind(*name, BindingKind::Param);
          });
          break;
        default:
          break;
      }
    });
  }

  void collect_locals(TSNode declaration) {
    const std::optional<TSNode> type = frame::field_child(declaration, syntax_.type);
    std::optional<std::string> declared;
    if (type) {
      const Kind type_kind = syntax_.kind(*type);
      if ((type_kind == Kind::TypeIdentifier && node_text(*type, source_) != "var") ||
          type_kind == Kind::ScopedTypeIdentifier || type_kind == Kind::GenericType)
        declared = simple_name(*type);
    }
    for_each_child(declaration, [&](TSNode declarator, TSFieldId field) {
      if (field != syntax_.declarator) return;
      const std::optional<TSNode> name = frame::field_child(declarator, syntax_.name);
      if (!name) return;
      std::optional<std::string> type_name = declared;
      if (!type_name) {
        // Without a usable declared type, `new T(...)` as the value tells it.
        const std::optional<TSNode> value = frame::field_child(declarator, syntax_.value);
        if (value && syntax_.kind(*value) == Kind::ObjectCreationExpression) {
          if (const std::optional<TSNode> created = frame::field_child(*value, syntax_.type))
            type_name = simple_name(*created);
        }
      }
      bind(*name, BindingKind::Local, std::move(type_name), true);
    });
  }

  void add_bindings(TSNode node, Kind kind) {
    switch (kind) {
      case Kind::MethodDeclaration:
      case Kind::ConstructorDeclaration:
      case Kind::CompactConstructorDeclaration:
        if (const std::optional<TSNode> parameters = frame::field_child(node, syntax_.parameters))
          collect_params(*parameters);
        return;
      case Kind::LambdaExpression: {
        const std::optional<TSNode> parameters = frame::field_child(node, syntax_.parameters);
        if (!parameters) return;
        switch (syntax_.kind(*parameters)) {
          case Kind::Identifier:
            bind(*parameters, BindingKind::Param);
            return;
          case Kind::FormalParameters:
            collect_params(*parameters);
            return;
          case Kind::InferredParameters:
            for_each_named_child(*parameters, [&](TSNode parameter, TSFieldId) {
              if (syntax_.kind(parameter) == Kind::Identifier) bind(parameter, BindingKind::Param);
            });
            return;
          default:
            return;
        }
      }
      case Kind::LocalVariableDeclaration:
        collect_locals(node);
        return;
      case Kind::EnhancedForStatement:
        if (const std::optional<TSNode> name = frame::field_child(node, syntax_.name))
          bind(*name, BindingKind::Local, std::nullopt, true);
        return;
      case Kind::CatchFormalParameter:
        if (const std::optional<TSNode> name = frame::field_child(node, syntax_.name)) bind(*name, BindingKind::Param);
        return;
      default:
        return;
    }
  }

  struct TypeItem {
    TSNode node;
    TypeRefContext context;
  };
  // The declarations that name their type under the `type` field (a spread parameter has none).
  const std::array<frame::TypeField<Kind>, 3> type_fields_{{
      {Kind::MethodDeclaration, syntax_.type, TypeRefContext::ReturnType},
      {Kind::FieldDeclaration, syntax_.type, TypeRefContext::Field},
      {Kind::FormalParameter, syntax_.type, TypeRefContext::ParameterType},
  }};
  std::vector<TypeItem> type_stack_;  // reused by type_leaf
};

}  // namespace

Result<WalkResult> walk_file(const Input& in, std::string_view module_id_text) {
  return frame::walk_file<Walker, Frame>(in, module_id_text);
}

}  // namespace vornik::extract::java

// Kotlin references, scopes and local bindings from one walk of the tree: calls with their
// receivers (what the call and self queries match), inheritance, imports, type references,
// reads, writes, scopes, and parameters and locals.
//
// Every pass keeps its own list, so the result is what running the passes one after another
// over the whole tree gives. A call is recorded where the query cursor completes its match:
// at the callee, so calls come in the callees' document order.
#include <algorithm>

#include "extract/frame/walk.hpp"
#include "extract/frame/walker.hpp"
#include "extract/kotlin/passes.hpp"
#include "extract/ts.hpp"

namespace vornik::extract::kotlin {

using graph::TypeRefContext;

namespace {

using graph::BindingKind;
using graph::RefRole;
using graph::ScopeKind;

/// How the scope walk treats a node's children.
enum class ScopeMode : std::uint8_t {
  Hidden,        // not reached by the scope walk
  Walk,          // each child is looked at for a scope of its own
  TypeOwner,     // only the children of class and enum bodies are walked
  FunctionOwner, // only the function body is walked, its own braces making no scope
  CtorOwner,     // only the children of the constructor's blocks are walked
  BlocksOnly,    // a function body with braces: only its blocks' children are walked
};

/// What a node hands to its children.
struct Frame {
  TSNode node;
  Kind kind = Kind::Other;
  ScopeMode mode = ScopeMode::Walk;
  std::uint64_t scope = 0;     // the scope its children lie in
  bool types_visible = true;   // the type pass looks at its children
  bool after_params = false;   // function_declaration: its parameter list has gone by
  bool seen_identifier = false;
  bool seen_named = false;
};

bool is_type_kind(Kind kind) {
  return kind == Kind::UserType || kind == Kind::NullableType || kind == Kind::FunctionType ||
         kind == Kind::ParenthesizedType;
}

class Walker : public frame::Walker<Syntax> {
 public:
  Walker(const frame::Input<Syntax>& in, std::string_view module_id_text)
      : frame::Walker<Syntax>(in, module_id_text), scratch_(in.root) {}

  // The field is looked up only where a read's position depends on it.
  Frame visit(TSNode node, frame::FieldOf field, std::vector<Frame>& ancestors) {
    const Kind kind = syntax_.kind(node);
    Frame self{node, kind};
    if (ancestors.empty()) return self;  // the root: scope 0 for its children, seen by every pass
    Frame& parent = ancestors.back();
    const Frame* grandparent = ancestors.size() >= 2 ? &ancestors[ancestors.size() - 2] : nullptr;

    bool first_named_of_call = false;
    if (parent.kind == Kind::CallExpression && ts_node_is_named(node)) {
      first_named_of_call = !parent.seen_named;
      parent.seen_named = true;
    }
    switch (kind) {
      case Kind::Identifier: {
        bool first_identifier = false;
        if (parent.kind == Kind::Parameter || parent.kind == Kind::ClassParameter ||
            parent.kind == Kind::VariableDeclaration) {
          first_identifier = !parent.seen_identifier;
          parent.seen_identifier = true;
        }
        add_calls(node, parent, grandparent);
        if (!is_non_read_position(node, field, parent, first_identifier, first_named_of_call)) add_read(node);
        break;
      }
      case Kind::ClassDeclaration:
      case Kind::ObjectDeclaration:
        collect_inheritance(node);
        break;
      case Kind::Import:
        collect_import(node);
        break;
      case Kind::Assignment:
        add_write(node);
        break;
      default:
        break;
    }
    add_type_references(self, parent);
    open_scope(self, parent);
    add_bindings(node, kind);
    return self;
  }

 private:
  // --- calls ---------------------------------------------------------------------------------

  void add_calls(TSNode identifier, const Frame& parent, const Frame* grandparent) {
    if (parent.kind == Kind::CallExpression) {
      push_call(identifier);
      return;
    }
    if (parent.kind != Kind::NavigationExpression || grandparent == nullptr ||
        grandparent->kind != Kind::CallExpression)
      return;
    // One match per named node before the member name, each giving its text as the qualifier.
    bool on_this = false;
    scratch_.reset(parent.node);
    if (!scratch_.to_first_child()) return;
    do {
      const TSNode sibling = scratch_.node();
      if (ts_node_eq(sibling, identifier)) break;
      if (!ts_node_is_named(sibling)) continue;
      push_call(identifier, sibling);
      if (syntax_.kind(sibling) == Kind::ThisExpression) on_this = true;
    } while (scratch_.to_next_sibling());
    if (on_this) mark_self_call(identifier);
  }

  // --- inheritance and imports -----------------------------------------------------------------

  // The first user_type of the specifier in document order, the specifier itself included.
  std::optional<TSNode> first_user_type(TSNode specifier) {
    scratch_.reset(specifier);
    for (;;) {
      if (syntax_.kind(scratch_.node()) == Kind::UserType) return scratch_.node();
      if (scratch_.to_first_child()) continue;
      while (!scratch_.to_next_sibling()) {
        if (!scratch_.to_parent()) return std::nullopt;
      }
    }
  }

  void collect_inheritance(TSNode declaration) {
    for_each_child(declaration, [&](TSNode list, TSFieldId) {
      if (syntax_.kind(list) != Kind::DelegationSpecifiers) return;
      for_each_child(list, [&](TSNode specifier, TSFieldId) {
        if (syntax_.kind(specifier) != Kind::DelegationSpecifier) return;
        if (const std::optional<TSNode> type = first_user_type(specifier))
          push_ref(out_.inheritance, simple_type_name(node_text(*type, source_), "."), *type, path_,
                   RefRole::IsImplementation);
      });
    });
  }

  void collect_import(TSNode node) {
    if (node_text(node, source_).find('*') != std::string_view::npos) return;
    std::optional<TSNode> name;
    for_each_child(node, [&](TSNode child, TSFieldId) {
      const Kind kind = syntax_.kind(child);
      if (!name && (kind == Kind::Identifier || kind == Kind::QualifiedIdentifier)) name = child;
    });
    if (!name) return;
    const std::string_view text = node_text(*name, source_);
    const std::size_t dot = text.rfind('.');
    if (dot == std::string_view::npos) {
      push_import_ref(out_.imports, text, *name, path_, module_id_text_, "");
      return;
    }
    push_import_ref(out_.imports, text.substr(dot + 1), *name, path_, module_id_text_, text.substr(0, dot));
  }

  // --- type references -------------------------------------------------------------------------

  // The named children of `node` in order on the walker's own cursor, until `fn` returns false:
  // no cursor made and no field looked up per call. `fn` must leave scratch_ alone.
  template <class Fn>
  void scan_named_children(TSNode node, Fn&& fn) {
    scratch_.reset(node);
    if (!scratch_.to_first_child()) return;
    do {
      const TSNode child = scratch_.node();
      if (ts_node_is_named(child) && !fn(child)) return;
    } while (scratch_.to_next_sibling());
  }

  // The first direct child of kind `kind`, named or anonymous.
  std::optional<TSNode> first_child_of(TSNode node, Kind kind) const {
    return frame::first_child_of_kind(syntax_.kinds, node, kind);
  }

  std::optional<TSNode> kotlin_type_child(TSNode node) {
    std::optional<TSNode> found;
    scan_named_children(node, [&](TSNode child) {
      if (is_type_kind(syntax_.kind(child))) found = child;
      return !found;
    });
    return found;
  }

  // Parameters and variables name their own type and hide the rest of their children; a
  // function names its return type after the parameter list and skips a receiver type before it.
  void add_type_references(Frame& self, Frame& parent) {
    if (!parent.types_visible) {
      self.types_visible = false;
      return;
    }
    if (parent.kind == Kind::FunctionDeclaration && ts_node_is_named(self.node)) {
      if (self.kind == Kind::FunctionValueParameters) {
        parent.after_params = true;
      } else if (is_type_kind(self.kind)) {
        if (parent.after_params) type_leaf(self.node, TypeRefContext::ReturnType);
        self.types_visible = false;
        return;
      }
    }
    switch (self.kind) {
      case Kind::Parameter:
      case Kind::ClassParameter:
        if (const std::optional<TSNode> type = kotlin_type_child(self.node))
          type_leaf(*type, TypeRefContext::ParameterType);
        self.types_visible = false;
        return;
      case Kind::VariableDeclaration:
        if (const std::optional<TSNode> type = kotlin_type_child(self.node)) type_leaf(*type, TypeRefContext::Field);
        self.types_visible = false;
        return;
      default:
        return;
    }
  }

  // Type arguments nest as deep as the file makes them: a work stack in document order.
  void type_leaf(TSNode root, TypeRefContext context) {
    std::vector<TypeItem>& stack = type_stack_;
    drain_stack(stack, TypeItem{root, context, false}, [&](const TypeItem& item) {
      if (item.is_name) {
        push_type_ref(out_.types, node_text(item.node, source_), item.node, path_, item.context);
        return;
      }
      const Kind kind = syntax_.kind(item.node);
      const std::size_t first = stack.size();
      scan_named_children(item.node, [&](TSNode child) {
        const Kind child_kind = syntax_.kind(child);
        switch (kind) {
          case Kind::UserType:
            if (child_kind == Kind::Identifier) stack.push_back({child, item.context, true});
            if (child_kind == Kind::TypeArguments) stack.push_back({child, TypeRefContext::GenericArg, false});
            return true;
          case Kind::TypeArguments:
            stack.push_back({child, TypeRefContext::GenericArg, false});
            return true;
          default:
            stack.push_back({child, item.context, false});
            return true;
        }
      });
      std::reverse(stack.begin() + static_cast<std::ptrdiff_t>(first), stack.end());
    });
  }

  // --- reads and writes ------------------------------------------------------------------------

  bool is_last_identifier_child(TSNode node, TSNode parent) {
    std::optional<TSNode> last;
    scratch_.reset(parent);
    if (!scratch_.to_first_child()) return false;
    do {
      if (syntax_.kind(scratch_.node()) == Kind::Identifier) last = scratch_.node();
    } while (scratch_.to_next_sibling());
    return last && ts_node_eq(*last, node);
  }

  static bool is_field(frame::FieldOf field, TSFieldId wanted) { return wanted != 0 && TSFieldId(field) == wanted; }

  bool is_non_read_position(TSNode node, frame::FieldOf field, const Frame& parent, bool first_identifier,
                            bool first_named_of_call) {
    switch (parent.kind) {
      case Kind::Import:
      case Kind::PackageHeader:
      case Kind::QualifiedIdentifier:
      case Kind::UserType:
        return true;
      case Kind::Parameter:
      case Kind::ClassParameter:
      case Kind::VariableDeclaration:
        return first_identifier;
      case Kind::ClassDeclaration:
      case Kind::ObjectDeclaration:
      case Kind::CompanionObject:
      case Kind::FunctionDeclaration:
        return is_field(field, syntax_.name);
      case Kind::TypeAlias:
        return is_field(field, syntax_.type);
      case Kind::Assignment:
        return is_field(field, syntax_.left);
      case Kind::CallExpression:
        return first_named_of_call;
      case Kind::NavigationExpression:
        return is_last_identifier_child(node, parent.node);
      default:
        return false;
    }
  }

  void add_read(TSNode node) {
    const std::string_view name = node_text(node, source_);
    if (long_enough(name)) push_ref(out_.reads, name, node, path_, RefRole::Read);
  }

  void add_write(TSNode assignment) { write_to_plain_name(assignment, syntax_.left, Kind::Identifier); }

  // --- scopes ----------------------------------------------------------------------------------

  void push_scope(Frame& self, std::uint64_t parent_scope, ScopeKind kind, ScopeMode mode) {
    self.scope = add_scope(parent_scope, self.node, kind);
    self.mode = mode;
  }

  void open_scope(Frame& self, const Frame& parent) {
    self.scope = parent.scope;
    self.mode = ScopeMode::Hidden;
    switch (parent.mode) {
      case ScopeMode::Hidden:
        return;
      case ScopeMode::Walk:
        break;
      case ScopeMode::TypeOwner:
        if (self.kind == Kind::ClassBody || self.kind == Kind::EnumClassBody) self.mode = ScopeMode::Walk;
        return;
      case ScopeMode::FunctionOwner:
        if (self.kind == Kind::FunctionBody) {
          const bool braces = first_child_of(self.node, Kind::Block).has_value();
          self.mode = braces ? ScopeMode::BlocksOnly : ScopeMode::Walk;
        }
        return;
      case ScopeMode::CtorOwner:
      case ScopeMode::BlocksOnly:
        if (self.kind == Kind::Block) self.mode = ScopeMode::Walk;
        return;
    }
    switch (self.kind) {
      case Kind::Block:
        return push_scope(self, parent.scope, ScopeKind::Block, ScopeMode::Walk);
      case Kind::LambdaLiteral:
        return push_scope(self, parent.scope, ScopeKind::Function, ScopeMode::Walk);
      case Kind::ClassDeclaration:
      case Kind::ObjectDeclaration:
      case Kind::CompanionObject:
        return push_scope(self, parent.scope, ScopeKind::Type, ScopeMode::TypeOwner);
      case Kind::FunctionDeclaration:
      case Kind::AnonymousFunction:
        return push_scope(self, parent.scope, ScopeKind::Function, ScopeMode::FunctionOwner);
      case Kind::SecondaryConstructor:
        return push_scope(self, parent.scope, ScopeKind::Function, ScopeMode::CtorOwner);
      default:
        self.mode = ScopeMode::Walk;
        return;
    }
  }

  // --- bindings --------------------------------------------------------------------------------

  // Loop variables and properties are locals only inside a function or a block; at the top
  // level and in type bodies they are symbols with definition bindings.
  void bind(TSNode name, BindingKind kind, std::optional<std::string> type_name, bool needs_function_scope) {
    frame::Walker<Syntax>::bind(name, kind, std::move(type_name));
    if (needs_function_scope) only_in_code_scope();
  }

  std::optional<TSNode> first_identifier(TSNode node) { return first_child_of(node, Kind::Identifier); }

  std::string simple_name(TSNode type) const { return std::string(simple_type_name(node_text(type, source_), ".")); }

  void function_parameters(TSNode function) {
    for_each_child(function, [&](TSNode list, TSFieldId) {
      if (syntax_.kind(list) != Kind::FunctionValueParameters) return;
      for_each_named_child(list, [&](TSNode parameter, TSFieldId) {
        if (syntax_.kind(parameter) != Kind::Parameter) return;
        const std::optional<TSNode> name = first_identifier(parameter);
        if (!name) return;
        std::optional<std::string> type_name;
        scan_named_children(parameter, [&](TSNode child) {
          if (syntax_.kind(child) == Kind::UserType) type_name = simple_name(child);
          return !type_name;
        });
        bind(*name, BindingKind::Param, std::move(type_name), false);
      });
    });
  }

  // A declared type names the local; else a call right after the name, `Foo()` or `listOf(1)`.
  std::optional<std::string> property_type_name(TSNode property, TSNode declaration) {
    std::optional<std::string> declared;
    scan_named_children(declaration, [&](TSNode child) {
      if (syntax_.kind(child) == Kind::UserType) declared = simple_name(child);
      return !declared;
    });
    if (declared) return declared;
    std::optional<TSNode> next;
    bool after = false;
    scan_named_children(property, [&](TSNode child) {
      if (after) {
        next = child;
      } else if (ts_node_eq(child, declaration)) {
        after = true;
      }
      return !next;
    });
    if (!next || syntax_.kind(*next) != Kind::CallExpression || ts_node_named_child_count(*next) == 0) return {};
    const TSNode callee = ts_node_named_child(*next, 0);
    if (syntax_.kind(callee) != Kind::Identifier) return {};
    return simple_name(callee);
  }

  void add_bindings(TSNode node, Kind kind) {
    switch (kind) {
      case Kind::FunctionDeclaration:
      case Kind::AnonymousFunction:
      case Kind::SecondaryConstructor:
        return function_parameters(node);
      case Kind::LambdaLiteral:
        for_each_child(node, [&](TSNode list, TSFieldId) {
          if (syntax_.kind(list) != Kind::LambdaParameters) return;
          for_each_child(list, [&](TSNode declaration, TSFieldId) {
            if (syntax_.kind(declaration) != Kind::VariableDeclaration) return;
            if (const std::optional<TSNode> name = first_identifier(declaration))
              bind(*name, BindingKind::Param, std::nullopt, false);
          });
        });
        return;
      case Kind::ForStatement:
      case Kind::PropertyDeclaration: {
        const std::optional<TSNode> declaration = first_child_of(node, Kind::VariableDeclaration);
        if (!declaration) return;
        const std::optional<TSNode> name = first_identifier(*declaration);
        if (!name) return;
        std::optional<std::string> type_name;
        if (kind == Kind::PropertyDeclaration) type_name = property_type_name(node, *declaration);
        bind(*name, BindingKind::Local, std::move(type_name), true);
        return;
      }
      default:
        return;
    }
  }

  struct TypeItem {
    TSNode node;
    TypeRefContext context;
    bool is_name;  // an identifier of a user_type: recorded, not expanded
  };

  ts::Cursor scratch_;  // looks at a few nearby nodes without a cursor of its own each time
  std::vector<TypeItem> type_stack_;        // reused by type_leaf
};

}  // namespace

Result<WalkResult> walk_file(const Input& in, std::string_view module_id_text) {
  return frame::walk_file<Walker, Frame>(in, module_id_text);
}

}  // namespace vornik::extract::kotlin

// Scala references, scopes and local bindings from one walk of the tree: calls with their
// receivers (what the call and self queries match), inheritance, imports, type references,
// reads, writes, scopes, and parameters and values.
//
// Every pass keeps its own list, so the result is what running the passes one after another
// over the whole tree gives. A call is recorded where the query cursor completes its match:
// at the callee, so calls come in the callees' document order.
#include "extract/frame/walk.hpp"
#include "extract/frame/walker.hpp"
#include "extract/scala/passes.hpp"

namespace vornik::extract::scala {

using graph::TypeRefContext;

namespace {

using graph::BindingKind;
using graph::RefRole;
using graph::ScopeKind;

/// How the scope walk treats a node's children.
enum class ScopeMode : std::uint8_t {
  Hidden,  // not reached by the scope walk
  Walk,    // each child is looked at for a scope of its own
  Owner,   // a type or function: only the children of its body are walked
};

/// What a node hands to its children.
struct Frame {
  TSNode node;
  Kind kind = Kind::Other;
  TSFieldId field = 0;  // the field it hangs under in its parent, looked up only where read
  ScopeMode mode = ScopeMode::Walk;
  std::uint64_t scope = 0;  // the scope its children lie in
};

class Walker : public frame::Walker<Syntax> {
 public:
  using frame::Walker<Syntax>::Walker;

  Frame visit(TSNode node, frame::FieldOf field_of, std::vector<Frame>& ancestors) {
    const Kind kind = syntax_.kind(node);
    Frame self{node, kind};
    if (ancestors.empty()) return self;  // the root: scope 0 for its children, seen by every pass
    const Frame& parent = ancestors.back();
    if (reads_field(kind, parent)) self.field = field_of;
    const TSFieldId field = self.field;

    switch (kind) {
      case Kind::Identifier:
        add_call(node, field, ancestors);
        add_read(node, field, parent);
        break;
      case Kind::ExtendsClause:
        collect_inheritance(node);
        break;
      case Kind::ImportDeclaration:
        collect_import(node);
        break;
      case Kind::Parameter:
      case Kind::ClassParameter:
        type_references(node, TypeRefContext::ParameterType);
        break;
      case Kind::ValDefinition:
      case Kind::VarDefinition:
        type_references(node, TypeRefContext::Field);
        bind_value(node);
        break;
      case Kind::FunctionDefinition:
        if (const std::optional<TSNode> type = frame::field_child(node, syntax_.return_type))
          type_leaf(*type, TypeRefContext::ReturnType);
        bind_parameters(node);
        break;
      case Kind::AssignmentExpression:
        add_write(node);
        break;
      default:
        break;
    }
    open_scope(self, parent);
    return self;
  }

 private:
  // Whether a pass reads the field of a node of `kind` under `parent`: an identifier's (calls and
  // reads), a call's function parts' (a call below asks for them) and an owner's parts' (only its
  // body is walked on).
  static bool reads_field(Kind kind, const Frame& parent) {
    return kind == Kind::Identifier || kind == Kind::GenericFunction || kind == Kind::FieldExpression ||
           parent.mode == ScopeMode::Owner;
  }

  // --- calls ---------------------------------------------------------------------------------

  // The frame `up` levels above the node (1: its parent), or none.
  static const Frame* above(const std::vector<Frame>& ancestors, std::size_t up) {
    return ancestors.size() >= up ? &ancestors[ancestors.size() - up] : nullptr;
  }

  bool is_called(const Frame& frame, const std::vector<Frame>& ancestors, std::size_t up) const {
    const Frame* holder = above(ancestors, up);
    return frame.field == syntax_.function && holder != nullptr && holder->kind == Kind::CallExpression;
  }

  // `f(x)`, `f[T](x)`, `a.f(x)` and `a.f[T](x)`; the last two carry the receiver's text.
  void add_call(TSNode identifier, TSFieldId field, const std::vector<Frame>& ancestors) {
    const Frame& parent = ancestors.back();
    if (field == syntax_.function) {
      if (parent.kind == Kind::CallExpression ||
          (parent.kind == Kind::GenericFunction && is_called(parent, ancestors, 2)))
        push_call(identifier);
      return;
    }
    if (field != syntax_.field || parent.kind != Kind::FieldExpression) return;
    const Frame* grandparent = above(ancestors, 2);
    const bool direct = is_called(parent, ancestors, 2);
    const bool generic = !direct && grandparent != nullptr && grandparent->kind == Kind::GenericFunction &&
                         parent.field == syntax_.function && is_called(*grandparent, ancestors, 3);
    if (!direct && !generic) return;
    const std::optional<TSNode> receiver = frame::field_child(parent.node, syntax_.value);
    if (!receiver || !ts_node_is_named(*receiver)) return;
    push_call(identifier, receiver);
    // The self query matches the plain member call on a receiver name reading `this`.
    if (direct && syntax_.kind(*receiver) == Kind::Identifier && node_text(*receiver, source_) == kSelfReceiver)
      mark_self_call(identifier);
  }

  // --- inheritance and imports -----------------------------------------------------------------

  void collect_inheritance(TSNode clause) {
    for_each_named_child(clause, [&](TSNode type, TSFieldId) {
      switch (syntax_.kind(type)) {
        case Kind::Identifier:
        case Kind::TypeIdentifier:
          push_ref(out_.inheritance, text_.text(type), type, path_, RefRole::IsImplementation);
          return;
        case Kind::GenericType:
        case Kind::StableTypeIdentifier:
          if (const std::optional<std::string_view> name = scala_simple_type_name(type, syntax_, text_))
            push_ref(out_.inheritance, *name, type, path_, RefRole::IsImplementation);
          return;
        default:
          return;
      }
    });
  }

  static bool is_wildcard_name(std::string_view name) { return name == "_" || name == "*"; }

  // `import a.b.C`, `import a.b.{C, D => E}`; wildcards, renames and givens import no name.
  void collect_import(TSNode node) {
    std::vector<TSNode> path;
    std::optional<TSNode> selectors;
    bool wildcard_or_alias = false;
    for_each_named_child(node, [&](TSNode child, TSFieldId) {
      switch (syntax_.kind(child)) {
        case Kind::Identifier:
        case Kind::OperatorIdentifier:
          path.push_back(child);
          return;
        case Kind::NamespaceSelectors:
          selectors = child;
          return;
        case Kind::NamespaceWildcard:
        case Kind::AsRenamedIdentifier:
          wildcard_or_alias = true;
          return;
        default:
          return;
      }
    });
    const auto joined = [&](std::size_t count) {
      std::string text;
      for (std::size_t i = 0; i < count; ++i) {
        if (i > 0) text += '.';
        text += node_text(path[i], source_);
      }
      return text;
    };
    if (selectors) {
      const std::string from = joined(path.size());
      for_each_named_child(*selectors, [&](TSNode selector, TSFieldId) {
        if (syntax_.kind(selector) != Kind::Identifier) return;
        const std::string_view name = node_text(selector, source_);
        if (!is_wildcard_name(name)) push_import_ref(out_.imports, name, selector, path_, module_id_text_, from);
      });
      return;
    }
    if (wildcard_or_alias || path.empty()) return;
    const std::string_view name = node_text(path.back(), source_);
    if (is_wildcard_name(name)) return;
    push_import_ref(out_.imports, name, path.back(), path_, module_id_text_, joined(path.size() - 1));
  }

  // --- type references -------------------------------------------------------------------------

  void type_references(TSNode holder, TypeRefContext context) {
    if (const std::optional<TSNode> type = frame::field_child(holder, syntax_.type)) type_leaf(*type, context);
  }

  // Compound and annotated types nest as deep as the file makes them: a work stack in
  // document order. Tuple and function types name nothing; generic types name their base only.
  void type_leaf(TSNode root, TypeRefContext context) {
    std::vector<TSNode>& stack = type_stack_;
    drain_stack(stack, root, [&](const TSNode& node) {
      switch (syntax_.kind(node)) {
        case Kind::TupleType:
        case Kind::FunctionType:
          break;
        case Kind::Identifier:
        case Kind::TypeIdentifier:
          push_type_ref(out_.types, text_.text(node), node, path_, context);
          break;
        case Kind::GenericType:
        case Kind::StableTypeIdentifier:
          if (const std::optional<std::string_view> name = scala_simple_type_name(node, syntax_, text_))
            push_type_ref(out_.types, *name, node, path_, context);
          break;
        default:
          push_named_children(stack, node);
          break;
      }
    });
  }

  // --- reads and writes ------------------------------------------------------------------------

  // `field` is the one the identifier hangs under, 0 when none; no field id of the grammar is 0.
  bool is_non_read_position(TSFieldId field, Kind parent) const {
    switch (parent) {
      case Kind::ImportDeclaration:
      case Kind::NamespaceSelectors:
      case Kind::ArrowRenamedIdentifier:
      case Kind::AsRenamedIdentifier:
        return true;
      case Kind::Parameter:
      case Kind::ClassParameter:
      case Kind::PackageObject:
      case Kind::TypeDefinition:
      case Kind::EnumDefinition:
      case Kind::ClassDefinition:
      case Kind::TraitDefinition:
      case Kind::ObjectDefinition:
      case Kind::FunctionDefinition:
        return field == syntax_.name;
      case Kind::ValDefinition:
      case Kind::VarDefinition:
        return field == syntax_.pattern;
      case Kind::CallExpression:
      case Kind::GenericFunction:
        return field == syntax_.function;
      case Kind::FieldExpression:
        return field == syntax_.field;
      case Kind::AssignmentExpression:
        return field == syntax_.left;
      default:
        return false;
    }
  }

  void add_read(TSNode node, TSFieldId field, const Frame& parent) {
    const std::string_view name = node_text(node, source_);
    if (!long_enough(name) || is_non_read_position(field, parent.kind)) return;
    push_ref(out_.reads, name, node, path_, RefRole::Read);
  }

  void add_write(TSNode assignment) { write_to_plain_name(assignment, syntax_.left, Kind::Identifier); }

  // --- scopes ----------------------------------------------------------------------------------

  void open_scope(Frame& self, const Frame& parent) {
    self.scope = parent.scope;
    self.mode = ScopeMode::Hidden;
    switch (parent.mode) {
      case ScopeMode::Hidden:
        return;
      case ScopeMode::Owner:
        // The body itself opens no scope: its children are walked in the owner's.
        if (self.field == syntax_.body) self.mode = ScopeMode::Walk;
        return;
      case ScopeMode::Walk:
        break;
    }
    std::optional<ScopeKind> kind;
    switch (self.kind) {
      case Kind::Block:
        kind = ScopeKind::Block;
        self.mode = ScopeMode::Walk;
        break;
      case Kind::PackageObject:
      case Kind::EnumDefinition:
      case Kind::ClassDefinition:
      case Kind::TraitDefinition:
      case Kind::ObjectDefinition:
        kind = ScopeKind::Type;
        self.mode = ScopeMode::Owner;
        break;
      case Kind::FunctionDefinition:
        kind = ScopeKind::Function;
        self.mode = ScopeMode::Owner;
        break;
      default:
        self.mode = ScopeMode::Walk;
        return;
    }
    self.scope = add_scope(parent.scope, self.node, *kind);
  }

  // --- bindings --------------------------------------------------------------------------------

  // The declared type's simple name; without one, the class that `new` makes.
  std::optional<std::string> value_type_name(TSNode definition) {
    if (const std::optional<TSNode> type = frame::field_child(definition, syntax_.type)) {
      const std::optional<std::string_view> name = scala_simple_type_name(*type, syntax_, text_);
      return name ? std::optional<std::string>(*name) : std::nullopt;
    }
    const std::optional<TSNode> value = frame::field_child(definition, syntax_.value);
    if (!value || syntax_.kind(*value) != Kind::InstanceExpression) return std::nullopt;
    std::optional<TSNode> created;
    for_each_named_child(*value, [&](TSNode child, TSFieldId field) {
      if (!created && field != syntax_.arguments && syntax_.kind(child) != Kind::TemplateBody) created = child;
    });
    if (!created) return std::nullopt;
    const std::optional<std::string_view> name = scala_simple_type_name(*created, syntax_, text_);
    return name ? std::optional<std::string>(*name) : std::nullopt;
  }

  // Top-level values are symbols with definition bindings; local ones bind here.
  void bind_value(TSNode definition) {
    const std::optional<TSNode> pattern = frame::field_child(definition, syntax_.pattern);
    if (!pattern || syntax_.kind(*pattern) != Kind::Identifier) return;
    const std::string_view name = node_text(*pattern, source_);
    if (!long_enough(name)) return;
    bind(*pattern, BindingKind::Local, value_type_name(definition), true);
  }

  // Parameters bind at the parameter's start, not at its name's.
  void bind_parameters(TSNode function) {
    for_each_child(function, [&](TSNode list, TSFieldId) {
      if (syntax_.kind(list) != Kind::Parameters) return;
      for_each_named_child(list, [&](TSNode parameter, TSFieldId) {
        const Kind kind = syntax_.kind(parameter);
        if (kind != Kind::Parameter && kind != Kind::ClassParameter) return;
        const std::optional<TSNode> name = frame::field_child(parameter, syntax_.name);
        if (!name) return;
        std::optional<std::string> type_name;
        if (const std::optional<TSNode> type = frame::field_child(parameter, syntax_.type)) {
          if (const std::optional<std::string_view> simple = scala_simple_type_name(*type, syntax_, text_))
            type_name = std::string(*simple);
        }
        out_.bindings.push_back(frame::PendingBinding{std::string(node_text(*name, source_)),
                                                      ts_node_start_byte(parameter), BindingKind::Param,
                                                      std::move(type_name), false});
      });
    });
  }

  std::vector<TSNode> type_stack_;  // reused by type_leaf
};

}  // namespace

Result<WalkResult> walk_file(const Input& in, std::string_view module_id_text) {
  return frame::walk_file<Walker, Frame>(in, module_id_text);
}

}  // namespace vornik::extract::scala

// Swift references, scopes and local bindings from one walk of the tree: calls with their self
// and receiver marks (what the call, self and receiver queries match), inheritance, imports,
// type references, reads, writes, scopes, and parameters, loop variables and local properties.
//
// Every pass keeps its own list, so the result is what running the passes one after another
// over the whole tree gives. A call is recorded where the query cursor completes its match: at
// the callee, so calls come in the callees' document order. Queries see one field per child
// (the first the grammar lists), which is the field the walk's cursor reports.
//
// A call's function may be an operator expression: the grammar reads `x + y.f()` as
// call(x + y.f, ()) and `!a.contains(b)` as call(!a.contains, (b)). The callee is then that of
// the rightmost operand, through any nesting of such operators: a plain name or a member after
// '.', read as when it is the call's own function.
#include <algorithm>
#include <array>

#include "extract/frame/child_scopes.hpp"
#include "extract/frame/walk.hpp"
#include "extract/frame/walker.hpp"
#include "extract/swift/passes.hpp"

namespace vornik::extract::swift {

using graph::Reference;
using graph::TypeRefContext;

namespace {

using graph::BindingKind;
using graph::RefRole;
using graph::ScopeKind;

// The scope walk enters a function's or initialiser's body through its first `statements`
// child, and a type through these bodies.
constexpr std::array kTypeBodies = {Kind::ClassBody, Kind::EnumClassBody, Kind::ProtocolBody};

/// What a node hands to its children.
struct Frame {
  TSNode node;
  Kind kind = Kind::Other;
  TSFieldId field = 0;                // the field the node hangs under in its parent, where read
  frame::ChildReach reach{};          // the scope walk's reach into its children
  bool below_parameter = false;       // the type pass does not go below a parameter
  bool self_target = false;           // navigation_expression: a `self` target seen so far
  bool callee = false;                // stands for a call's function: a child of the call, or the
                                      // rightmost operand of an operator that stands for one
  TSFieldId callee_operand = 0;       // an operator that stands for one: its rightmost operand
  std::uint64_t scope = 0;            // the scope its children lie in
  std::int64_t param_owner = -1;      // visit number of the function whose parameters lie below
  std::uint32_t receiver_start = 0;   // navigation_expression: the last plain-name target so far
  std::uint32_t receiver_end = 0;
};

class Walker : public frame::Walker<Syntax> {
 public:
  using frame::Walker<Syntax>::Walker;

  Frame visit(TSNode node, frame::FieldOf field_of, std::vector<Frame>& ancestors) {
    const std::int64_t number = visits_++;
    const Kind kind = syntax_.kind(node);
    Frame* parent = ancestors.empty() ? nullptr : &ancestors.back();
    Frame self{node, kind};
    if (parent != nullptr) {
      self.scope = parent->scope;
      self.param_owner = parent->param_owner;
      if (reads_field(kind, *parent)) self.field = field_of;
      self.callee = parent->kind == Kind::CallExpression ||
                    (parent->callee_operand != 0 && self.field == parent->callee_operand);
      if (self.callee) self.callee_operand = rightmost_operand(self);
    }
    const TSFieldId field = self.field;

    switch (kind) {
      case Kind::SimpleIdentifier:
        add_call(node, field, self.callee, ancestors);
        add_read(node, parent);
        note_target(node, kind, field, parent);
        break;
      case Kind::SelfExpression:
        note_target(node, kind, field, parent);
        break;
      case Kind::ClassDeclaration:
      case Kind::ProtocolDeclaration:
        collect_inheritance(node);
        break;
      case Kind::ImportDeclaration:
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
    add_bindings(self, parent, number);
    return self;
  }

  Result<WalkResult> finish() {
    finish_bindings();
    return frame::Walker<Syntax>::finish();
  }

 private:
  // Whether a pass reads the field of a node of `kind` under `parent`: a name's or `self`'s (calls
  // and their targets), a navigation suffix's (a call below asks for it), a function's parts'
  // (only its body is walked on) and the operands of an operator standing for a call's function
  // (the rightmost one does too). Every other node leaves it unlooked-up.
  bool reads_field(Kind kind, const Frame& parent) const {
    return kind == Kind::SimpleIdentifier || kind == Kind::SelfExpression || kind == Kind::NavigationSuffix ||
           parent.reach.scopes == frame::ChildScopes::OnlyBody || parent.callee_operand != 0;
  }

  // --- calls ---------------------------------------------------------------------------------

  // The field of an operator's rightmost operand, 0 for any other node. A prefix '.' is no
  // operator but an implicit member (`.success(x)`), which names no callee.
  TSFieldId rightmost_operand(const Frame& self) const {
    switch (self.kind) {
      case Kind::BinaryExpression:
        return syntax_.rhs;
      case Kind::NilCoalescingExpression:
        return syntax_.if_nil;
      case Kind::RangeExpression:
        return syntax_.end;
      case Kind::TernaryExpression:
        return syntax_.if_false;
      case Kind::PrefixExpression: {
        const std::optional<TSNode> operation = frame::field_child(self.node, syntax_.operation);
        return operation && text_.text(*operation) == "." ? 0 : syntax_.target;
      }
      case Kind::EffectExpression:
        return syntax_.expr;
      default:
        return 0;
    }
  }

  // A `self` or plain-name target of a navigation_expression, seen before its suffix.
  void note_target(TSNode node, Kind kind, TSFieldId field, Frame* parent) {
    if (parent == nullptr || parent->kind != Kind::NavigationExpression || field != syntax_.target) return;
    if (kind == Kind::SelfExpression) {
      parent->self_target = true;
      return;
    }
    parent->receiver_start = ts_node_start_byte(node);
    parent->receiver_end = ts_node_end_byte(node);
  }

  // `stands_for_callee`: the name is a call's function (a child of the call, or the rightmost
  // operand of an operator that is one).
  void add_call(TSNode callee, TSFieldId field, bool stands_for_callee, const std::vector<Frame>& ancestors) {
    const std::size_t depth = ancestors.size();
    if (depth == 0) return;
    const Frame& parent = ancestors[depth - 1];
    const Frame* navigation = nullptr;
    if (stands_for_callee) {
      // (call_expression (simple_identifier) @callee), or the name after an operator
    } else if (parent.kind == Kind::NavigationSuffix && field == syntax_.suffix && depth >= 3 &&
               parent.field == syntax_.suffix && ancestors[depth - 2].kind == Kind::NavigationExpression &&
               ancestors[depth - 2].callee) {
      navigation = &ancestors[depth - 2];
    } else {
      return;
    }
    if (!push_call(callee) || navigation == nullptr) return;
    Reference& call = out_.calls.back();
    if (navigation->self_target) call.self_receiver = true;
    if (navigation->receiver_end > navigation->receiver_start) {
      const std::string_view receiver =
          source_.substr(navigation->receiver_start, navigation->receiver_end - navigation->receiver_start);
      if (is_valid_utf8(receiver)) call.qualifier = std::string(receiver);
    }
  }

  // --- inheritance and imports -----------------------------------------------------------------

  void collect_inheritance(TSNode node) {
    for_each_child(node, [&](TSNode child, TSFieldId) {
      if (syntax_.kind(child) != Kind::InheritanceSpecifier) return;
      const std::optional<TSNode> parent_type = frame::field_child(child, syntax_.inherits_from);
      if (!parent_type) return;
      push_ref(out_.inheritance, simple_type_name(text_.text(*parent_type), "."), *parent_type, path_,
               RefRole::IsImplementation);
    });
  }

  void collect_import(TSNode node) {
    const std::optional<TSNode> name = frame::first_child_of_kind(syntax_.kinds, node, Kind::Identifier);
    if (!name) return;
    push_ref(out_.imports, simple_type_name(text_.text(*name), "."), *name, path_, RefRole::Import);
  }

  // --- type references -------------------------------------------------------------------------

  void add_type_references(Frame& self, const Frame* parent) {
    if (parent != nullptr && parent->below_parameter) {
      self.below_parameter = true;
      return;
    }
    switch (self.kind) {
      case Kind::Parameter:
        self.below_parameter = true;
        if (const std::optional<TSNode> type = frame::field_child(self.node, syntax_.type))
          type_leaf(*type, TypeRefContext::ParameterType);
        return;
      case Kind::FunctionDeclaration:
        if (const std::optional<TSNode> type = frame::field_child(self.node, syntax_.return_type))
          type_leaf(*type, TypeRefContext::ReturnType);
        return;
      case Kind::PropertyDeclaration:
      case Kind::ProtocolPropertyDeclaration:
        for_each_child(self.node, [&](TSNode child, TSFieldId) {
          if (syntax_.kind(child) != Kind::TypeAnnotation) return;
          if (const std::optional<TSNode> type = frame::field_child(child, syntax_.type))
            type_leaf(*type, TypeRefContext::Field);
        });
        return;
      default:
        return;
    }
  }

  // Types nest as deep as the file makes them: a work stack in document order. A user type
  // names each of its identifiers, then the arguments of its last argument list.
  void type_leaf(TSNode root, TypeRefContext context) {
    std::vector<TypeItem>& stack = type_stack_;
    drain_stack(stack, TypeItem{root, context}, [&](const TypeItem& item) {
      const std::size_t first = stack.size();
      switch (syntax_.kind(item.node)) {
        case Kind::UserType: {
          std::optional<TSNode> arguments;
          for_each_named_child(item.node, [&](TSNode child, TSFieldId) {
            const Kind kind = syntax_.kind(child);
            if (kind == Kind::TypeIdentifier) {
              push_type_ref(out_.types, text_.text(child), child, path_, item.context);
            } else if (kind == Kind::TypeArguments) {
              arguments = child;
            }
          });
          if (arguments) {
            for_each_named_child(*arguments, [&](TSNode argument, TSFieldId) {
              stack.push_back({argument, TypeRefContext::GenericArg});
            });
          }
          break;
        }
        case Kind::ArrayType:
          if (const std::optional<TSNode> element = frame::field_child(item.node, syntax_.element))
            stack.push_back({*element, item.context});
          break;
        case Kind::OptionalType:
          if (const std::optional<TSNode> wrapped = frame::field_child(item.node, syntax_.wrapped))
            stack.push_back({*wrapped, item.context});
          break;
        case Kind::DictionaryType:
          if (const std::optional<TSNode> key = frame::field_child(item.node, syntax_.key))
            stack.push_back({*key, item.context});
          if (const std::optional<TSNode> value = frame::field_child(item.node, syntax_.value))
            stack.push_back({*value, item.context});
          break;
        default:
          for_each_named_child(item.node, [&](TSNode child, TSFieldId) { stack.push_back({child, item.context}); });
          break;
      }
      std::reverse(stack.begin() + static_cast<std::ptrdiff_t>(first), stack.end());
    });
  }

  // --- reads and writes ------------------------------------------------------------------------

  bool is_field(TSNode node, TSNode parent, TSFieldId field) const {
    const std::optional<TSNode> child = frame::field_child(parent, field);
    return child && ts_node_eq(*child, node);
  }

  // A variable named `unsafe` followed by blanks, where an operand could follow, is one token
  // with them: the grammar's operator `unsafe` takes its blanks (grammars/patches/tree-sitter-swift/03).
  std::string_view name_text(TSNode name) const {
    std::string_view text = text_.text(name);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
  }

  void add_read(TSNode node, const Frame* parent) {
    if (parent == nullptr) return;
    const std::string_view name = name_text(node);
    if (!long_enough(name)) return;
    switch (parent->kind) {
      case Kind::Pattern:
        if (is_field(node, parent->node, syntax_.bound_identifier)) return;
        break;
      case Kind::Parameter:
        if (is_field(node, parent->node, syntax_.name) || is_field(node, parent->node, syntax_.external_name))
          return;
        break;
      case Kind::EnumEntry:
      case Kind::FunctionDeclaration:
      case Kind::ProtocolFunctionDeclaration:
        if (is_field(node, parent->node, syntax_.name)) return;
        break;
      case Kind::CallExpression:
      case Kind::NavigationSuffix:
      case Kind::ValueArgumentLabel:
      case Kind::DirectlyAssignableExpression:
        return;
      default:
        break;
    }
    push_ref(out_.reads, name, node, path_, RefRole::Read);
  }

  void add_write(TSNode assignment) {
    const std::optional<TSNode> target = frame::field_child(assignment, syntax_.target);
    if (!target || ts_node_named_child_count(*target) == 0) return;
    const TSNode assigned = ts_node_named_child(*target, 0);
    if (syntax_.kind(assigned) != Kind::SimpleIdentifier) return;
    const std::string_view name = name_text(assigned);
    if (long_enough(name)) push_ref(out_.writes, name, assigned, path_, RefRole::Write);
  }

  // --- scopes ----------------------------------------------------------------------------------

  void open_scope(Frame& self, Frame* parent) {
    if (parent == nullptr) return;  // the root opens nothing beyond the Module scope
    if (!frame::reach_child(self.reach, self.kind, self.field, parent->reach, owner_parts_)) return;
    std::optional<ScopeKind> kind;
    switch (self.kind) {
      case Kind::Statements:
        kind = ScopeKind::Block;
        break;
      case Kind::LambdaLiteral:
        kind = ScopeKind::Function;
        break;
      case Kind::FunctionDeclaration:
      case Kind::InitDeclaration:
        kind = ScopeKind::Function;
        self.reach.scopes = frame::ChildScopes::OnlyBody;
        break;
      case Kind::ClassDeclaration:
      case Kind::ProtocolDeclaration:
        kind = ScopeKind::Type;
        self.reach.scopes = frame::ChildScopes::TypeBodies;
        break;
      default:
        return;
    }
    self.scope = add_scope(parent->scope, self.node, *kind);
  }

  // --- bindings --------------------------------------------------------------------------------

  // `order` is where the binding pass would have appended it: the parameters of a function
  // come all at once when the pass reaches the function.
  void bind(TSNode name, BindingKind kind, std::int64_t order, std::optional<std::string> type_name,
            bool only_in_code_scope) {
    pending_.push_back(Pending{order, only_in_code_scope,
                               frame::PendingBinding{std::string(text_.text(name)), ts_node_start_byte(name), kind,
                                                     std::move(type_name), false}});
  }

  std::string simple_name(TSNode type) const { return std::string(simple_type_name(text_.text(type), ".")); }

  void add_bindings(Frame& self, const Frame* parent, std::int64_t number) {
    switch (self.kind) {
      case Kind::ForStatement: {
        const std::optional<TSNode> item = frame::field_child(self.node, syntax_.item);
        if (!item) return;
        if (const std::optional<TSNode> name = frame::field_child(*item, syntax_.bound_identifier))
          bind(*name, BindingKind::Local, number, std::nullopt, true);
        return;
      }
      case Kind::LambdaLiteral:
        self.param_owner = -1;
        bind_lambda_parameters(self.node, number);
        return;
      case Kind::FunctionDeclaration:
      case Kind::InitDeclaration:
        self.param_owner = number;
        return;
      case Kind::Parameter: {
        self.param_owner = -1;  // a parameter's own parts are not searched
        if (parent == nullptr || parent->param_owner < 0) return;
        const std::optional<TSNode> name = frame::field_child(self.node, syntax_.name);
        if (!name || syntax_.kind(*name) != Kind::SimpleIdentifier) return;
        const std::optional<TSNode> type = frame::field_child(self.node, syntax_.type);
        bind(*name, BindingKind::Param, parent->param_owner,
             type ? std::optional<std::string>(simple_name(*type)) : std::nullopt, false);
        return;
      }
      case Kind::PropertyDeclaration: {
        const std::optional<TSNode> pattern = frame::field_child(self.node, syntax_.name);
        if (!pattern) return;
        const std::optional<TSNode> name = frame::field_child(*pattern, syntax_.bound_identifier);
        if (!name) return;
        bind(*name, BindingKind::Local, number, property_type_name(self.node), true);
        return;
      }
      default:
        return;
    }
  }

  void bind_lambda_parameters(TSNode lambda, std::int64_t number) {
    const std::optional<TSNode> type = frame::field_child(lambda, syntax_.type);
    if (!type) return;
    for_each_child(*type, [&](TSNode list, TSFieldId) {
      if (syntax_.kind(list) != Kind::LambdaFunctionTypeParameters) return;
      for_each_child(list, [&](TSNode parameter, TSFieldId) {
        if (syntax_.kind(parameter) != Kind::LambdaParameter) return;
        const std::optional<TSNode> name = frame::field_child(parameter, syntax_.name);
        if (name && syntax_.kind(*name) == Kind::SimpleIdentifier)
          bind(*name, BindingKind::Param, number, std::nullopt, false);
      });
    });
  }

  std::optional<std::string> property_type_name(TSNode property) const {
    const std::optional<TSNode> annotation = frame::first_child_of_kind(syntax_.kinds, property, Kind::TypeAnnotation);
    if (!annotation) return std::nullopt;
    const std::optional<TSNode> type = frame::field_child(*annotation, syntax_.type);
    if (!type) return std::nullopt;
    return simple_name(*type);
  }

  // Puts the bindings in the binding pass's order; loop variables and local properties hold only
  // where their innermost scope is a Function or Block scope.
  void finish_bindings() {
    const auto by_order = [](const Pending& a, const Pending& b) { return a.order < b.order; };
    if (!std::is_sorted(pending_.begin(), pending_.end(), by_order))
      std::stable_sort(pending_.begin(), pending_.end(), by_order);
    out_.bindings.reserve(pending_.size());
    for (Pending& pending : pending_) {
      out_.bindings.push_back(std::move(pending.binding));
      if (pending.only_in_code_scope) only_in_code_scope();
    }
    pending_.clear();
  }

  struct Pending {
    std::int64_t order;
    bool only_in_code_scope;
    frame::PendingBinding binding;
  };
  struct TypeItem {
    TSNode node;
    TypeRefContext context;
  };

  const frame::OwnerParts<Kind> owner_parts_{.body = syntax_.body,
                                             .body_scopes = frame::ChildScopes::FirstStatements,
                                             .statements = Kind::Statements,
                                             .type_bodies = kTypeBodies};
  std::vector<Pending> pending_;
  std::vector<TypeItem> type_stack_;  // reused by type_leaf
  std::int64_t visits_ = 0;
};

}  // namespace

Result<WalkResult> walk_file(const Input& in, std::string_view module_id_text) {
  return frame::walk_file<Walker, Frame>(in, module_id_text);
}

}  // namespace vornik::extract::swift

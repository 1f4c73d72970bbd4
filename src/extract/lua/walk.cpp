// Lua and Luau calls, require imports, reads, writes, scopes and bindings from one walk of the
// tree. Every pass keeps its own list, so the result is what running the passes one after
// another gives. A call is recorded at its callee, where the query cursor completes the match,
// so calls come in the callees' document order.
#include "extract/frame/walk.hpp"
#include "extract/frame/walker.hpp"
#include "extract/lua/passes.hpp"

namespace vornik::extract::lua {
namespace {

using graph::BindingKind;
using graph::RefRole;
using graph::ScopeKind;

/// What a node hands to its children.
struct Frame {
  TSNode node;
  Kind kind = Kind::Other;
  TSFieldId field = 0;           // the field it hangs under in its parent; 0 where none is read
  std::uint64_t scope = 0;       // the scope its children lie in
  bool scope_visible = true;     // reached by the scope walk
  bool scope_owner = false;      // a function scope: only its body is walked on
  bool name_seen = false;        // a Luau parameter whose name came already
  bool plain_table = false;      // an index expression whose table is an identifier
  std::string_view table_text{}; // ... and that identifier's text
};

bool is_function(Kind kind) { return kind == Kind::FunctionDeclaration || kind == Kind::FunctionDefinition; }

class Walker : public frame::Walker<Syntax> {
 public:
  using frame::Walker<Syntax>::Walker;

  // Of the anonymous leaves, the "global" token is visited: it may be a variable's name.
  bool visits_leaf(TSNode node) const { return syntax_.kind(node) == Kind::GlobalWord; }

  Frame visit(TSNode node, frame::FieldOf field_of, std::vector<Frame>& ancestors) {
    const Kind kind = syntax_.kind(node);
    Frame* parent = ancestors.empty() ? nullptr : &ancestors.back();
    const TSFieldId field = parent != nullptr && reads_field(kind, *parent) ? TSFieldId(field_of) : 0;
    const Frame* grandparent = ancestors.size() < 2 ? nullptr : &ancestors[ancestors.size() - 2];
    Frame self{node, kind, field};
    if (parent != nullptr) self.scope = parent->scope;

    switch (kind) {
      case Kind::GlobalWord:
        // Only reached as a leaf (see visits_leaf): the keyword, or a variable named `global`.
        if (parent == nullptr || !is_global_name(parent->kind)) break;
        self.kind = Kind::Identifier;
        visit_identifier(node, field, parent, grandparent);
        break;
      case Kind::Identifier:
        visit_identifier(node, field, parent, grandparent);
        break;
      case Kind::FunctionCall:
        collect_require_import(node);
        break;
      case Kind::AssignmentStatement:
        if (parent == nullptr || parent->kind != Kind::VariableDeclaration) collect_writes(node);
        break;
      case Kind::FunctionDeclaration:
      case Kind::FunctionDefinition:
        bind_parameters(node);
        break;
      case Kind::VariableDeclaration:
        // A `global` statement declares no local: its names stay the globals they were.
        if (syntax_.global_declaration == 0 || field != syntax_.global_declaration) bind_locals(node);
        break;
      default:
        break;
    }
    // A function leads on to its body only; the body's children lie in the function's scope.
    open_owner_scope(self, field, parent, is_function(kind) ? std::optional(ScopeKind::Function) : std::nullopt,
                     kind == Kind::Block);
    return self;
  }

 private:
  std::string_view text(TSNode node) const { return text_.text(node); }

  // Whether a pass reads the field of a node of `kind` under `parent`: looking it up costs a
  // step of the cursor's own.
  static bool reads_field(Kind kind, const Frame& parent) {
    switch (kind) {
      case Kind::GlobalWord:
      case Kind::Identifier:
        // visit_identifier reads it under these parents only.
        switch (parent.kind) {
          case Kind::FunctionCall:
          case Kind::DotIndexExpression:
          case Kind::MethodIndexExpression:
          case Kind::Field:
          case Kind::FunctionDeclaration:
            return true;
          default:
            return parent.scope_owner;
        }
      case Kind::VariableDeclaration:
      case Kind::DotIndexExpression:
      case Kind::MethodIndexExpression:
        return true;
      default:
        return parent.scope_owner;
    }
  }

  // --- calls and reads -----------------------------------------------------------------------

  void visit_identifier(TSNode node, TSFieldId field, Frame* parent, const Frame* grandparent) {
    if (parent == nullptr) return;
    const std::string_view name = text(node);
    bool is_read = true;
    switch (parent->kind) {
      case Kind::FunctionCall:
        if (field == syntax_.name) {
          add_call(node, name, std::nullopt);
          is_read = false;
        }
        break;
      case Kind::DotIndexExpression:
      case Kind::MethodIndexExpression: {
        if (field == syntax_.table) {
          parent->plain_table = true;
          parent->table_text = name;
          break;
        }
        const TSFieldId member = parent->kind == Kind::DotIndexExpression ? syntax_.field : syntax_.method;
        if (field != member) break;
        is_read = false;
        if (parent->plain_table && parent->field == syntax_.name && grandparent != nullptr &&
            grandparent->kind == Kind::FunctionCall)
          add_call(node, name, parent->table_text);
        break;
      }
      case Kind::Field:
      case Kind::FunctionDeclaration:
        if (field == syntax_.name) is_read = false;
        break;
      case Kind::Parameters:
      case Kind::VariableList:
        is_read = false;
        break;
      case Kind::Parameter:
        // A Luau parameter's name is its first named child; a type after it stays a read.
        is_read = parent->name_seen;
        break;
      default:
        break;
    }
    if (parent->kind == Kind::Parameter) parent->name_seen = true;
    if (is_read && long_enough(name)) push_ref(out_.reads, name, node, path_, RefRole::Read);
  }

  void add_call(TSNode callee, std::string_view name, std::optional<std::string_view> qualifier) {
    // `require` is an import, not a call.
    if (!long_enough(name) || name == "require") return;
    push_ref(out_.calls, name, callee, path_, RefRole::Call);
    if (qualifier) out_.calls.back().qualifier = std::string(*qualifier);
  }

  // --- require imports -----------------------------------------------------------------------

  void collect_require_import(TSNode call) {
    const std::optional<TSNode> callee = frame::field_child(call, syntax_.name);
    if (!callee || syntax_.kind(*callee) != Kind::Identifier || text(*callee) != "require") return;
    const std::optional<TSNode> arguments = frame::field_child(call, syntax_.arguments);
    if (!arguments) return;
    std::optional<std::string_view> required = extract_string_arg(*arguments);
    if (!required) required = extract_dot_expr_arg(*arguments);
    if (!required) return;
    const std::size_t dot = required->rfind('.');
    const std::string_view name = dot == std::string_view::npos ? *required : required->substr(dot + 1);
    if (!long_enough(name)) return;
    push_import_ref(out_.imports, name, *callee, path_, module_id_text_, *required);
  }

  /// The text of the first string argument: its content, or its text without matching quotes.
  std::optional<std::string_view> extract_string_arg(TSNode arguments) const {
    std::optional<std::string_view> found;
    for_each_child(arguments, [&](TSNode child, TSFieldId) {
      if (found || syntax_.kind(child) != Kind::String) return;
      if (const std::optional<TSNode> content = frame::first_child_of_kind(syntax_.kinds, child, Kind::StringContent)) {
        found = text(*content);
        return;
      }
      std::string_view literal = text(child);
      if (literal.size() >= 2 && literal.front() == literal.back() && (literal.front() == '"' || literal.front() == '\''))
        literal = literal.substr(1, literal.size() - 2);
      if (!literal.empty()) found = literal;
    });
    return found;
  }

  std::optional<std::string_view> extract_dot_expr_arg(TSNode arguments) const {
    const std::optional<TSNode> dotted =
        frame::first_child_of_kind(syntax_.kinds, arguments, Kind::DotIndexExpression);
    if (!dotted) return std::nullopt;
    return text(*dotted);
  }

  // --- writes --------------------------------------------------------------------------------

  void collect_writes(TSNode assignment) {
    const std::optional<TSNode> targets = frame::first_child_of_kind(syntax_.kinds, assignment, Kind::VariableList);
    if (!targets) return;
    for_each_target(syntax_, *targets, [&](TSNode target) {
      const std::string_view name = text(target);
      if (long_enough(name)) push_ref(out_.writes, name, target, path_, RefRole::Write);
    });
  }

  // --- bindings ------------------------------------------------------------------------------

  void bind(TSNode name, BindingKind kind) {
    if (long_enough(text(name))) frame::Walker<Syntax>::bind(name, kind, std::nullopt, /*unless_in_module_scope=*/true);
  }

  void bind_parameters(TSNode function) {
    const std::optional<TSNode> parameters = frame::field_child(function, syntax_.parameters);
    if (!parameters) return;
    for_each_named_child(*parameters, [&](TSNode parameter, TSFieldId) {
      switch (syntax_.kind(parameter)) {
        case Kind::Identifier:
          bind(parameter, BindingKind::Param);
          break;
        case Kind::Parameter:
          // Luau wraps each name, with its type, in a parameter node.
          if (ts_node_named_child_count(parameter) > 0) {
            const TSNode name = ts_node_named_child(parameter, 0);
            if (syntax_.kind(name) == Kind::Identifier) bind(name, BindingKind::Param);
          }
          break;
        default:
          break;
      }
    });
  }

  // The names of a `local` statement, directly in its variable list or in its assignment.
  void bind_locals(TSNode declaration) {
    for_each_child(declaration, [&](TSNode child, TSFieldId) {
      std::optional<TSNode> targets;
      switch (syntax_.kind(child)) {
        case Kind::VariableList:
          targets = child;
          break;
        case Kind::AssignmentStatement:
          targets = frame::first_child_of_kind(syntax_.kinds, child, Kind::VariableList);
          break;
        default:
          break;
      }
      if (targets) for_each_target(syntax_, *targets, [&](TSNode target) { bind(target, BindingKind::Local); });
    });
  }
};

}  // namespace

Result<WalkResult> walk_file(const Input& in, std::string_view module_id_text) {
  return frame::walk_file<Walker, Frame>(in, module_id_text);
}

}  // namespace vornik::extract::lua

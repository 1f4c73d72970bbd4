// Python declarations: the module path of a file, the definitions of its module level (and of
// the statements nested there), class members, and the __main__ guard.
#include <algorithm>
#include <array>

#include "extract/frame/namespaces.hpp"
#include "extract/frame/walk.hpp"
#include "extract/grammars.hpp"
#include "extract/python/passes.hpp"

namespace vornik::extract::python {

using symbol::Descriptor;

namespace {

using graph::EntryPoint;
using graph::Symbol;
using graph::SymbolKind;

// Decorator callee names that mark a route: the bare name of `@route(...)` or the member name of
// `@app.get(...)` is compared exactly, case included, against each key.
constexpr std::array<std::string_view, 11> kRouteKeys = {"ws",    "get",   "put",    "post",    "head",     "patch",
                                                         "trace", "route", "delete", "options", "websocket"};

using frame::field_child;

// find_first_not_of gives npos when no character other than '_' is present, so the empty name also
// counts; callers use this to skip names such as "_" and "__".
bool is_underscores_only(std::string_view name) { return name.find_first_not_of('_') == std::string_view::npos; }

/// Leading '_': none Public, one Internal; two or more are Private unless two or more trail.
graph::Visibility python_visibility(std::string_view name) {
  // The min clamps npos to the size when the name is all underscores; for "__" this gives leading
  // 2.
  const std::size_t leading = std::min(name.find_first_not_of('_'), name.size());
  const std::size_t last_other = name.find_last_not_of('_');
  // Worked cases: "__init__" has leading 2, last_other 5 and trailing 8-1-5=2, so it is Public;
  // "__x" has trailing 0 and is Private; "_x" is Internal; "x" is Public.
  const std::size_t trailing = last_other == std::string_view::npos ? name.size() : name.size() - 1 - last_other;
  if (leading == 0) return graph::Visibility::Public;
  if (leading == 1) return graph::Visibility::Internal;
  return trailing >= 2 ? graph::Visibility::Public : graph::Visibility::Private;
}

/// The first direct child (named or anonymous) of `kind`, or none.
std::optional<TSNode> child_of(const Syntax& grammar, TSNode node, Kind kind) {
  return frame::first_child_of_kind(grammar.kinds, node, kind);
}

/// `node` when it is a definition of `kind`, the first such definition inside it when it is
/// decorated, else none.
std::optional<TSNode> plain_or_decorated(const Syntax& grammar, TSNode node, Kind kind) {
  // A decorated definition yields its first child of the requested kind, so a decorated function
  // asked for as a class gives none.
  const Kind own = grammar.kind(node);
  if (own == kind) return node;
  if (own == Kind::DecoratedDefinition) return child_of(grammar, node, kind);
  return std::nullopt;
}

/// The kinds collect_declarations walks into: statement bodies, never classes, functions or expressions.
bool is_entered(Kind kind) {
  // Block is entered only when reached through one of the other kinds listed here; class and
  // function definitions are not entered, so their Block bodies are never reached.
  switch (kind) {
    case Kind::Block:
    case Kind::IfStatement:
    case Kind::ElifClause:
    case Kind::ElseClause:
    case Kind::ForStatement:
    case Kind::WhileStatement:
    case Kind::WithStatement:
    case Kind::TryStatement:
    case Kind::ExceptClause:
    case Kind::ExceptGroupClause:
    case Kind::FinallyClause:
      return true;
    default:
      return false;
  }
}

// Holds what definition_at found: the name, its symbol kind and the final descriptor, which
// with_namespaces appends after the module's namespace descriptors.
struct Definition {
  TSNode outer;       // span and line (a decorated definition includes its decorators)
  TSNode definition;  // signature
  std::string name;
  SymbolKind kind;
  Descriptor last;
};

std::optional<Definition> def_of(const Syntax& grammar, TSNode outer, TSNode definition, std::string_view source,
                                 bool is_function) {
  // The name is the first Identifier child rather than a field lookup. A definition without one,
  // or whose name is underscores only, yields no symbol.
  std::optional<TSNode> name_node = child_of(grammar, definition, Kind::Identifier);
  if (!name_node) return std::nullopt;
  std::string name(node_text(*name_node, source));
  if (is_underscores_only(name)) return std::nullopt;
  if (is_function) return Definition{outer, definition, name, SymbolKind::Function, Descriptor::method(name)};
  return Definition{outer, definition, name, SymbolKind::Class, Descriptor::type(name)};
}

/// A module-level `NAME = ...` (annotated or chained: the first target) is a constant.
std::optional<Definition> constant_of(const Syntax& grammar, TSNode statement, std::string_view source) {
  // The statement is taken as the assignment itself or searched for an Assignment child. In `a = b
  // = 1` the outer assignment's left is `a`, so only the first target counts.
  std::optional<TSNode> assignment = grammar.kind(statement) == Kind::Assignment
                                         ? std::optional<TSNode>(statement)
                                         : child_of(grammar, statement, Kind::Assignment);
  if (!assignment) return std::nullopt;
  std::optional<TSNode> left = field_child(*assignment, grammar.left);
  // Targets that are not a single identifier, such as `a, b = ...` or `x.y = ...`, yield nothing.
  if (!left || grammar.kind(*left) != Kind::Identifier) return std::nullopt;
  std::string name(node_text(*left, source));
  if (is_underscores_only(name)) return std::nullopt;  // also the empty name
  // Both nodes are the whole statement, so the span and the signature text cover the full
  // assignment.
  return Definition{statement, statement, name, SymbolKind::Const, Descriptor::term(name)};
}

std::optional<Definition> definition_at(const Syntax& grammar, TSNode child, std::string_view source) {
  switch (grammar.kind(child)) {
    case Kind::ClassDefinition:
      return def_of(grammar, child, child, source, false);
    case Kind::FunctionDefinition:
      return def_of(grammar, child, child, source, true);
    case Kind::DecoratedDefinition: {
      std::optional<TSNode> inner;
      // Only the first class or function child is taken; decorator children do not match and are
      // passed over.
      for_each_child(child, [&](TSNode node, TSFieldId) {
        const Kind kind = grammar.kind(node);
        if (!inner && (kind == Kind::ClassDefinition || kind == Kind::FunctionDefinition)) inner = node;
      });
      if (!inner) return std::nullopt;
      // The decorated node stays the outer node, so the symbol's span starts at the first
      // decorator while the signature comes from the inner definition.
      return def_of(grammar, child, *inner, source, grammar.kind(*inner) == Kind::FunctionDefinition);
    }
    case Kind::ExpressionStatement:
    case Kind::Assignment:
      return constant_of(grammar, child, source);
    default:
      return std::nullopt;
  }
}

/// The HttpRoute entry points of a decorated definition: decorators calling a route key,
/// plainly (`route(...)`) or as a member (`app.get(...)`), in decorator order.
void add_route_entry_points(const Syntax& grammar, TSNode decorated, std::string_view source, Symbol& symbol) {
  // A decorator without a Call child, such as bare `@app.get`, gives no entry point. Each
  // decorator adds at most one entry point, and the entry point carries the full callee text:
  // `@api.v1.post("/x")` has member "post", which matches, and records "api.v1.post".
  for_each_child(decorated, [&](TSNode decorator, TSFieldId) {
    if (grammar.kind(decorator) != Kind::Decorator) return;
    std::optional<TSNode> call = child_of(grammar, decorator, Kind::Call);
    if (!call) return;
    std::optional<TSNode> callee = field_child(*call, grammar.function);
    if (!callee) return;
    std::string_view key;
    switch (grammar.kind(*callee)) {
      case Kind::Identifier:
        key = node_text(*callee, source);
        break;
      case Kind::Attribute: {
        std::optional<TSNode> member = field_child(*callee, grammar.attribute);
        // A missing member leaves the key empty, and the empty key equals none of the route keys.
        key = member ? node_text(*member, source) : std::string_view();
        break;
      }
      default:
        return;
    }
    for (std::string_view route_key : kRouteKeys) {
      if (key == route_key) {
        symbol.entry_points.push_back(EntryPoint::http_route(std::string(node_text(*callee, source))));
        return;
      }
    }
  });
}

// With namespaces {"pkg", "mod"} and a type descriptor for Foo, the result is pkg's and mod's
// namespace descriptors followed by Foo's.
std::vector<Descriptor> with_namespaces(std::span<const std::string> namespaces, Descriptor last) {
  std::vector<Descriptor> descriptors = frame::namespace_descriptors(namespaces);
  descriptors.push_back(std::move(last));
  return descriptors;
}

/// The content of a "string" node without its quotes.
std::string_view string_content(TSNode node, const Syntax& grammar, std::string_view source) {
  // Prefers the StringContent child. `""` has no such child, so the fallback strips the quotes and
  // returns an empty view.
  if (std::optional<TSNode> content = child_of(grammar, node, Kind::StringContent))
    return node_text(*content, source);
  std::string_view text = node_text(node, source);
  while (!text.empty() && text.front() == '"') text.remove_prefix(1);
  while (!text.empty() && text.back() == '"') text.remove_suffix(1);
  while (!text.empty() && text.front() == '\'') text.remove_prefix(1);
  while (!text.empty() && text.back() == '\'') text.remove_suffix(1);
  return text;
}

bool is_dunder_name_pair(const Syntax& grammar, TSNode a, TSNode b, std::string_view source) {
  // `a` must be the identifier `__name__` and `b` a string holding `__main__`; has_main_guard
  // calls this with the operands in both orders.
  return grammar.kind(a) == Kind::Identifier && node_text(a, source) == "__name__" &&
         grammar.kind(b) == Kind::String && string_content(b, grammar, source) == "__main__";
}

}  // namespace

// Maps grammar node type names to Kind once. "type" is listed twice because the named type node
// and the anonymous keyword share the name; both become Kind::Type. "==" is anonymous too and is
// found among a comparison's unnamed children.
Syntax::Syntax(const TSLanguage* language)
    : kinds(language, {{"identifier", Kind::Identifier},
                       {"string", Kind::String},
                       {"string_content", Kind::StringContent},
                       {"call", Kind::Call},
                       {"attribute", Kind::Attribute},
                       {"assignment", Kind::Assignment},
                       {"expression_statement", Kind::ExpressionStatement},
                       {"class_definition", Kind::ClassDefinition},
                       {"function_definition", Kind::FunctionDefinition},
                       {"decorated_definition", Kind::DecoratedDefinition},
                       {"decorator", Kind::Decorator},
                       {"parameters", Kind::Parameters},
                       {"default_parameter", Kind::DefaultParameter},
                       {"typed_default_parameter", Kind::TypedDefaultParameter},
                       {"typed_parameter", Kind::TypedParameter},
                       {"list_splat_pattern", Kind::ListSplatPattern},
                       {"dictionary_splat_pattern", Kind::DictionarySplatPattern},
                       {"type", Kind::Type},
                       {"type", Kind::Type, false},  // the keyword of `type X = ...`
                       {"union_type", Kind::UnionType},
                       {"generic_type", Kind::GenericType},
                       {"member_type", Kind::MemberType},
                       {"type_parameter", Kind::TypeParameter},
                       {"dotted_name", Kind::DottedName},
                       {"aliased_import", Kind::AliasedImport},
                       {"import_statement", Kind::ImportStatement},
                       {"import_from_statement", Kind::ImportFromStatement},
                       {"block", Kind::Block},
                       {"if_statement", Kind::IfStatement},
                       {"elif_clause", Kind::ElifClause},
                       {"else_clause", Kind::ElseClause},
                       {"for_statement", Kind::ForStatement},
                       {"while_statement", Kind::WhileStatement},
                       {"with_statement", Kind::WithStatement},
                       {"try_statement", Kind::TryStatement},
                       {"except_clause", Kind::ExceptClause},
                       {"except_group_clause", Kind::ExceptGroupClause},
                       {"finally_clause", Kind::FinallyClause},
                       {"comparison_operator", Kind::ComparisonOperator},
                       {"==", Kind::EqualEqual, false}}),
      alias(frame::field_id(language, "alias")),
      arguments(frame::field_id(language, "arguments")),
      attribute(frame::field_id(language, "attribute")),
      body(frame::field_id(language, "body")),
      condition(frame::field_id(language, "condition")),
      function(frame::field_id(language, "function")),
      left(frame::field_id(language, "left")),
      module_name(frame::field_id(language, "module_name")),
      name(frame::field_id(language, "name")),
      object(frame::field_id(language, "object")),
      parameters(frame::field_id(language, "parameters")),
      return_type(frame::field_id(language, "return_type")),
      superclasses(frame::field_id(language, "superclasses")),
      type(frame::field_id(language, "type")) {}

const Syntax& syntax() {
  // A function-local static is built once, thread-safely, on first call, so the kind and field
  // lookups are paid once per process.
  static const Syntax syntax(tree_sitter_python());
  return syntax;
}

std::vector<std::string> namespaces(std::string_view path) {
  // Only one leading "src/" is removed: "src/pkg/mod.py" gives {"pkg", "mod"}, while "lib/x.pyi"
  // keeps "lib" and gives {"lib", "x"}.
  if (path.starts_with("src/")) path.remove_prefix(4);
  std::vector<std::string> parts = frame::split_name(path, '/');
  // A path with no parts yields no namespaces, and there is no last part to trim.
  if (parts.empty()) return parts;
  std::string last = std::move(parts.back());
  parts.pop_back();
  if (last.ends_with(".pyi")) {
    last.resize(last.size() - 4);
  } else if (last.ends_with(".py")) {
    last.resize(last.size() - 3);
  }
  // "__init__" stands for the package itself, so "src/pkg/__init__.py" gives only {"pkg"}.
  if (last != "__init__") parts.push_back(std::move(last));
  return parts;
}

void collect_declarations(const frame::Input<Syntax>& in, std::span<const std::string> namespaces,
                          std::vector<Symbol>& symbols) {
  const Syntax& grammar = in.syntax;
  const ExtractContext& ctx = in.ctx;
  // Statement nesting follows indentation, so it can run deep: a work stack, in document order.
  // Only statement bodies are entered, so most of the tree is never visited.
  WorkStack<TSNode> stack;
  // The root's direct children seed the stack. Each popped node either has its children pushed,
  // when its kind is entered, or is tested as a definition.
  stack.push_children(in.root, [](TSNode child, TSFieldId) { return child; });
  while (!stack.empty()) {
    const TSNode child = stack.pop();
    if (is_entered(grammar.kind(child))) {
      stack.push_children(child, [](TSNode grandchild, TSFieldId) { return grandchild; });
      continue;
    }
    // Conditions, loop targets and other non-definition nodes reached inside entered statements
    // fall through here and are dropped.
    std::optional<Definition> found = definition_at(grammar, child, ctx.source);
    if (!found) continue;
    const graph::Visibility visibility = python_visibility(found->name);
    std::string signature = one_line_signature(in.text.text(found->definition), ":");
    const bool is_function = found->kind == SymbolKind::Function;
    // Any function named exactly "main", including one under an `if` or `try` at module level,
    // becomes a Main entry point; a class named main does not.
    const bool is_main = is_function && found->name == "main";
    Symbol symbol = make_symbol(ctx, found->outer, std::move(found->name), found->kind, visibility,
                                with_namespaces(namespaces, std::move(found->last)), std::move(signature));
    if (is_main) symbol.entry_points.push_back(EntryPoint::main());
    // Only decorated functions are searched for routes; decorators on classes add none.
    if (is_function && grammar.kind(found->outer) == Kind::DecoratedDefinition)
      add_route_entry_points(grammar, found->outer, ctx.source, symbol);
    symbols.push_back(std::move(symbol));
  }
}

// Unlike collect_declarations, this looks only at the root's direct children, so classes defined
// inside `if` or `try` blocks contribute no methods. It also takes only direct function members of
// the body, so methods of nested classes are not collected.
void collect_class_members(const frame::Input<Syntax>& in, std::span<const std::string> namespaces,
                           std::vector<Symbol>& symbols) {
  const Syntax& grammar = in.syntax;
  const ExtractContext& ctx = in.ctx;
  // The top level is stepped through without field ids, which cost as much as the steps.
  ts::Cursor top(in.root);
  if (!top.to_first_child()) return;
  do {
    const std::optional<TSNode> class_node = plain_or_decorated(grammar, top.node(), Kind::ClassDefinition);
    if (!class_node) continue;
    std::optional<TSNode> class_name = child_of(grammar, *class_node, Kind::Identifier);
    if (!class_name) continue;
    const std::string_view owner = node_text(*class_name, ctx.source);
    std::optional<TSNode> body = field_child(*class_node, grammar.body);
    if (!body || owner.empty()) continue;  // a MISSING class name: no symbols for its methods either
    for_each_child(*body, [&](TSNode member, TSFieldId) {
      const std::optional<TSNode> function = plain_or_decorated(grammar, member, Kind::FunctionDefinition);
      if (!function) return;
      std::optional<TSNode> name_node = child_of(grammar, *function, Kind::Identifier);
      if (!name_node) return;
      std::string name(node_text(*name_node, ctx.source));
      if (is_underscores_only(name)) return;
      const graph::Visibility visibility = python_visibility(name);
      // The owner class name sits between the namespaces and the method descriptor, so the method
      // is qualified by module and class.
      std::vector<Descriptor> descriptors = member_descriptors(namespaces, owner, Descriptor::method(name));
      std::string signature = one_line_signature(in.text.text(*function), ":");
      // The symbol spans the member node, including any decorators, while the signature is taken
      // from the function node alone.
      symbols.push_back(make_symbol(ctx, member, std::move(name), SymbolKind::Method, visibility,
                                    std::move(descriptors), std::move(signature)));
    });
  } while (top.to_next_sibling());
}

// Only root-level if statements are checked, so a guard nested inside another statement is not
// found.
bool has_main_guard(const frame::Input<Syntax>& in) {
  const Syntax& grammar = in.syntax;
  const std::string_view source = in.source();
  ts::Cursor top(in.root);  // stepped without field ids, as in collect_class_members
  if (!top.to_first_child()) return false;
  do {
    const TSNode child = top.node();
    if (grammar.kind(child) != Kind::IfStatement) continue;
    std::optional<TSNode> condition = field_child(child, grammar.condition);
    // The condition must itself be a comparison node; any other condition kind is skipped.
    if (!condition || grammar.kind(*condition) != Kind::ComparisonOperator) continue;
    int equal_ops = 0;
    std::vector<TSNode> operands;
    for_each_child(*condition, [&](TSNode part, TSFieldId) {
      if (ts_node_is_named(part)) {
        operands.push_back(part);
      } else if (grammar.kind(part) == Kind::EqualEqual) {
        ++equal_ops;
      }
    });
    // Exactly one `==` and two named operands are required, so chained comparisons such as `a == b
    // == c` and other operators such as `!=` do not count.
    if (equal_ops != 1 || operands.size() != 2) continue;
    if (is_dunder_name_pair(grammar, operands[0], operands[1], source) ||
        is_dunder_name_pair(grammar, operands[1], operands[0], source))
      return true;
  } while (top.to_next_sibling());
  // Reached when no root-level if statement matches, which includes a file with no top-level
  // statements.
  return false;
}


}  // namespace vornik::extract::python

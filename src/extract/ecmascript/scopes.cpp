// Lexical scopes (the file, functions, blocks) and the bindings of parameters and declared
// variables of a TypeScript/JavaScript tree, node by node.

#include "extract/ecmascript/passes.hpp"

namespace vornik::extract::ecmascript {
namespace {

// The written type of a node's "type" annotation, reduced to its simple name.
std::optional<std::string> type_annotation_name(TSNode node, const Syntax& syntax, std::string_view source) {
  TSNode annotation = Syntax::child(node, syntax.type);
  if (ts_node_is_null(annotation)) return std::nullopt;
  TSNode type = ts_node_named_child(annotation, 0);
  if (ts_node_is_null(type)) return std::nullopt;
  return std::string(simple_type_name(node_text(type, source), "."));
}

// The annotated type, else the class of a `new` initialiser.
std::optional<std::string> variable_declarator_type_name(TSNode declarator, const Syntax& syntax,
                                                         std::string_view source) {
  if (auto annotated = type_annotation_name(declarator, syntax, source)) return annotated;
  TSNode value = Syntax::child(declarator, syntax.value);
  if (ts_node_is_null(value) || syntax.kind(value) != Kind::NewExpression) return std::nullopt;
  TSNode constructor = Syntax::child(value, syntax.constructor);
  if (ts_node_is_null(constructor)) return std::nullopt;
  return std::string(simple_type_name(node_text(constructor, source), "."));
}

}  // namespace

ScopeCollector::ScopeCollector(const WalkInput& in, TSNode root, std::uint64_t source_len)
    : in_(in), scratch_(root) {
  scopes.push_back(Scope{std::nullopt, {0, source_len}, graph::ScopeKind::Module});
}

// A function makes a Function scope and lends it only to its body; the statements of a
// statement-block body sit directly in it. Any other block makes a Block scope.
void ScopeCollector::visit_scope(Frame& at, const Frame& parent) {
  bool is_function_body_block = false;
  switch (parent.mode) {
    case ScopeMode::Off:
      at.mode = ScopeMode::Off;
      return;
    case ScopeMode::Function:
      if (at.field != in_.syntax.body) {
        at.mode = ScopeMode::Off;  // parameters, name, types: no scopes, even for functions inside
        return;
      }
      is_function_body_block = at.kind == Kind::StatementBlock;
      break;
    case ScopeMode::Inherit:
      break;
  }
  const auto push_scope = [&](graph::ScopeKind kind) {
    scopes.push_back(Scope{parent.scope, {ts_node_start_byte(at.node), ts_node_end_byte(at.node)}, kind});
    return static_cast<std::uint64_t>(scopes.size() - 1);
  };
  if (is_function_body_block) {
    at.mode = ScopeMode::Inherit;
    at.scope = parent.scope;
  } else if (is_function_like(at.kind)) {
    at.mode = ScopeMode::Function;
    at.scope = push_scope(graph::ScopeKind::Function);
  } else if (at.kind == Kind::StatementBlock) {
    at.mode = ScopeMode::Inherit;
    at.scope = push_scope(graph::ScopeKind::Block);
  } else {
    at.mode = ScopeMode::Inherit;
    at.scope = parent.scope;
  }
}

void ScopeCollector::visit_bindings(const Frame& at) {
  const Syntax& syntax = in_.syntax;
  const std::string_view source = in_.source;
  auto bind = [&](TSNode name, BindingKind kind, std::optional<std::string> type_name) {
    bindings.push_back(
        PendingBinding{std::string(node_text(name, source)), ts_node_start_byte(name), kind, std::move(type_name)});
  };
  if (is_function_like(at.kind)) {
    TSNode parameters = Syntax::child(at.node, syntax.parameters);
    if (!ts_node_is_null(parameters)) {
      each_child(scratch_, parameters, [&](TSNode parameter, TSFieldId) {
        switch (syntax.kind(parameter)) {
          case Kind::RequiredParameter:
          case Kind::OptionalParameter: {
            std::optional<std::string> type_name = type_annotation_name(parameter, syntax, source);
            TSNode pattern = Syntax::child(parameter, syntax.pattern);
            // Destructuring, rest and `this` parameters bind nothing.
            if (!ts_node_is_null(pattern) && syntax.kind(pattern) == Kind::Identifier) {
              bind(pattern, BindingKind::Param, std::move(type_name));
            }
            return;
          }
          case Kind::Identifier:
            bind(parameter, BindingKind::Param, std::nullopt);
            return;
          default:
            return;
        }
      });
    } else {
      TSNode parameter = Syntax::child(at.node, syntax.parameter);
      if (!ts_node_is_null(parameter) && syntax.kind(parameter) == Kind::Identifier) {
        bind(parameter, BindingKind::Param, std::nullopt);
      }
    }
  } else if (at.kind == Kind::VariableDeclarator) {
    TSNode name = Syntax::child(at.node, syntax.name);
    if (!ts_node_is_null(name) && syntax.kind(name) == Kind::Identifier) {
      bind(name, BindingKind::Local, variable_declarator_type_name(at.node, syntax, source));
    }
  }
}

}  // namespace vornik::extract::ecmascript

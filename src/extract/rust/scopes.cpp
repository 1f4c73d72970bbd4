// Rust scopes and bindings: a Module scope over the file, then scopes for inline module bodies,
// type-like item bodies, functions, closures and nested blocks; Local bindings of let
// declarations and Param bindings of function and closure parameters, with their type names.
#include "extract/rust/walker.hpp"

namespace vornik::extract::rust {

using graph::BindingKind;
using graph::ScopeKind;

ScopeReach Walker::visit_scopes(const Site& site, ScopeView view, std::uint64_t scope) {
  // Bindings come from every node, whatever the scope walk sees.
  switch (site.kind) {
    case Kind::LetDeclaration:
      if (std::optional<TSNode> pattern = field_child(site.node, syntax_.pattern)) {
        if (std::optional<TSNode> ident = resolve_pattern_ident(*pattern))
          bind(*ident, BindingKind::Local, let_declaration_type_name(site.node));
      }
      break;
    case Kind::FunctionItem:
    case Kind::ClosureExpression:
      if (std::optional<TSNode> parameters = field_child(site.node, syntax_.parameters)) collect_params(*parameters);
      break;
    default:
      break;
  }

  switch (view) {
    case ScopeView::Hidden:
      return {ScopeView::Hidden, nullptr, scope};
    case ScopeView::ChildrenOnly:
      return {ScopeView::Seen, nullptr, scope};
    case ScopeView::Seen:
      break;
  }
  switch (site.kind) {
    case Kind::Block:
      return {ScopeView::Seen, nullptr, add_scope(scope, site.node, ScopeKind::Block)};
    case Kind::FunctionItem:
    case Kind::ClosureExpression: {
      // Entered through its body's children: the body block gets no scope of its own.
      const std::uint64_t inner = add_scope(scope, site.node, ScopeKind::Function);
      std::optional<TSNode> body = field_child(site.node, syntax_.body);
      return {ScopeView::Seen, body ? body->id : nullptr, inner};
    }
    case Kind::ModItem:
    case Kind::ImplItem:
    case Kind::TraitItem:
    case Kind::StructItem:
    case Kind::EnumItem: {
      std::optional<TSNode> body = field_child(site.node, syntax_.body);
      if (!body) return {ScopeView::Seen, nullptr, scope};
      const std::uint64_t inner =
          add_scope(scope, *body, site.kind == Kind::ModItem ? ScopeKind::Module : ScopeKind::Type);
      return {ScopeView::Seen, body->id, inner};
    }
    case Kind::MacroInvocation:
    case Kind::MacroDefinition:
      return {ScopeView::Hidden, nullptr, scope};
    default:
      return {ScopeView::Seen, nullptr, scope};
  }
}

void Walker::collect_params(TSNode parameters) {
  for_each_named_child_node(parameters, [&](TSNode child) {
    switch (syntax_.kind(child)) {
      case Kind::SelfParameter:
        if (std::optional<TSNode> self = find_child(syntax_, child, Kind::SelfKeyword)) bind(*self, BindingKind::Param);
        break;
      case Kind::Identifier:  // an untyped closure parameter
        bind(child, BindingKind::Param);
        break;
      case Kind::Parameter: {
        std::optional<TSNode> pattern = field_child(child, syntax_.pattern);
        if (!pattern) break;
        if (syntax_.kind(*pattern) == Kind::SelfKeyword) {
          // The written type of `self: Box<Self>` is not read.
          bind(*pattern, BindingKind::Param);
          break;
        }
        std::optional<TSNode> ident = resolve_pattern_ident(*pattern);
        if (!ident) break;
        std::optional<std::string> type_name;
        if (std::optional<TSNode> type = field_child(child, syntax_.type)) type_name = simple_name_of(*type);
        bind(*ident, BindingKind::Param, std::move(type_name));
        break;
      }
      default:
        break;  // patterns of closure parameters, variadics, attributes
    }
  });
}

std::optional<TSNode> Walker::resolve_pattern_ident(TSNode pattern) const {
  switch (syntax_.kind(pattern)) {
    case Kind::Identifier:
      return pattern;
    case Kind::MutPattern:
    case Kind::RefPattern:
      return find_child(syntax_, pattern, Kind::Identifier);
    default:
      return std::nullopt;
  }
}

// A type written inside an array length can hold a let of its own: every text read here counts.
std::optional<std::string> Walker::simple_name_of(TSNode node) {
  if (!budget_.spend(node)) return std::nullopt;
  return std::string(simple_type_name(text_.text(node), "::"));
}

std::optional<std::string> Walker::let_declaration_type_name(TSNode let) {
  if (std::optional<TSNode> type = field_child(let, syntax_.type)) return simple_name_of(*type);
  std::optional<TSNode> value = field_child(let, syntax_.value);
  if (!value) return std::nullopt;
  switch (syntax_.kind(*value)) {
    case Kind::CallExpression: {
      // Any call of a scoped path P::f(...) names P, whatever f is.
      std::optional<TSNode> function = field_child(*value, syntax_.function);
      if (!function || syntax_.kind(*function) != Kind::ScopedIdentifier) return std::nullopt;
      std::optional<TSNode> path = field_child(*function, syntax_.path);
      if (!path) return std::nullopt;
      return simple_name_of(*path);
    }
    case Kind::StructExpression:
      if (std::optional<TSNode> name = field_child(*value, syntax_.name)) return simple_name_of(*name);
      return std::nullopt;
    default:
      return std::nullopt;
  }
}

}  // namespace vornik::extract::rust

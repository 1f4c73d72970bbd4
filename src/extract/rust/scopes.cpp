// Rust scopes and bindings: a Module scope over the file, then scopes for inline module bodies,
// type-like item bodies, functions, closures and nested blocks; Local bindings of let
// declarations and Param bindings of function and closure parameters, with their type names.
#include "extract/rust/passes.hpp"

namespace vornik::extract::rust {

using graph::BindingKind;
using graph::ScopeKind;

ScopeCollector::ScopeCollector(const Syntax& grammar, std::string_view source, TextBudget& budget)
    : grammar_(grammar), source_(source), budget_(budget) {
  scopes_.push_back(graph::Scope{std::nullopt, {0, source.size()}, ScopeKind::Module});
}

std::uint64_t ScopeCollector::push_scope(std::uint64_t parent, TSNode span, ScopeKind kind) {
  scopes_.push_back(graph::Scope{parent, {ts_node_start_byte(span), ts_node_end_byte(span)}, kind});
  return scopes_.size() - 1;
}

ScopeReach ScopeCollector::visit(const Site& site, ScopeView view, std::uint64_t scope) {
  // Bindings come from every node, whatever the scope walk sees.
  switch (site.kind) {
    case Kind::LetDeclaration:
      if (std::optional<TSNode> pattern = field_child(site.node, grammar_.pattern)) {
        if (std::optional<TSNode> ident = resolve_pattern_ident(*pattern)) {
          drafts_.push_back(Draft{node_text(*ident, source_), ts_node_start_byte(*ident), BindingKind::Local,
                                  let_declaration_type_name(site.node)});
        }
      }
      break;
    case Kind::FunctionItem:
    case Kind::ClosureExpression:
      if (std::optional<TSNode> parameters = field_child(site.node, grammar_.parameters)) collect_params(*parameters);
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
      return {ScopeView::Seen, nullptr, push_scope(scope, site.node, ScopeKind::Block)};
    case Kind::FunctionItem:
    case Kind::ClosureExpression: {
      // Entered through its body's children: the body block gets no scope of its own.
      const std::uint64_t inner = push_scope(scope, site.node, ScopeKind::Function);
      std::optional<TSNode> body = field_child(site.node, grammar_.body);
      return {ScopeView::Seen, body ? body->id : nullptr, inner};
    }
    case Kind::ModItem:
    case Kind::ImplItem:
    case Kind::TraitItem:
    case Kind::StructItem:
    case Kind::EnumItem: {
      std::optional<TSNode> body = field_child(site.node, grammar_.body);
      if (!body) return {ScopeView::Seen, nullptr, scope};
      const std::uint64_t inner =
          push_scope(scope, *body, site.kind == Kind::ModItem ? ScopeKind::Module : ScopeKind::Type);
      return {ScopeView::Seen, body->id, inner};
    }
    case Kind::MacroInvocation:
    case Kind::MacroDefinition:
      return {ScopeView::Hidden, nullptr, scope};
    default:
      return {ScopeView::Seen, nullptr, scope};
  }
}

void ScopeCollector::collect_params(TSNode parameters) {
  for_each_named_child(parameters, [&](TSNode child, TSFieldId) {
    switch (grammar_.kind(child)) {
      case Kind::SelfParameter:
        if (std::optional<TSNode> self = find_named_child(grammar_, child, Kind::SelfKeyword))
          drafts_.push_back(Draft{"self", ts_node_start_byte(*self), BindingKind::Param, std::nullopt});
        break;
      case Kind::Identifier:  // an untyped closure parameter
        drafts_.push_back(Draft{node_text(child, source_), ts_node_start_byte(child), BindingKind::Param, std::nullopt});
        break;
      case Kind::Parameter: {
        std::optional<TSNode> pattern = field_child(child, grammar_.pattern);
        if (!pattern) break;
        if (grammar_.kind(*pattern) == Kind::SelfKeyword) {
          // The written type of `self: Box<Self>` is not read.
          drafts_.push_back(Draft{"self", ts_node_start_byte(*pattern), BindingKind::Param, std::nullopt});
          break;
        }
        std::optional<TSNode> ident = resolve_pattern_ident(*pattern);
        if (!ident) break;
        std::optional<std::string> type_name;
        if (std::optional<TSNode> type = field_child(child, grammar_.type)) type_name = simple_name_of(*type);
        drafts_.push_back(Draft{node_text(*ident, source_), ts_node_start_byte(*ident), BindingKind::Param,
                                std::move(type_name)});
        break;
      }
      default:
        break;  // patterns of closure parameters, variadics, attributes
    }
  });
}

std::optional<TSNode> ScopeCollector::resolve_pattern_ident(TSNode pattern) const {
  switch (grammar_.kind(pattern)) {
    case Kind::Identifier:
      return pattern;
    case Kind::MutPattern:
    case Kind::RefPattern:
      return find_named_child(grammar_, pattern, Kind::Identifier);
    default:
      return std::nullopt;
  }
}

// A type written inside an array length can hold a let of its own: every text read here counts.
std::optional<std::string> ScopeCollector::simple_name_of(TSNode node) {
  if (!budget_.spend(node)) return std::nullopt;
  return std::string(simple_type_name(node_text(node, source_), "::"));
}

std::optional<std::string> ScopeCollector::let_declaration_type_name(TSNode let) {
  if (std::optional<TSNode> type = field_child(let, grammar_.type)) return simple_name_of(*type);
  std::optional<TSNode> value = field_child(let, grammar_.value);
  if (!value) return std::nullopt;
  switch (grammar_.kind(*value)) {
    case Kind::CallExpression: {
      // Any call of a scoped path P::f(...) names P, whatever f is.
      std::optional<TSNode> function = field_child(*value, grammar_.function);
      if (!function || grammar_.kind(*function) != Kind::ScopedIdentifier) return std::nullopt;
      std::optional<TSNode> path = field_child(*function, grammar_.path);
      if (!path) return std::nullopt;
      return simple_name_of(*path);
    }
    case Kind::StructExpression:
      if (std::optional<TSNode> name = field_child(*value, grammar_.name)) return simple_name_of(*name);
      return std::nullopt;
    default:
      return std::nullopt;
  }
}

std::vector<graph::Binding> ScopeCollector::take_bindings(const ScopeIndex& index) {
  std::vector<graph::Binding> bindings;
  bindings.reserve(drafts_.size());
  for (Draft& draft : drafts_) {
    push_typed_binding(bindings, std::string(draft.name), draft.intro, draft.kind, index, std::move(draft.type_name));
  }
  drafts_.clear();
  return bindings;
}

}  // namespace vornik::extract::rust

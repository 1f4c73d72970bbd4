// Python scopes and local bindings. Only the module and function definitions open scopes:
// classes, lambdas, comprehensions and blocks do not, so a method's scope hangs directly
// under the scope around its class.
#include "extract/python/passes.hpp"

namespace vornik::extract::python {

using graph::Binding;
using graph::BindingKind;
using graph::Scope;
using graph::ScopeKind;

ScopeCollector::ScopeCollector(const Syntax& grammar, std::string_view source) : grammar_(grammar), source_(source) {
  scopes_.push_back(Scope{std::nullopt, {0, source.size()}, ScopeKind::Module});
}

std::uint64_t ScopeCollector::visit(const Site& site, bool scope_visible, std::uint64_t parent_scope) {
  switch (site.kind) {
    case Kind::FunctionDefinition: {
      std::uint64_t own = parent_scope;
      if (scope_visible) {
        // The definition node alone: decorators lie outside, parameters and body inside.
        scopes_.push_back(Scope{parent_scope, {ts_node_start_byte(site.node), ts_node_end_byte(site.node)},
                                ScopeKind::Function});
        own = scopes_.size() - 1;
      }
      add_parameters(site.node);
      return own;
    }
    case Kind::Assignment: {
      // A chained assignment binds its inner target when the walk reaches the inner assignment.
      std::optional<TSNode> left = field_child(site.node, grammar_.left);
      if (left && grammar_.kind(*left) == Kind::Identifier)
        drafts_.push_back(Draft{std::string(node_text(*left, source_)), ts_node_start_byte(*left), BindingKind::Local,
                                type_name_of(site.node)});
      return parent_scope;
    }
    default:
      return parent_scope;
  }
}

void ScopeCollector::add_parameters(TSNode function) {
  std::optional<TSNode> parameters = field_child(function, grammar_.parameters);
  if (!parameters) return;
  for_each_named_child(*parameters, [&](TSNode parameter, TSFieldId) {
    std::optional<TSNode> name;
    switch (grammar_.kind(parameter)) {
      case Kind::Identifier:
        name = parameter;
        break;
      case Kind::TypedParameter:
      case Kind::ListSplatPattern:
      case Kind::DictionarySplatPattern:
        // `*args: int` is a typed parameter around a list splat: no identifier of its own.
        for_each_named_child(parameter, [&](TSNode child, TSFieldId) {
          if (!name && grammar_.kind(child) == Kind::Identifier) name = child;
        });
        break;
      case Kind::DefaultParameter:
      case Kind::TypedDefaultParameter:
        name = field_child(parameter, grammar_.name);
        break;
      default:
        break;
    }
    if (!name || grammar_.kind(*name) != Kind::Identifier) return;
    drafts_.push_back(Draft{std::string(node_text(*name, source_)), ts_node_start_byte(*name), BindingKind::Param,
                            type_name_of(parameter)});
  });
}

std::optional<std::string> ScopeCollector::type_name_of(TSNode node) const {
  std::optional<TSNode> type = field_child(node, grammar_.type);
  if (!type) return std::nullopt;
  return std::string(simple_type_name(node_text(*type, source_), "."));
}

std::vector<Binding> ScopeCollector::take_bindings(const ScopeIndex& index) {
  std::vector<Binding> bindings;
  bindings.reserve(drafts_.size());
  for (Draft& draft : drafts_)
    push_typed_binding(bindings, std::move(draft.name), draft.intro, draft.kind, index, std::move(draft.type_name));
  drafts_.clear();
  return bindings;
}

}  // namespace vornik::extract::python

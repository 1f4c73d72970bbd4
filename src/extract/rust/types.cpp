// Rust type references: every type named in parameter types, return types and field types,
// tagged with the context it was written in; generic arguments are tagged as such.
//
// The type query captures nested types too (a parameter of a function type inside a parameter
// type), so one type can be found more than once: the references are kept once per
// (byte, name, context), and a captured type already walked under a context is not walked again.
// Only such nesting needs the bookkeeping; it is kept per outermost captured type.
#include <algorithm>
#include <functional>

#include "extract/rust/walker.hpp"

namespace vornik::extract::rust {

using graph::TypeRefContext;

std::size_t Walker::RootKeyHash::operator()(const RootKey& key) const noexcept {
  return std::hash<const void*>{}(key.id) ^ static_cast<std::size_t>(key.context);
}

std::optional<TypeRefContext> captured_type_context(const Syntax& syntax, Kind parent_kind, TSFieldId field) {
  switch (parent_kind) {
    case Kind::Parameter:
      if (field == syntax.type) return TypeRefContext::ParameterType;
      break;
    case Kind::FunctionItem:
      if (field == syntax.return_type) return TypeRefContext::ReturnType;
      break;
    case Kind::FieldDeclaration:
    case Kind::OrderedFieldDeclarationList:
      if (field == syntax.type) return TypeRefContext::Field;
      break;
    default:
      break;
  }
  return std::nullopt;
}

namespace {

// Whether a node of `kind` can have a child the type query captures (captured_type_context).
bool holds_captured_types(Kind kind) {
  switch (kind) {
    case Kind::Parameter:
    case Kind::FunctionItem:
    case Kind::FieldDeclaration:
    case Kind::OrderedFieldDeclarationList:
      return true;
    default:
      return false;
  }
}

}  // namespace

// The type query, as a test on the captured node: the node under a parameter's "type", a
// function item's "return_type", or a field's "type".
void Walker::collect_type_root(const Site& site) {
  if (site.field == 0) return;
  std::optional<TypeRefContext> context = captured_type_context(syntax_, site.parent_kind, site.field);
  if (!context || !matches_wildcard(site.node)) return;
  TypeRegion& region = type_region_;
  if (ts_node_start_byte(site.node) >= region.end) {
    // Pre-order: a captured type starting before the region's end lies inside it.
    region.end = ts_node_end_byte(site.node);
    region.first = out_.types.size();
    region.deduplicating = false;
    region.seen.clear();
    region.walked_roots.clear();
  } else {
    // Walked already under this context by an enclosing walk: nothing new below.
    if (region.walked_roots.contains(RootKey{site.node.id, *context})) return;
    if (!region.deduplicating) {
      region.deduplicating = true;
      for (std::size_t i = region.first; i < out_.types.size(); ++i) {
        const graph::Reference& ref = out_.types[i];
        region.seen.insert(type_key(ref.occ.byte, *ref.type_ref_ctx));
      }
    }
  }
  collect_named_type_nodes(site.node, *context);
}

void Walker::push_type(std::string_view name, TSNode at, std::optional<std::string_view> qualifier,
                                   TypeRefContext context) {
  if (name.empty()) return;
  if (type_region_.deduplicating &&
      !type_region_.seen.insert(type_key(ts_node_start_byte(at), context)).second)
    return;
  push_type_ref(out_.types, name, at, path_, context);
  if (qualifier) out_.types.back().qualifier = std::string(*qualifier);
}

void Walker::collect_named_type_nodes(TSNode type_node, TypeRefContext context) {
  std::vector<std::pair<TSNode, TypeRefContext>>& stack = type_stack_;
  stack.clear();
  stack.emplace_back(type_node, context);
  while (!stack.empty()) {
    const auto [node, ctx] = stack.back();
    stack.pop_back();
    const Kind kind = syntax_.kind(node);
    switch (kind) {
      case Kind::Lifetime:
      case Kind::PrimitiveType:
        break;
      case Kind::TypeIdentifier:
        push_type(text_.text(node), node, std::nullopt, ctx);
        break;
      case Kind::ScopedTypeIdentifier: {
        std::optional<TSNode> name = field_child(node, syntax_.name);
        if (!name) break;
        std::optional<std::string_view> qualifier;
        if (std::optional<TSNode> path = field_child(node, syntax_.path)) {
          if (!budget_.spend(*path)) return;
          qualifier = text_.text(*path);
        }
        push_type(text_.text(*name), *name, qualifier, ctx);
        break;
      }
      case Kind::GenericType: {
        // Popped in order: the generic type itself, then its arguments.
        const std::size_t top = stack.size();
        if (std::optional<TSNode> arguments = field_child(node, syntax_.type_arguments)) {
          for_each_named_child_node(*arguments, [&](TSNode child) {
            stack.emplace_back(child, TypeRefContext::GenericArg);
          });
        }
        std::reverse(stack.begin() + static_cast<std::ptrdiff_t>(top), stack.end());
        if (std::optional<TSNode> type = field_child(node, syntax_.type)) stack.emplace_back(*type, ctx);
        break;
      }
      default: {
        const std::size_t top = stack.size();
        if (holds_captured_types(kind)) {
          for_each_named_child(node, [&](TSNode child, TSFieldId field) {
            if (field != 0 && matches_wildcard(child) && captured_type_context(syntax_, kind, field) &&
                !type_region_.walked_roots.insert(RootKey{child.id, ctx}).second)
              return;
            stack.emplace_back(child, ctx);
          });
        } else {
          // No child of another kind is captured: their fields are not looked up.
          for_each_named_child_node(node, [&](TSNode child) { stack.emplace_back(child, ctx); });
        }
        std::reverse(stack.begin() + static_cast<std::ptrdiff_t>(top), stack.end());
        break;
      }
    }
  }
}

}  // namespace vornik::extract::rust

// Go type expressions: every type name inside one (type references), and the one name a type
// stands for (a method's owner, a binding's type). Both walk with an explicit stack: a type
// may nest as deep as the parser allows.
#include <algorithm>

#include "extract/go_passes.hpp"

namespace vornik::extract::go {

std::optional<std::string> go_type_leaf_name(TSNode node, const Grammar& grammar, std::string_view source) {
  // Depth-first in child order, so the first name found is the one the nesting yields first.
  std::vector<TSNode> stack{node};
  while (!stack.empty()) {
    const TSNode at = stack.back();
    stack.pop_back();
    switch (grammar.kind(at)) {
      case Kind::TypeIdentifier:
        return std::string(node_text(at, source));
      case Kind::QualifiedType:
        if (std::optional<TSNode> name = field_child(at, grammar.name)) stack.push_back(*name);
        break;
      case Kind::GenericType:
        if (std::optional<TSNode> type = field_child(at, grammar.type)) stack.push_back(*type);
        break;
      case Kind::PointerType: {
        const std::size_t first = stack.size();
        for_each_named_child(at, [&](TSNode child, TSFieldId) { stack.push_back(child); });
        std::reverse(stack.begin() + static_cast<std::ptrdiff_t>(first), stack.end());
        break;
      }
      default:
        break;  // slices, arrays, maps, channels, function, struct and interface types name nothing
    }
  }
  return std::nullopt;
}

void push_found(std::vector<FoundRef>& refs, std::string_view name, TSNode node, graph::RefRole role) {
  if (name.empty()) return;
  const TSPoint point = ts_node_start_point(node);
  FoundRef& ref = refs.emplace_back();
  ref.name = name;
  ref.byte = ts_node_start_byte(node);
  ref.line = point.row + 1;
  ref.col = point.column;
  ref.role = role;
}

void type_leaf(TSNode node, const Grammar& grammar, std::string_view source, graph::TypeRefContext context,
               std::vector<FoundRef>& refs) {
  struct Item {
    TSNode node;
    graph::TypeRefContext context;
  };
  std::vector<Item> stack{{node, context}};
  // Pushes in reverse, so items pop in the order they are listed.
  const auto push_in_order = [&](std::initializer_list<std::optional<Item>> items) {
    for (auto it = items.end(); it != items.begin();) {
      --it;
      if (*it) stack.push_back(**it);
    }
  };
  const auto field_item = [&](TSNode at, TSFieldId field, graph::TypeRefContext ctx) -> std::optional<Item> {
    if (std::optional<TSNode> child = field_child(at, field)) return Item{*child, ctx};
    return std::nullopt;
  };
  const auto push_named_children = [&](TSNode at, graph::TypeRefContext ctx) {
    const std::size_t first = stack.size();
    for_each_named_child(at, [&](TSNode child, TSFieldId) { stack.push_back({child, ctx}); });
    std::reverse(stack.begin() + static_cast<std::ptrdiff_t>(first), stack.end());
  };

  while (!stack.empty()) {
    const Item item = stack.back();
    stack.pop_back();
    const TSNode at = item.node;
    switch (grammar.kind(at)) {
      case Kind::TypeIdentifier:
        if (const std::string_view name = node_text(at, source); !name.empty()) {
          push_found(refs, name, at, graph::RefRole::TypeRef);
          refs.back().context = item.context;
        }
        break;
      case Kind::QualifiedType:
        push_in_order({field_item(at, grammar.name, item.context)});
        break;
      case Kind::GenericType: {
        // The type's own name first, then everything under its type arguments as GenericArg.
        if (std::optional<TSNode> arguments = field_child(at, grammar.type_arguments))
          push_named_children(*arguments, graph::TypeRefContext::GenericArg);
        if (std::optional<Item> type = field_item(at, grammar.type, item.context)) stack.push_back(*type);
        break;
      }
      case Kind::MapType:
        push_in_order({field_item(at, grammar.key, item.context), field_item(at, grammar.value, item.context)});
        break;
      case Kind::SliceType:
      case Kind::ArrayType:
        push_in_order({field_item(at, grammar.element, item.context)});  // an array's length is no type
        break;
      case Kind::ChannelType:
        push_in_order({field_item(at, grammar.value, item.context)});
        break;
      default:
        push_named_children(at, item.context);
        break;
    }
  }
}

}  // namespace vornik::extract::go

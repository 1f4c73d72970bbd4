// Go type expressions: every type name inside one (type references), and the one name a type
// stands for (a method's owner, a binding's type). Both walk with an explicit stack: a type
// may nest as deep as the parser allows.
#include <algorithm>

#include "extract/frame/walk.hpp"
#include "extract/go/passes.hpp"

namespace vornik::extract::go {
namespace {

// Pushes the named children of `node` so that they pop in order.
void push_named_children(Scratch& scratch, TSNode node, graph::TypeRefContext context) {
  const std::size_t first = scratch.stack.size();
  each_named_child(scratch.types, node, [&](TSNode child) { scratch.stack.emplace_back(child, context); });
  std::reverse(scratch.stack.begin() + static_cast<std::ptrdiff_t>(first), scratch.stack.end());
}

void push_field(Scratch& scratch, TSNode node, TSFieldId field, graph::TypeRefContext context) {
  if (std::optional<TSNode> child = field_child(node, field)) scratch.stack.emplace_back(*child, context);
}

}  // namespace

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

std::optional<std::string> go_type_leaf_name(TSNode node, const Input& in, Scratch& scratch) {
  const Syntax& syntax = in.syntax;
  // Depth-first in child order, so the first name found is the one the nesting yields first.
  scratch.stack.clear();
  scratch.stack.emplace_back(node, graph::TypeRefContext::Other);
  while (!scratch.stack.empty()) {
    const TSNode at = scratch.stack.back().first;
    scratch.stack.pop_back();
    switch (syntax.kind(at)) {
      case Kind::TypeIdentifier:
        scratch.stack.clear();
        return std::string(in.text.text(at));
      case Kind::QualifiedType:
        push_field(scratch, at, syntax.name, graph::TypeRefContext::Other);
        break;
      case Kind::GenericType:
        push_field(scratch, at, syntax.type, graph::TypeRefContext::Other);
        break;
      case Kind::PointerType:
        push_named_children(scratch, at, graph::TypeRefContext::Other);
        break;
      default:
        break;  // slices, arrays, maps, channels, function, struct and interface types name nothing
    }
  }
  return std::nullopt;
}

void type_leaf(TSNode node, const Input& in, graph::TypeRefContext context, Scratch& scratch,
               std::vector<FoundRef>& refs) {
  using graph::TypeRefContext;
  const Syntax& syntax = in.syntax;
  std::vector<std::pair<TSNode, TypeRefContext>>& stack = scratch.stack;
  stack.clear();
  stack.emplace_back(node, context);
  while (!stack.empty()) {
    const auto [at, ctx] = stack.back();
    stack.pop_back();
    switch (syntax.kind(at)) {
      case Kind::TypeIdentifier:
        if (const std::string_view name = in.text.text(at); !name.empty()) {
          push_found(refs, name, at, graph::RefRole::TypeRef);
          refs.back().context = ctx;
        }
        break;
      case Kind::QualifiedType:
        push_field(scratch, at, syntax.name, ctx);  // the package part names no type
        break;
      case Kind::GenericType:
        // The type's own name first, then everything under its type arguments as GenericArg.
        if (std::optional<TSNode> arguments = field_child(at, syntax.type_arguments))
          push_named_children(scratch, *arguments, TypeRefContext::GenericArg);
        push_field(scratch, at, syntax.type, ctx);
        break;
      case Kind::MapType:
        push_field(scratch, at, syntax.value, ctx);
        push_field(scratch, at, syntax.key, ctx);
        break;
      case Kind::SliceType:
      case Kind::ArrayType:
        push_field(scratch, at, syntax.element, ctx);  // an array's length is no type
        break;
      case Kind::ChannelType:
        push_field(scratch, at, syntax.value, ctx);
        break;
      default:
        push_named_children(scratch, at, ctx);
        break;
    }
  }
}

}  // namespace vornik::extract::go

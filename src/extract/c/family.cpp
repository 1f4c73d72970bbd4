// Node kinds, declarator names and type leaf names shared by the C and C++ front ends.
#include "extract/c/family.hpp"

#include <algorithm>

#include "extract/frame/walk.hpp"
#include "extract/frame/walker.hpp"

namespace vornik::extract::c {

using graph::RefRole;

using frame::field_id;

Syntax::Syntax(const TSLanguage* language)
    : kinds(language,
            {
                {"function_definition", Kind::FunctionDefinition},
                {"declaration", Kind::Declaration},
                {"type_definition", Kind::TypeDefinition},
                {"field_declaration", Kind::FieldDeclaration},
                {"parameter_declaration", Kind::ParameterDeclaration},
                {"optional_parameter_declaration", Kind::OptionalParameterDeclaration},
                {"variadic_parameter_declaration", Kind::VariadicParameterDeclaration},
                {"alias_declaration", Kind::AliasDeclaration},
                {"namespace_definition", Kind::NamespaceDefinition},
                {"template_declaration", Kind::TemplateDeclaration},
                {"preproc_def", Kind::PreprocDef},
                {"preproc_function_def", Kind::PreprocFunctionDef},
                {"access_specifier", Kind::AccessSpecifier},
                {"base_class_clause", Kind::BaseClassClause},
                {"storage_class_specifier", Kind::StorageClassSpecifier},
                {"struct_specifier", Kind::StructSpecifier},
                {"union_specifier", Kind::UnionSpecifier},
                {"enum_specifier", Kind::EnumSpecifier},
                {"class_specifier", Kind::ClassSpecifier},
                {"template_type", Kind::TemplateType},
                {"template_argument_list", Kind::TemplateArgumentList},
                {"type_descriptor", Kind::TypeDescriptor},
                {"identifier", Kind::Identifier},
                {"type_identifier", Kind::TypeIdentifier},
                {"field_identifier", Kind::FieldIdentifier},
                {"operator_name", Kind::OperatorName},
                {"destructor_name", Kind::DestructorName},
                {"qualified_identifier", Kind::QualifiedIdentifier},
                {"dependent_name", Kind::DependentName},
                {"function_declarator", Kind::FunctionDeclarator},
                {"init_declarator", Kind::InitDeclarator},
                {"array_declarator", Kind::ArrayDeclarator},
                {"pointer_declarator", Kind::PointerDeclarator},
                {"reference_declarator", Kind::ReferenceDeclarator},
                {"attributed_declarator", Kind::AttributedDeclarator},
                {"parenthesized_declarator", Kind::ParenthesizedDeclarator},
                {"variadic_declarator", Kind::VariadicDeclarator},
                {"compound_statement", Kind::CompoundStatement},
                {"for_range_loop", Kind::ForRangeLoop},
                {"lambda_expression", Kind::LambdaExpression},
                {"call_expression", Kind::CallExpression},
                {"field_expression", Kind::FieldExpression},
                {"assignment_expression", Kind::AssignmentExpression},
                {"this", Kind::This},
            }),
      argument(field_id(language, "argument")),
      body(field_id(language, "body")),
      declarator(field_id(language, "declarator")),
      field(field_id(language, "field")),
      function(field_id(language, "function")),
      left(field_id(language, "left")),
      name(field_id(language, "name")),
      parameters(field_id(language, "parameters")),
      type(field_id(language, "type")) {}

std::optional<std::string_view> qualified_name(TSNode node, const Syntax& syntax, std::string_view source) {
  // `a::b::c` nests to the right; `a::template f<T>` names a dependent name holding the keyword.
  for (;;) {
    std::optional<TSNode> name;
    const Kind kind = syntax.kind(node);
    for_each_child(node, [&](TSNode child, TSFieldId field) {
      if (ts_node_is_named(child) && (kind == Kind::DependentName || field == syntax.name)) name = child;
    });
    if (!name) return std::nullopt;
    const Kind name_kind = syntax.kind(*name);
    if (name_kind != Kind::QualifiedIdentifier && name_kind != Kind::DependentName) return name_text(*name, source);
    node = *name;
  }
}

graph::Visibility storage_visibility(TSNode declaration, const Syntax& syntax, std::string_view source) {
  bool is_static = false;
  for_each_child_node(declaration, [&](TSNode child) {
    if (!is_static && syntax.kind(child) == Kind::StorageClassSpecifier && node_text(child, source) == "static")
      is_static = true;
  });
  return is_static ? graph::Visibility::Private : graph::Visibility::Public;
}

std::optional<graph::SymbolKind> aggregate_symbol_kind(Kind kind) {
  switch (kind) {
    case Kind::ClassSpecifier:
      return graph::SymbolKind::Class;
    case Kind::StructSpecifier:
    case Kind::UnionSpecifier:
      return graph::SymbolKind::Struct;
    case Kind::EnumSpecifier:
      return graph::SymbolKind::Enum;
    default:
      return std::nullopt;
  }
}

graph::Symbol& push_declared_symbol(const ExtractContext& ctx, TSNode node, std::vector<symbol::Descriptor> descriptors,
                                    symbol::Descriptor leaf, graph::SymbolKind kind, graph::Visibility visibility,
                                    std::vector<graph::Symbol>& symbols) {
  std::string name = leaf.name;
  descriptors.push_back(std::move(leaf));
  std::string signature = one_line_signature(node_text(node, ctx.source), "{;");
  symbols.push_back(
      make_symbol(ctx, node, std::move(name), kind, visibility, std::move(descriptors), std::move(signature)));
  return symbols.back();
}

std::optional<std::string> type_leaf_name(TSNode node, const Syntax& syntax, std::string_view source) {
  for (;;) {
    switch (syntax.kind(node)) {
      case Kind::TypeIdentifier:
        if (std::optional<std::string_view> name = name_text(node, source)) return std::string(*name);
        return std::nullopt;
      case Kind::QualifiedIdentifier:
        if (std::optional<std::string_view> name = qualified_name(node, syntax, source)) return std::string(*name);
        return std::nullopt;
      case Kind::TemplateType: {
        const std::optional<TSNode> name = field_child(node, syntax.name);
        if (!name) return std::nullopt;
        node = *name;
        continue;
      }
      default:
        return std::nullopt;
    }
  }
}

namespace {

// A name as macros are spelled: upper-case letters, digits and '_', with a letter.
bool looks_like_macro(std::string_view name) {
  bool letter = false;
  for (const char c : name) {
    if (c >= 'A' && c <= 'Z') {
      letter = true;
    } else if (!(c >= '0' && c <= '9') && c != '_') {
      return false;
    }
  }
  return letter;
}

// The innermost of nested qualified identifiers (`a::b::c` nests to the right): the one whose
// `name` is no qualified identifier.
TSNode innermost_qualified(TSNode qualified, const Syntax& syntax) {
  for (;;) {
    const std::optional<TSNode> name = field_child(qualified, syntax.name);
    if (!name || syntax.kind(*name) != Kind::QualifiedIdentifier) return qualified;
    qualified = *name;
  }
}

// `name MACRO` after a declarator's type, which the grammar reads as `name :: MACRO` with a `::`
// it inserted (`innermost`, the innermost qualified identifier): the text of `name`. None for any
// other qualified name (`MACRO T name` reads as `T :: name` the same way, and there `name` is the
// name).
std::optional<std::string_view> name_before_macro(TSNode innermost, const Syntax& syntax, std::string_view source) {
  std::optional<TSNode> scope;
  std::optional<TSNode> name;
  bool inserted = false;
  for_each_child(innermost, [&](TSNode child, TSFieldId field) {
    if (field == syntax.name) {
      name = child;
    } else if (ts_node_is_missing(child)) {
      inserted = true;
    } else if (ts_node_is_named(child) && !name) {
      scope = child;
    }
  });
  if (!name || !inserted || !scope || syntax.kind(*name) != Kind::Identifier) return std::nullopt;
  const std::optional<std::string_view> macro = name_text(*name, source);
  if (!macro || !looks_like_macro(*macro)) return std::nullopt;
  return name_text(*scope, source);
}

// The last `name` of a qualified name (`innermost`, its innermost qualified identifier) when it
// is a declarator (`* f()`), not a name.
std::optional<TSNode> declarator_after_scope(TSNode innermost, const Syntax& syntax) {
  const std::optional<TSNode> name = field_child(innermost, syntax.name);
  if (!name || !std::string_view(ts_node_type(*name)).ends_with("_declarator")) return std::nullopt;
  return name;
}

}  // namespace

std::optional<TSNode> name_set_aside(TSNode node, const Syntax& syntax) {
  if (!ts_node_is_error(node) || ts_node_child_count(node) != 1) return std::nullopt;
  const TSNode only = ts_node_child(node, 0);
  if (syntax.kind(only) != Kind::Identifier) return std::nullopt;
  return only;
}

std::optional<DeclaratorName> declarator_name(TSNode node, const Syntax& syntax, std::string_view source,
                                              Dialect dialect, std::optional<TSNode> before) {
  // A depth-first search that keeps the pending alternatives of "the first name among the
  // children"; a node with a `declarator` child offers only that child. Most declarators are a
  // chain of such children, followed without a work list until a node offers its children.
  // `aside` is a C++ name that error recovery set aside right before the chain reached from
  // `node` starts (`static T name MACRO = v;` reads MACRO as the declarator): the name the
  // chain's first identifier stands in for.
  struct Frame {
    TSNode node;
    bool is_function;
    std::optional<TSNode> aside;
  };
  enum class Step : std::uint8_t { Name, Inner, Children, DeadEnd };
  std::optional<DeclaratorName> name;
  Frame inner{};
  const auto set_aside = [&](std::optional<TSNode> previous) -> std::optional<TSNode> {
    if (dialect != Dialect::Cpp || !previous) return std::nullopt;
    return name_set_aside(*previous, syntax);
  };
  // What the search does at `at`: ends with `name` (none when the name node found was inserted
  // by error recovery or is empty), goes on with `inner` alone, with its children, or with
  // whatever is still pending.
  const auto step = [&](const Frame& at) -> Step {
    const auto named = [&](std::optional<std::string_view> text) {
      if (text) name = DeclaratorName{std::string(*text), at.is_function};
      return Step::Name;
    };
    const Kind kind = syntax.kind(at.node);
    switch (kind) {
      case Kind::Identifier:
        // Only a macro-like name gives way: `MACRO T name` sets `T` aside the same way.
        if (at.aside && !at.is_function) {
          const std::optional<std::string_view> found = name_text(at.node, source);
          if (found && looks_like_macro(*found)) return named(name_text(*at.aside, source));
        }
        return named(name_text(at.node, source));
      case Kind::TypeIdentifier:
      case Kind::FieldIdentifier:
        return named(name_text(at.node, source));
      case Kind::OperatorName:
      case Kind::DestructorName:
        if (dialect == Dialect::Cpp) return named(name_text(at.node, source));
        break;
      case Kind::QualifiedIdentifier:
        if (dialect == Dialect::Cpp) {
          const TSNode innermost = innermost_qualified(at.node, syntax);
          if (!at.is_function) {
            if (std::optional<std::string_view> before_macro = name_before_macro(innermost, syntax, source))
              return named(before_macro);
          }
          // `MACRO T* f()` reads as `T :: (* f())`: the declarator under the last `::` names.
          if (const std::optional<TSNode> declarator = declarator_after_scope(innermost, syntax)) {
            inner = Frame{*declarator, at.is_function, std::nullopt};
            return Step::Inner;
          }
          return named(qualified_name(at.node, syntax, source));
        }
        break;
      default:
        break;
    }
    if (ts_node_child_count(at.node) == 0) return Step::DeadEnd;  // a token: nothing below it
    std::optional<TSNode> child;
    std::optional<TSNode> previous;
    for_each_child(at.node, [&](TSNode candidate, TSFieldId field) {
      if (child) return;
      if (field == syntax.declarator) {
        child = candidate;
      } else {
        previous = candidate;
      }
    });
    if (child) {
      std::optional<TSNode> aside = set_aside(previous);
      // A chain that starts where its parent does keeps the name set aside before the parent.
      if (!aside && ts_node_start_byte(*child) == ts_node_start_byte(at.node)) aside = at.aside;
      inner = Frame{*child, at.is_function || kind == Kind::FunctionDeclarator, aside};
      return Step::Inner;
    }
    return kind == Kind::FunctionDeclarator ? Step::DeadEnd : Step::Children;
  };
  Frame at{node, false, set_aside(before)};
  for (;;) {
    switch (step(at)) {
      case Step::Name:
        return name;
      case Step::Inner:
        at = inner;
        continue;
      case Step::DeadEnd:
        return std::nullopt;
      case Step::Children:
        break;
    }
    break;
  }
  std::vector<Frame> stack;
  const auto push_children = [&](const Frame& of) {  // so that they pop in document order
    const std::size_t first = stack.size();
    for_each_child_node(of.node, [&](TSNode child) { stack.push_back(Frame{child, of.is_function, std::nullopt}); });
    std::reverse(stack.begin() + static_cast<std::ptrdiff_t>(first), stack.end());
  };
  push_children(at);
  while (!stack.empty()) {
    const Frame next = stack.back();
    stack.pop_back();
    switch (step(next)) {
      case Step::Name:
        return name;
      case Step::Inner:
        stack.push_back(inner);
        break;
      case Step::Children:
        push_children(next);
        break;
      case Step::DeadEnd:
        break;
    }
  }
  return std::nullopt;
}

std::optional<TSNode> find_function_declarator(TSNode node, const Syntax& syntax) {
  // Along `declarator` children without a work list; the first node without one offers its
  // children, searched depth first.
  for (;;) {
    if (syntax.kind(node) == Kind::FunctionDeclarator) return node;
    const std::optional<TSNode> inner = field_child(node, syntax.declarator);
    if (!inner) break;
    node = *inner;
  }
  WorkStack<TSNode> stack;
  stack.push_children(node, [](TSNode child, TSFieldId) { return child; });
  while (!stack.empty()) {
    const TSNode at = stack.pop();
    if (syntax.kind(at) == Kind::FunctionDeclarator) return at;
    if (std::optional<TSNode> inner = field_child(at, syntax.declarator)) {
      stack.push(*inner);
      continue;
    }
    stack.push_children(at, [](TSNode child, TSFieldId) { return child; });
  }
  return std::nullopt;
}

void collect_write_references(TSNode root, std::string_view source, std::string_view path,
                              std::vector<graph::Reference>& refs) {
  const TSFieldId left = field_id(ts_node_language(root), "left");
  struct Nothing {};
  frame::walk_frames<Nothing>(root, [&](TSNode node, TSFieldId, std::vector<Nothing>&) {
    if (std::string_view(ts_node_type(node)) != "assignment_expression") return Nothing{};
    const std::optional<TSNode> target = field_child(node, left);
    if (!target || std::string_view(ts_node_type(*target)) != "identifier") return Nothing{};
    const std::string_view name = node_text(*target, source);
    if (name.size() >= frame::kMinNameBytes) push_ref(refs, name, *target, path, RefRole::Write);
    return Nothing{};
  });
}

}  // namespace vornik::extract::c

// Node kinds, declarator names and the write rule shared by the C and C++ front ends.
#include "extract/c/family.hpp"

#include <algorithm>
#include <array>
#include <cstring>
#include <utility>

#include "extract/ts_query.hpp"

namespace vornik::extract::c {
namespace {

constexpr std::array<std::pair<std::string_view, Kind>, 44> kKindNames = {{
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
    {"", Kind::Other},
}};

using frame::field_id;

// Pushes the children of `node` so that they pop in document order.
template <class Frame, class Make>
void push_children_reversed(std::vector<Frame>& stack, TSNode node, Make&& make) {
  const std::size_t first = stack.size();
  for_each_child(node, [&](TSNode child, TSFieldId) { stack.push_back(make(child)); });
  std::reverse(stack.begin() + static_cast<std::ptrdiff_t>(first), stack.end());
}

}  // namespace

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

Syntax::Syntax(const TSLanguage* language) : language_(language) {
  // Kinds are compared by name, as node types are: an aliased node reports the alias's symbol.
  const std::uint32_t count = ts_language_symbol_count(language);
  kinds_.assign(count, Kind::Other);
  for (std::uint32_t symbol = 0; symbol < count; ++symbol) {
    const char* raw = ts_language_symbol_name(language, static_cast<TSSymbol>(symbol));
    if (raw == nullptr) continue;
    const std::string_view name(raw, std::strlen(raw));
    for (const auto& [kind_name, kind] : kKindNames) {
      if (!kind_name.empty() && kind_name == name) {
        kinds_[symbol] = kind;
        break;
      }
    }
  }
  argument = field_id(language, "argument");
  body = field_id(language, "body");
  declarator = field_id(language, "declarator");
  field = field_id(language, "field");
  function = field_id(language, "function");
  left = field_id(language, "left");
  name = field_id(language, "name");
  parameters = field_id(language, "parameters");
  type = field_id(language, "type");
}

std::optional<TSNode> first_child_of_kind(const Syntax& syntax, TSNode node, Kind kind) {
  if (ts_node_child_count(node) == 0) return std::nullopt;
  std::optional<TSNode> found;
  for_each_child(node, [&](TSNode child, TSFieldId) {
    if (!found && syntax.kind(child) == kind) found = child;
  });
  return found;
}

std::vector<std::string> path_namespaces(std::string_view path, std::span<const std::string_view> suffixes) {
  for (std::string_view suffix : suffixes) {
    if (path.ends_with(suffix)) {
      path.remove_suffix(suffix.size());
      break;
    }
  }
  if (path.starts_with("src/")) path.remove_prefix(4);
  std::vector<std::string> pieces;
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t slash = path.find('/', start);
    if (slash == std::string_view::npos) slash = path.size();
    if (slash > start) pieces.emplace_back(path.substr(start, slash - start));
    start = slash + 1;
  }
  return pieces;
}

std::optional<DeclaratorName> declarator_name(TSNode node, const Syntax& syntax, std::string_view source,
                                              Dialect dialect) {
  // A depth-first search that keeps the pending alternatives of "the first name among the
  // children"; a node with a `declarator` child offers only that child.
  struct Frame {
    TSNode node;
    bool is_function;
  };
  // A name node that error recovery inserted, or an empty one, declares nothing.
  const auto named = [](std::optional<std::string_view> name, bool is_function) -> std::optional<DeclaratorName> {
    if (!name) return std::nullopt;
    return DeclaratorName{std::string(*name), is_function};
  };
  std::vector<Frame> stack{{node, false}};
  while (!stack.empty()) {
    const Frame at = stack.back();
    stack.pop_back();
    const Kind kind = syntax.kind(at.node);
    switch (kind) {
      case Kind::Identifier:
      case Kind::TypeIdentifier:
      case Kind::FieldIdentifier:
        return named(name_text(at.node, source), at.is_function);
      case Kind::OperatorName:
      case Kind::DestructorName:
        if (dialect == Dialect::Cpp) return named(name_text(at.node, source), at.is_function);
        break;
      case Kind::QualifiedIdentifier:
        if (dialect == Dialect::Cpp) return named(qualified_name(at.node, syntax, source), at.is_function);
        break;
      default:
        break;
    }
    const std::optional<TSNode> inner = field_child(at.node, syntax.declarator);
    if (kind == Kind::FunctionDeclarator) {
      if (inner) stack.push_back({*inner, true});
      continue;
    }
    if (inner) {
      stack.push_back({*inner, at.is_function});
      continue;
    }
    push_children_reversed(stack, at.node, [&](TSNode child) { return Frame{child, at.is_function}; });
  }
  return std::nullopt;
}

std::optional<TSNode> find_function_declarator(TSNode node, const Syntax& syntax) {
  std::vector<TSNode> stack{node};
  while (!stack.empty()) {
    const TSNode at = stack.back();
    stack.pop_back();
    if (syntax.kind(at) == Kind::FunctionDeclarator) return at;
    if (std::optional<TSNode> inner = field_child(at, syntax.declarator)) {
      stack.push_back(*inner);
      continue;
    }
    push_children_reversed(stack, at, [](TSNode child) { return child; });
  }
  return std::nullopt;
}

void push_assignment_write(TSNode assignment, TSFieldId left, std::string_view source, std::string_view path,
                           std::vector<graph::Reference>& refs) {
  const std::optional<TSNode> target = field_child(assignment, left);
  if (!target || std::string_view(ts_node_type(*target)) != "identifier") return;
  const std::string_view name = node_text(*target, source);
  if (name.size() >= 3) push_ref(refs, name, *target, path, RefRole::Write);
}

Result<void> check_call_query(const TSLanguage* grammar, std::string_view text, Language lang, bool needs_receiver) {
  Result<ts::Query> query = compile_query(grammar, text, lang);
  if (!query) return std::unexpected(std::move(query.error()));
  if (!capture_id(query->get(), "callee")) {
    return std::unexpected(VornikError::invalid_query(std::string(lang.as_str()), "missing @callee capture"));
  }
  if (needs_receiver && !capture_id(query->get(), "receiver")) {
    return std::unexpected(VornikError::invalid_query(std::string(lang.as_str()), "missing @receiver capture"));
  }
  return {};
}

void collect_write_references(TSNode root, std::string_view source, std::string_view path,
                              std::vector<graph::Reference>& refs) {
  const TSLanguage* language = ts_node_language(root);
  const TSFieldId left = field_id(language, "left");
  walk_preorder(root, [&](const WalkNode& at) {
    if (std::string_view(ts_node_type(at.node)) == "assignment_expression") {
      push_assignment_write(at.node, left, source, path, refs);
    }
    return true;
  });
}

}  // namespace vornik::extract::c

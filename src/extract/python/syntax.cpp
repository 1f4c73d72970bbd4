// Node kinds and field ids of the Python grammar, by name, for the Python passes.
#include <array>
#include <cstring>
#include <utility>

#include "extract/grammars.hpp"
#include "extract/python/passes.hpp"

namespace vornik::extract::python {
namespace {

// Each listed grammar name maps to one Kind, and "==" covers the anonymous token of a comparison.
// The closing entry with an empty name is never matched, because the constructor skips empty
// names. The declared size of 40 must not be smaller than the number of entries, or the table
// fails to compile.
constexpr std::array<std::pair<std::string_view, Kind>, 40> kKindNames = {{
    {"identifier", Kind::Identifier},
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
    {"==", Kind::EqualEqual},
    {"", Kind::Other},
}};

using frame::field_id;

}  // namespace

Syntax::Syntax(const TSLanguage* language) : language_(language) {
  // Every symbol, aliases included, is mapped by its name: an aliased node reports the
  // alias's own symbol, and kinds are compared by name.
  const std::uint32_t count = ts_language_symbol_count(language);
  // Every symbol starts as Other, so names that are not listed or that come back null keep that
  // kind. The table is indexed directly by symbol number.
  kinds_.assign(count, Kind::Other);
  for (std::uint32_t symbol = 0; symbol < count; ++symbol) {
    const char* raw = ts_language_symbol_name(language, static_cast<TSSymbol>(symbol));
    if (raw == nullptr) continue;
    const std::string_view name(raw, std::strlen(raw));
    // This is a linear scan of the table for each grammar symbol, done once per construction; the
    // first match wins and ends the scan.
    for (const auto& [kind_name, kind] : kKindNames) {
      if (!kind_name.empty() && kind_name == name) {
        kinds_[symbol] = kind;
        break;
      }
    }
  }
  // Each field id is looked up by name once, so the passes compare ids rather than strings while
  // they walk.
  alias = field_id(language, "alias");
  arguments = field_id(language, "arguments");
  attribute = field_id(language, "attribute");
  body = field_id(language, "body");
  condition = field_id(language, "condition");
  function = field_id(language, "function");
  left = field_id(language, "left");
  module_name = field_id(language, "module_name");
  name = field_id(language, "name");
  object = field_id(language, "object");
  parameters = field_id(language, "parameters");
  return_type = field_id(language, "return_type");
  superclasses = field_id(language, "superclasses");
  type = field_id(language, "type");
}

// The function-local static is built on the first call and shared after that, and C++ makes its
// initialization thread-safe.
const Syntax& syntax() {
  static const Syntax grammar(tree_sitter_python());
  return grammar;
}

bool string_may_hold_code(TSNode string, std::string_view source) {
  // A string that holds a parse error is assumed to possibly hold code, whatever its prefix.
  if (ts_node_has_error(string)) return true;
  // The prefix letters before the opening quote, as the grammar's scanner reads them.
  for (std::size_t at = ts_node_start_byte(string); at < source.size(); ++at) {
    switch (source[at]) {
      case 'f': case 'F': return true;
      case 'r': case 'R': case 'b': case 'B': case 'u': case 'U': continue;
      default: return false;
    }
  }
  // This is reached only when prefix letters run to the end of the source without any quote.
  return false;
}

std::optional<TSNode> find_child_kind(const Syntax& grammar, TSNode node, Kind kind) {
  const std::uint32_t count = ts_node_child_count(node);
  // A leaf has no children, so it returns before the callback is set up.
  if (count == 0) return std::nullopt;
  std::optional<TSNode> found;
  for_each_child(node, [&](TSNode child, TSFieldId) {
    // The first child of the kind is kept, whether named or anonymous; later children are still
    // visited but ignored.
    if (!found && grammar.kind(child) == kind) found = child;
  });
  return found;
}

}  // namespace vornik::extract::python

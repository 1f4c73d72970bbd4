// Lua and Luau declarations: namespaces from the path, and the symbols of the root's direct
// children (functions, Luau type aliases, assignment targets and the named fields of tables
// assigned at the top). Nothing below the top level is a symbol.
#include <array>

#include "extract/frame/walk.hpp"
#include "extract/grammars.hpp"
#include "extract/lua/passes.hpp"
#include "extract/ts.hpp"

namespace vornik::extract::lua {

using symbol::Descriptor;
using graph::Symbol;
using graph::SymbolKind;
using graph::Visibility;

namespace {

constexpr std::string_view kFunctionStops = "{(";
constexpr std::string_view kTypeStops = "=";
constexpr std::string_view kAssignmentStops = "{=";

class DeclarationWalk {
 public:
  DeclarationWalk(const Input& in, std::span<const std::string> namespaces, std::vector<Symbol>& symbols)
      : syntax_(in.syntax),
        text_(in.text),
        ctx_(in.ctx),
        namespaces_(frame::namespace_descriptors(namespaces)),
        symbols_(symbols) {
    for (const Descriptor& descriptor : namespaces_) namespace_bytes_ += descriptor.name.size();
  }

  /// False once the symbols made would exceed a per-file limit; the walk stops there.
  bool visit(TSNode child) {
    switch (syntax_.kind(child)) {
      case Kind::FunctionDeclaration:
        return collect_function(child);
      case Kind::TypeDefinition:
        return collect_type_alias(child);
      case Kind::AssignmentStatement:
        return collect_assignment(child);
      case Kind::VariableDeclaration: {
        // A `local` statement, or a Lua 5.5 `global` one: its targets and values sit in an
        // assignment_statement, which is absent when no value is given.
        bool within_limits = true;
        for_each_child(child, [&](TSNode part, TSFieldId) {
          if (within_limits && syntax_.kind(part) == Kind::AssignmentStatement) within_limits = collect_assignment(part);
        });
        return within_limits;
      }
      default:
        return true;
    }
  }

  Result<void> outcome() const {
    if (!budget_.within()) return std::unexpected(budget_.error(ctx_.path));
    return {};
  }

 private:
  std::string_view text(TSNode node) const { return text_.text(node); }

  std::string signature(TSNode node, std::string_view stops) const { return one_line_signature(text(node), stops); }

  /// Appends one symbol whose identifier is the namespaces followed by `tail`; false (and
  /// nothing appended) once the file's symbols would outgrow the limits. An empty name (a
  /// MISSING name node) makes no symbol.
  bool push(TSNode node, std::string_view name, SymbolKind kind, std::initializer_list<Descriptor> tail,
            std::string_view signature) {
    if (name.empty()) return true;
    std::uint64_t bytes = namespace_bytes_ + name.size() + signature.size();
    for (const Descriptor& descriptor : tail) bytes += descriptor.name.size();
    if (!budget_.charge(namespaces_.size() + tail.size(), bytes)) return false;
    std::vector<Descriptor> descriptors;
    descriptors.reserve(namespaces_.size() + tail.size());
    descriptors.insert(descriptors.end(), namespaces_.begin(), namespaces_.end());
    descriptors.insert(descriptors.end(), tail.begin(), tail.end());
    symbols_.push_back(make_symbol(ctx_, node, std::string(name), kind, Visibility::Unknown, std::move(descriptors),
                                   std::string(signature)));
    return true;
  }

  bool collect_function(TSNode node) {
    const std::optional<TSNode> name = frame::field_child(node, syntax_.name);
    if (!name) return true;
    std::optional<TSNode> table, member;
    switch (syntax_.kind(*name)) {
      case Kind::Identifier: {
        const std::string_view function = text(*name);
        return push(node, function, SymbolKind::Function, {Descriptor::method(std::string(function))},
                    signature(node, kFunctionStops));
      }
      case Kind::DotIndexExpression:
        table = frame::field_child(*name, syntax_.table);
        member = frame::field_child(*name, syntax_.field);
        break;
      case Kind::MethodIndexExpression:
        table = frame::field_child(*name, syntax_.table);
        member = frame::field_child(*name, syntax_.method);
        break;
      default:
        return true;
    }
    if (!table || !member) return true;
    // A dotted owner keeps its whole text: `function a.b.c()` is c under the type a.b.
    const std::string_view method = text(*member);
    return push(node, method, SymbolKind::Method,
                {Descriptor::type(std::string(text(*table))), Descriptor::method(std::string(method))},
                signature(node, kFunctionStops));
  }

  bool collect_type_alias(TSNode node) {
    std::optional<TSNode> name = frame::field_child(node, syntax_.name);
    if (!name) return true;
    // Luau names a generic alias `type Box<T> = ...` by a generic_type node holding the
    // parameters; the alias itself is its first identifier.
    if (syntax_.kind(*name) == Kind::GenericType) {
      name = frame::first_child_of_kind(syntax_.kinds, *name, Kind::Identifier);
      if (!name) return true;
    }
    const std::string_view alias = text(*name);
    return push(node, alias, SymbolKind::TypeAlias, {Descriptor::type(std::string(alias))}, signature(node, kTypeStops));
  }

  bool collect_assignment(TSNode node) {
    std::vector<TSNode> targets, values;
    std::optional<TSNode> target_list, value_list;
    for_each_child(node, [&](TSNode child, TSFieldId) {
      const Kind kind = syntax_.kind(child);
      if (kind == Kind::VariableList && !target_list) target_list = child;
      if (kind == Kind::ExpressionList && !value_list) value_list = child;
    });
    if (!target_list) return true;
    // Only names are targets: `t.x` and `t[i]` take no value.
    for_each_target(syntax_, *target_list, [&](TSNode target) { targets.push_back(target); });
    if (targets.empty()) return true;
    if (value_list) {
      for_each_child(*value_list, [&](TSNode child, TSFieldId) {
        if (syntax_.kind(child) != Kind::Comma) values.push_back(child);
      });
    }
    // Every target of the statement has the same signature: cut it once.
    const std::string shared_signature = signature(node, kAssignmentStops);
    for (std::size_t i = 0; i < targets.size(); ++i) {
      const std::string_view name = text(targets[i]);
      if (name.empty()) continue;  // nor are the fields of a table assigned to it symbols
      const Kind value = i < values.size() ? syntax_.kind(values[i]) : Kind::Other;
      if (value == Kind::FunctionDefinition) {
        if (!push(node, name, SymbolKind::Function, {Descriptor::method(std::string(name))}, shared_signature))
          return false;
      } else if (value == Kind::TableConstructor) {
        if (!push(node, name, SymbolKind::Module, {Descriptor::type(std::string(name))}, shared_signature)) return false;
        if (!collect_fields(values[i], name)) return false;
      } else {
        if (!push(node, name, SymbolKind::Static, {Descriptor::term(std::string(name))}, shared_signature))
          return false;
      }
    }
    return true;
  }

  /// The named fields of a table assigned to `table`; nested tables are not walked.
  bool collect_fields(TSNode constructor, std::string_view table) {
    bool within_limits = true;
    for_each_child(constructor, [&](TSNode field, TSFieldId) {
      if (!within_limits || syntax_.kind(field) != Kind::Field) return;
      const std::optional<TSNode> key = frame::field_child(field, syntax_.name);
      if (!key) return;  // a positional entry
      // A bracketed key is its expression's text: ["k"] keeps its quotes, [1] is "1".
      const std::string_view name = text(*key);
      const std::optional<TSNode> value = frame::field_child(field, syntax_.value);
      const bool is_function = value && syntax_.kind(*value) == Kind::FunctionDefinition;
      within_limits =
          is_function ? push(field, name, SymbolKind::Method,
                             {Descriptor::type(std::string(table)), Descriptor::method(std::string(name))},
                             signature(field, kAssignmentStops))
                      : push(field, name, SymbolKind::Static,
                             {Descriptor::type(std::string(table)), Descriptor::term(std::string(name))},
                             signature(field, kAssignmentStops));
    });
    return within_limits;
  }

  const Syntax& syntax_;
  const frame::SourceText& text_;
  const ExtractContext& ctx_;
  const std::vector<Descriptor> namespaces_;
  std::uint64_t namespace_bytes_ = 0;
  std::vector<Symbol>& symbols_;
  frame::SymbolBudget budget_;
};

}  // namespace

Syntax::Syntax(const TSLanguage* language)
    : kinds(language, {{"identifier", Kind::Identifier},
                       {"function_declaration", Kind::FunctionDeclaration},
                       {"function_definition", Kind::FunctionDefinition},
                       {"type_definition", Kind::TypeDefinition},
                       {"generic_type", Kind::GenericType},
                       {"assignment_statement", Kind::AssignmentStatement},
                       {"variable_declaration", Kind::VariableDeclaration},
                       {"implicit_variable_declaration", Kind::ImplicitVariableDeclaration},
                       {"variable_list", Kind::VariableList},
                       {"expression_list", Kind::ExpressionList},
                       {"table_constructor", Kind::TableConstructor},
                       {"field", Kind::Field},
                       {"function_call", Kind::FunctionCall},
                       {"arguments", Kind::Arguments},
                       {"dot_index_expression", Kind::DotIndexExpression},
                       {"method_index_expression", Kind::MethodIndexExpression},
                       {"parameters", Kind::Parameters},
                       {"parameter", Kind::Parameter},
                       {"string", Kind::String},
                       {"string_content", Kind::StringContent},
                       {"block", Kind::Block},
                       {",", Kind::Comma, false},
                       {"global", Kind::GlobalWord, false}}),
      arguments(frame::field_id(language, "arguments")),
      body(frame::field_id(language, "body")),
      field(frame::field_id(language, "field")),
      global_declaration(frame::field_id(language, "global_declaration")),
      method(frame::field_id(language, "method")),
      name(frame::field_id(language, "name")),
      parameters(frame::field_id(language, "parameters")),
      table(frame::field_id(language, "table")),
      value(frame::field_id(language, "value")) {}

std::vector<std::string> namespaces(const Input& in) {
  static constexpr std::array<std::string_view, 2> kSuffixes = {".luau", ".lua"};
  static constexpr std::array<std::string_view, 3> kFolders = {"luau/", "lua/", "src/"};
  return frame::path_namespaces(in.path(), kSuffixes, kFolders);
}

Result<void> collect_declarations(const Input& in, std::span<const std::string> namespaces,
                                  std::vector<Symbol>& symbols) {
  DeclarationWalk walk(in, namespaces, symbols);
  ts::Cursor cursor(in.root);
  if (!cursor.to_first_child()) return {};
  do {
    if (!walk.visit(cursor.node())) break;
  } while (cursor.to_next_sibling());
  return walk.outcome();
}

}  // namespace vornik::extract::lua

// The SQL front end: CREATE TABLE / VIEW statements and their columns become symbols, common
// table expressions become symbols with bindings, every other table or view name becomes a
// type reference, and statements and subqueries become scopes.
//
// All of it comes from one walk: each kind of fact is collected exactly where a separate walk
// for it would have found it (symbol search stops at a CREATE statement, CTE search at a CTE),
// so the lists keep document order without walking the tree five times. Since the symbols come
// out of the walk, the front end runs the frame's walker and last steps under an entry point of
// its own instead of the frame's order of passes.
#include "extract/sql/sql.hpp"

#include "core/per_thread.hpp"

#include <utility>

#include "extract/frame/walk.hpp"
#include "extract/frame/walker.hpp"
#include "extract/frontends.hpp"
#include "extract/grammars.hpp"
#include "extract/scope_index.hpp"
#include "extract/support.hpp"
#include "extract/ts.hpp"

namespace vornik::extract {

using graph::Binding;
using graph::BindingKind;
using symbol::Descriptor;
using graph::Occurrence;
using graph::RefRole;
using graph::Reference;
using graph::Symbol;
using graph::SymbolKind;
using graph::Visibility;

namespace sql {
namespace {

using graph::FileFacts;

enum class Kind : std::uint8_t {
  Other,
  ObjectReference,
  CreateTable,
  CreateView,
  CreateMaterializedView,
  ColumnDefinitions,
  ColumnDefinition,
  Cte,
  Identifier,
  Statement,
  Subquery,
};

bool is_create(Kind kind) {
  return kind == Kind::CreateTable || kind == Kind::CreateView || kind == Kind::CreateMaterializedView;
}

/// Node kinds and field ids of tree_sitter_sql(), looked up once per process.
struct Syntax {
  explicit Syntax(const TSLanguage* language)
      : kinds(language, {{"object_reference", Kind::ObjectReference},
                         {"create_table", Kind::CreateTable},
                         {"create_view", Kind::CreateView},
                         {"create_materialized_view", Kind::CreateMaterializedView},
                         {"column_definitions", Kind::ColumnDefinitions},
                         {"column_definition", Kind::ColumnDefinition},
                         {"cte", Kind::Cte},
                         {"identifier", Kind::Identifier},
                         {"statement", Kind::Statement},
                         {"subquery", Kind::Subquery}}),
        name(frame::field_id(language, "name")),
        schema(frame::field_id(language, "schema")) {}

  Kind kind(TSNode node) const noexcept { return kinds.kind(node); }

  frame::KindTable<Kind> kinds;
  TSFieldId name, schema;
};

// Both the front end and SQL inside other languages' strings parse with tree_sitter_sql().
const Syntax& syntax() {
  static const Syntax syntax(tree_sitter_sql());
  return syntax;
}

std::string unquoted_text(TSNode node, std::string_view source) {
  return std::string(unquote_sql_identifier(node_text(node, source)));
}

std::optional<std::string> unquoted_schema(TSNode reference, std::string_view source) {
  const std::optional<TSNode> schema = frame::field_child(reference, syntax().schema);
  return schema ? std::optional(unquoted_text(*schema, source)) : std::nullopt;
}

// The entity of an object reference, unless it is the name a CREATE statement defines or has
// no (or an empty) name.
std::optional<SqlEntityRef> entity_of(TSNode reference, Kind parent, std::string_view source) {
  if (is_create(parent)) return std::nullopt;
  const std::optional<TSNode> name = frame::field_child(reference, syntax().name);
  if (!name) return std::nullopt;
  std::string unquoted = unquoted_text(*name, source);
  if (unquoted.empty()) return std::nullopt;
  const TSPoint start = ts_node_start_point(reference);
  return SqlEntityRef{std::move(unquoted), unquoted_schema(reference, source), ts_node_start_byte(reference),
                      start.row, start.column};
}

// schema?, Type(name), then Term(column) when given.
std::vector<Descriptor> build_descriptors(const std::optional<std::string>& schema, const std::string& name,
                                          const std::string* column) {
  std::vector<Descriptor> descriptors;
  descriptors.reserve(3);
  if (schema) descriptors.push_back(Descriptor::namespace_(*schema));
  descriptors.push_back(Descriptor::type(name));
  if (column) descriptors.push_back(Descriptor::term(*column));
  return descriptors;
}

struct ObjectName {
  std::string name;
  std::optional<std::string> schema;
};

std::string statement_signature(TSNode node, std::string_view source) {
  return one_line_signature(node_text(node, source), "(");
}

/// What a node hands to its children.
struct Frame {
  Kind kind = Kind::Other;
  std::uint64_t scope = 0;  // innermost statement or subquery around the children, else the Module scope
  bool in_create = false;   // below a CREATE TABLE / VIEW: no table, view or column symbols here
  bool in_cte = false;      // below a CTE: no CTE symbols or bindings here
};

// Everything the SQL front end collects from one tree.
class Walker : public frame::Walker<Syntax> {
 public:
  explicit Walker(const frame::Input<Syntax>& in) : frame::Walker<Syntax>(in), ctx_(in.ctx) {}

  Frame visit(TSNode node, frame::FieldOf, const std::vector<Frame>& ancestors) {
    const Kind kind = syntax_.kind(node);
    const Frame up = ancestors.empty() ? Frame{} : ancestors.back();
    Frame down{kind, up.scope, up.in_create || is_create(kind), up.in_cte || kind == Kind::Cte};
    switch (kind) {
      case Kind::ObjectReference:
        if (auto entity = entity_of(node, up.kind, source_)) entities_.push_back(std::move(*entity));
        break;
      case Kind::CreateTable:
        if (!up.in_create) add_table(node);
        break;
      case Kind::CreateView:
      case Kind::CreateMaterializedView:
        if (!up.in_create) add_view(node);
        break;
      case Kind::Cte:
        if (!up.in_cte) add_cte(node);
        break;
      case Kind::Statement:
      case Kind::Subquery:
        // The root is never a scope of its own; only nodes below it are.
        if (!ancestors.empty()) down.scope = add_scope(up.scope, node, graph::ScopeKind::Other);
        break;
      case Kind::Other:
      case Kind::ColumnDefinitions:
      case Kind::ColumnDefinition:
      case Kind::Identifier:
        break;
    }
    return down;
  }

  FileFacts finish() && {
    std::vector<Binding> definitions;
    if (!ctes_.empty()) {
      // Every CTE of one name has the same identifier, so each binding targets its own CTE's.
      const ScopeIndex scope_index(out_.scopes);
      definitions.reserve(ctes_.size() + tables_.size());
      for (const Cte& cte : ctes_) {
        definitions.push_back(Binding{scope_index.innermost(cte.intro).value_or(0), cte.symbol.name, cte.intro,
                                      BindingKind::Definition, graph::BindingTarget::definition(cte.symbol.id),
                                      std::nullopt});
      }
    }
    frame::append(definitions, definition_bindings(tables_));

    std::vector<Symbol> symbols = std::move(tables_);
    symbols.reserve(symbols.size() + ctes_.size() + 1);
    for (Cte& cte : ctes_) symbols.push_back(std::move(cte.symbol));
    symbols.push_back(module_symbol(Language::Sql, {}, path_, source_.size()));

    std::vector<Reference> references;
    references.reserve(entities_.size());
    for (SqlEntityRef& entity : entities_) {
      Reference& ref = references.emplace_back();
      ref.name = std::move(entity.name);
      ref.occ = Occurrence{shared_path(path_), entity.row + 1, entity.column, entity.byte};
      ref.role = RefRole::TypeRef;
      ref.qualifier = std::move(entity.schema);
    }
    return frame::finish_facts(Language::Sql, path_, std::move(symbols), std::move(references),
                               std::move(out_.scopes), {}, std::move(definitions));
  }

 private:
  struct Cte {
    Symbol symbol;
    std::uint64_t intro;  // start of its name
  };

  // The unquoted name and schema of the statement's first direct object reference; none when
  // it has none or that has no name (or a MISSING or empty one; a quoted "" is a name).
  std::optional<ObjectName> object_name_and_schema(TSNode statement) const {
    const std::optional<TSNode> reference = frame::first_child_of_kind(syntax_.kinds, statement, Kind::ObjectReference);
    if (!reference) return std::nullopt;
    const std::optional<TSNode> name = frame::field_child(*reference, syntax_.name);
    if (!name || !name_text(*name, source_)) return std::nullopt;
    return ObjectName{unquoted_text(*name, source_), unquoted_schema(*reference, source_)};
  }

  void add_table(TSNode node) {
    std::optional<ObjectName> table = object_name_and_schema(node);
    if (!table) return;
    tables_.push_back(make_symbol(ctx_, node, table->name, SymbolKind::Table, Visibility::Public,
                                  build_descriptors(table->schema, table->name, nullptr),
                                  statement_signature(node, source_)));
    const std::optional<TSNode> columns = frame::first_child_of_kind(syntax_.kinds, node, Kind::ColumnDefinitions);
    if (!columns) return;
    for_each_child(*columns, [&](TSNode column, TSFieldId) {
      if (syntax_.kind(column) != Kind::ColumnDefinition) return;
      const std::optional<TSNode> name = frame::field_child(column, syntax_.name);
      if (!name || !name_text(*name, source_)) return;
      std::string column_name = unquoted_text(*name, source_);
      std::vector<Descriptor> descriptors = build_descriptors(table->schema, table->name, &column_name);
      tables_.push_back(make_symbol(ctx_, column, std::move(column_name), SymbolKind::Column, Visibility::Public,
                                    std::move(descriptors), statement_signature(column, source_)));
    });
  }

  void add_view(TSNode node) {
    std::optional<ObjectName> view = object_name_and_schema(node);
    if (!view) return;
    std::vector<Descriptor> descriptors = build_descriptors(view->schema, view->name, nullptr);
    tables_.push_back(make_symbol(ctx_, node, std::move(view->name), SymbolKind::View, Visibility::Public,
                                  std::move(descriptors), statement_signature(node, source_)));
  }

  void add_cte(TSNode node) {
    const std::optional<TSNode> identifier = frame::first_child_of_kind(syntax_.kinds, node, Kind::Identifier);
    if (!identifier) return;
    std::string name = unquoted_text(*identifier, source_);
    if (name.empty()) return;
    std::vector<Descriptor> descriptors{Descriptor::type(name)};
    ctes_.push_back(Cte{make_symbol(ctx_, node, std::move(name), SymbolKind::Other, Visibility::Public,
                                    std::move(descriptors), std::string()),
                        ts_node_start_byte(*identifier)});
  }

  ExtractContext ctx_;
  std::vector<Symbol> tables_;  // tables with their columns, and views, in document order
  std::vector<Cte> ctes_;
  std::vector<SqlEntityRef> entities_;
};

}  // namespace
}  // namespace sql

std::string_view unquote_sql_identifier(std::string_view text) noexcept {
  if (text.size() >= 2 && text.front() == text.back() && (text.front() == '"' || text.front() == '`')) {
    return text.substr(1, text.size() - 2);
  }
  return text;
}

void collect_entity_refs(TSNode root, std::string_view source, std::vector<SqlEntityRef>& out) {
  // SQL literals are many and short: the walk's cursor and stack stay with the thread.
  ts::Cursor& cursor = ts::kept_cursor(root);
  static memory::PerThread<std::vector<sql::Kind>> kept_ancestors;
  std::vector<sql::Kind>& ancestors = kept_ancestors.in_call();  // kinds of the nodes above the cursor's
  ancestors.clear();
  const sql::Syntax& syntax = sql::syntax();
  // Pre-order over the nodes with children: a leaf is no object reference with a name.
  for (;;) {
    const TSNode node = cursor.node();
    if (ts_node_child_count(node) > 0) {
      const sql::Kind kind = syntax.kind(node);
      if (kind == sql::Kind::ObjectReference) {
        const sql::Kind parent = ancestors.empty() ? sql::Kind::Other : ancestors.back();
        if (auto entity = sql::entity_of(node, parent, source)) out.push_back(std::move(*entity));
      }
      if (cursor.to_first_child()) {
        ancestors.push_back(kind);
        continue;
      }
    }
    while (!cursor.to_next_sibling()) {
      if (ancestors.empty() || !cursor.to_parent()) return;
      ancestors.pop_back();
    }
  }
}

Result<FileFacts> SqlExtractor::extract_facts(std::string_view source, std::string_view path) {
  Result<ts::ParsedTree> parsed = ts::parse_file(tree_sitter_sql(), source, path);
  if (!parsed) return std::unexpected(parsed.error());
  const frame::SourceText text(source);
  const frame::Input<sql::Syntax> in{parsed->root(), sql::syntax(), text, ExtractContext{source, path, Language::Sql}};
  sql::Walker walker(in);
  frame::visit_tree<sql::Frame>(in.root, walker);
  return std::move(walker).finish();
}

}  // namespace vornik::extract

// The SQL front end: CREATE TABLE / VIEW statements and their columns become symbols, common
// table expressions become symbols with bindings, every other table or view name becomes a
// type reference, and statements and subqueries become scopes.
//
// All of it comes from one iterative pre-order walk: each kind of fact is collected exactly
// where a separate walk for it would have found it (symbol search stops at a CREATE statement,
// CTE search at a CTE), so the lists keep document order without walking the tree five times.
#include "extract/sql/sql.hpp"

#include <array>
#include <utility>

#include "extract/frontends.hpp"
#include "extract/grammars.hpp"
#include "extract/support.hpp"

namespace vornik::extract {
namespace {

using graph::FileFacts;

enum class SqlKind : std::uint8_t {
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

constexpr std::array<std::pair<std::string_view, SqlKind>, 10> kKindNames{{
    {"object_reference", SqlKind::ObjectReference},
    {"create_table", SqlKind::CreateTable},
    {"create_view", SqlKind::CreateView},
    {"create_materialized_view", SqlKind::CreateMaterializedView},
    {"column_definitions", SqlKind::ColumnDefinitions},
    {"column_definition", SqlKind::ColumnDefinition},
    {"cte", SqlKind::Cte},
    {"identifier", SqlKind::Identifier},
    {"statement", SqlKind::Statement},
    {"subquery", SqlKind::Subquery},
}};

bool is_create(SqlKind kind) {
  return kind == SqlKind::CreateTable || kind == SqlKind::CreateView || kind == SqlKind::CreateMaterializedView;
}

// The node kinds and fields the walks need, looked up by grammar symbol so that the walk compares
// integers instead of kind names. A symbol's kind is resolved from its name the first time it is met.
class SqlSyntax {
 public:
  explicit SqlSyntax(const TSLanguage* language)
      : language_(language),
        name_field_(ts_language_field_id_for_name(language, "name", 4)),
        schema_field_(ts_language_field_id_for_name(language, "schema", 6)),
        kinds_(ts_language_symbol_count(language), kUnresolved) {}

  SqlKind kind(TSNode node) {
    const TSSymbol symbol = ts_node_symbol(node);
    if (symbol >= kinds_.size()) return SqlKind::Other;  // ERROR and other built-ins
    std::uint8_t& kind = kinds_[symbol];
    if (kind == kUnresolved) kind = static_cast<std::uint8_t>(resolve(symbol));
    return static_cast<SqlKind>(kind);
  }

  /// The child under "name" or "schema"; a null node when absent (or the grammar lacks the field).
  TSNode name_child(TSNode node) const { return field_child(node, name_field_); }
  TSNode schema_child(TSNode node) const { return field_child(node, schema_field_); }

  /// The first direct child of `kind`, named or anonymous; a null node when none. `cursor` is
  /// scratch space, reset to `node`.
  TSNode first_child(TSNode node, SqlKind kind, ts::Cursor& cursor) {
    cursor.reset(node);
    if (!cursor.to_first_child()) return TSNode{};
    do {
      if (this->kind(cursor.node()) == kind) return cursor.node();
    } while (cursor.to_next_sibling());
    return TSNode{};
  }

 private:
  static constexpr std::uint8_t kUnresolved = 0xFF;

  SqlKind resolve(TSSymbol symbol) const {
    const std::string_view name = ts_language_symbol_name(language_, symbol);
    for (const auto& [kind_name, kind] : kKindNames) {
      if (name == kind_name) return kind;
    }
    return SqlKind::Other;
  }

  static TSNode field_child(TSNode node, TSFieldId field) {
    if (field == 0) return TSNode{};
    return ts_node_child_by_field_id(node, field);
  }

  const TSLanguage* language_;
  TSFieldId name_field_;
  TSFieldId schema_field_;
  std::vector<std::uint8_t> kinds_;
};

// What a node receives from its ancestors.
struct Inherited {
  SqlKind parent = SqlKind::Other;
  std::uint64_t scope = 0;  // innermost statement or subquery around it, else the Module scope
  bool in_create = false;   // below a CREATE TABLE / VIEW: no table, view or column symbols here
  bool in_cte = false;      // below a CTE: no CTE symbols or bindings here
};

// Pre-order over `root` and everything below it, on a tree cursor with an explicit stack.
// `visit(node, kind, inherited)` returns what the node's children inherit.
template <class Visit>
void walk_sql(TSNode root, SqlSyntax& syntax, Visit&& visit) {
  ts::Cursor cursor(root);
  std::vector<Inherited> inherited{Inherited{}};  // back(): what the current node inherits
  for (;;) {
    const TSNode node = cursor.node();
    Inherited down = visit(node, syntax.kind(node), inherited.back());
    if (cursor.to_first_child()) {
      inherited.push_back(down);
      continue;
    }
    while (!cursor.to_next_sibling()) {
      if (inherited.size() == 1 || !cursor.to_parent()) return;
      inherited.pop_back();
    }
  }
}

std::string unquoted_text(TSNode node, std::string_view source) {
  return std::string(unquote_sql_identifier(node_text(node, source)));
}

// The entity of an object reference, unless it is the name a CREATE statement defines or has
// no (or an empty) name.
std::optional<SqlEntityRef> entity_of(TSNode reference, SqlKind parent, SqlSyntax& syntax, std::string_view source) {
  if (is_create(parent)) return std::nullopt;
  const TSNode name = syntax.name_child(reference);
  if (ts_node_is_null(name)) return std::nullopt;
  std::string unquoted = unquoted_text(name, source);
  if (unquoted.empty()) return std::nullopt;
  const TSNode schema = syntax.schema_child(reference);
  const TSPoint start = ts_node_start_point(reference);
  return SqlEntityRef{std::move(unquoted),
                      ts_node_is_null(schema) ? std::nullopt : std::optional(unquoted_text(schema, source)),
                      ts_node_start_byte(reference), start.row, start.column};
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

// Everything the SQL front end collects from one tree.
class SqlFactsWalk {
 public:
  SqlFactsWalk(ExtractContext ctx, TSNode root) : ctx_(ctx), syntax_(ts_node_language(root)), children_(root) {}

  void run(TSNode root) {
    scopes_.push_back(graph::Scope{std::nullopt, {0, ctx_.source.size()}, graph::ScopeKind::Module});
    walk_sql(root, syntax_, [&](TSNode node, SqlKind kind, const Inherited& up) {
      Inherited down{kind, up.scope, up.in_create || is_create(kind), up.in_cte || kind == SqlKind::Cte};
      switch (kind) {
        case SqlKind::ObjectReference:
          if (auto entity = entity_of(node, up.parent, syntax_, ctx_.source)) entities_.push_back(std::move(*entity));
          break;
        case SqlKind::CreateTable:
          if (!up.in_create) add_table(node);
          break;
        case SqlKind::CreateView:
        case SqlKind::CreateMaterializedView:
          if (!up.in_create) add_view(node);
          break;
        case SqlKind::Cte:
          if (!up.in_cte) add_cte(node);
          break;
        case SqlKind::Statement:
        case SqlKind::Subquery:
          // The root is never a scope of its own; only nodes below it are.
          if (!ts_node_eq(node, root)) down.scope = add_scope(node, up.scope);
          break;
        case SqlKind::Other:
        case SqlKind::ColumnDefinitions:
        case SqlKind::ColumnDefinition:
        case SqlKind::Identifier:
          break;
      }
      return down;
    });
  }

  FileFacts finish() && {
    FileFacts facts;
    facts.file = std::string(ctx_.path);
    facts.lang = std::string(Language(Language::Sql).as_str());

    std::vector<Binding> definitions = definition_bindings(definitions_);
    facts.symbols = std::move(definitions_);
    facts.symbols.reserve(facts.symbols.size() + ctes_.size() + 1);
    for (const Cte& cte : ctes_) facts.symbols.push_back(cte.symbol);
    facts.symbols.push_back(module_symbol(Language::Sql, {}, ctx_.path, ctx_.source.size()));

    const ScopeIndex scope_index(scopes_);
    facts.references.reserve(entities_.size());
    for (SqlEntityRef& entity : entities_) {
      Reference& ref = facts.references.emplace_back();
      ref.name = std::move(entity.name);
      ref.occ = Occurrence{shared_path(ctx_.path), entity.row + 1, entity.column, entity.byte};
      ref.role = RefRole::TypeRef;
      ref.qualifier = std::move(entity.schema);
      ref.scope = scope_index.innermost(entity.byte);
    }

    // Every CTE of one name has the same identifier, so each binding targets its own CTE's.
    facts.bindings.reserve(ctes_.size() + definitions.size());
    for (Cte& cte : ctes_) {
      facts.bindings.push_back(Binding{scope_index.innermost(cte.intro).value_or(0), std::move(cte.symbol.name),
                                       cte.intro, BindingKind::Definition,
                                       graph::BindingTarget::definition(std::move(cte.symbol.id)), std::nullopt});
    }
    for (Binding& binding : definitions) facts.bindings.push_back(std::move(binding));

    facts.scopes = std::move(scopes_);
    return facts;
  }

 private:
  struct Cte {
    Symbol symbol;
    std::uint64_t intro;  // start of its name
  };

  // The unquoted name and schema of the statement's first direct object reference; none when
  // it has none or that has no name (or a MISSING or empty one; a quoted "" is a name).
  std::optional<ObjectName> object_name_and_schema(TSNode statement) {
    const TSNode reference = syntax_.first_child(statement, SqlKind::ObjectReference, children_);
    if (ts_node_is_null(reference)) return std::nullopt;
    const TSNode name = syntax_.name_child(reference);
    if (!name_text(name, ctx_.source)) return std::nullopt;
    const TSNode schema = syntax_.schema_child(reference);
    return ObjectName{unquoted_text(name, ctx_.source),
                      ts_node_is_null(schema) ? std::nullopt : std::optional(unquoted_text(schema, ctx_.source))};
  }

  void add_table(TSNode node) {
    std::optional<ObjectName> table = object_name_and_schema(node);
    if (!table) return;
    definitions_.push_back(make_symbol(ctx_, node, table->name, SymbolKind::Table, Visibility::Public,
                                       build_descriptors(table->schema, table->name, nullptr),
                                       statement_signature(node, ctx_.source)));
    const TSNode columns = syntax_.first_child(node, SqlKind::ColumnDefinitions, children_);
    if (ts_node_is_null(columns)) return;
    children_.reset(columns);
    if (!children_.to_first_child()) return;
    do {
      const TSNode column = children_.node();
      if (syntax_.kind(column) != SqlKind::ColumnDefinition) continue;
      const TSNode name = syntax_.name_child(column);
      if (!name_text(name, ctx_.source)) continue;
      std::string column_name = unquoted_text(name, ctx_.source);
      std::vector<Descriptor> descriptors = build_descriptors(table->schema, table->name, &column_name);
      definitions_.push_back(make_symbol(ctx_, column, std::move(column_name), SymbolKind::Column, Visibility::Public,
                                         std::move(descriptors), statement_signature(column, ctx_.source)));
    } while (children_.to_next_sibling());
  }

  void add_view(TSNode node) {
    std::optional<ObjectName> view = object_name_and_schema(node);
    if (!view) return;
    std::vector<Descriptor> descriptors = build_descriptors(view->schema, view->name, nullptr);
    definitions_.push_back(make_symbol(ctx_, node, std::move(view->name), SymbolKind::View, Visibility::Public,
                                       std::move(descriptors), statement_signature(node, ctx_.source)));
  }

  void add_cte(TSNode node) {
    const TSNode identifier = syntax_.first_child(node, SqlKind::Identifier, children_);
    if (ts_node_is_null(identifier)) return;
    std::string name = unquoted_text(identifier, ctx_.source);
    if (name.empty()) return;
    std::vector<Descriptor> descriptors{Descriptor::type(name)};
    ctes_.push_back(Cte{make_symbol(ctx_, node, std::move(name), SymbolKind::Other, Visibility::Public,
                                    std::move(descriptors), std::string()),
                        ts_node_start_byte(identifier)});
  }

  std::uint64_t add_scope(TSNode node, std::uint64_t parent) {
    const graph::ByteSpan span{ts_node_start_byte(node), ts_node_end_byte(node)};
    scopes_.push_back(graph::Scope{parent, span, graph::ScopeKind::Other});
    return scopes_.size() - 1;
  }

  ExtractContext ctx_;
  SqlSyntax syntax_;
  std::vector<Symbol> definitions_;  // tables with their columns, and views, in document order
  std::vector<Cte> ctes_;
  std::vector<SqlEntityRef> entities_;
  std::vector<graph::Scope> scopes_;
  ts::Cursor children_;  // scratch for looking at a node's direct children, reused to spare allocations
};

}  // namespace

std::string_view unquote_sql_identifier(std::string_view text) noexcept {
  if (text.size() >= 2 && text.front() == text.back() && (text.front() == '"' || text.front() == '`')) {
    return text.substr(1, text.size() - 2);
  }
  return text;
}

void collect_entity_refs(TSNode root, std::string_view source, std::vector<SqlEntityRef>& out) {
  SqlSyntax syntax(ts_node_language(root));
  walk_sql(root, syntax, [&](TSNode node, SqlKind kind, const Inherited& up) {
    if (kind == SqlKind::ObjectReference) {
      if (auto entity = entity_of(node, up.parent, syntax, source)) out.push_back(std::move(*entity));
    }
    return Inherited{kind};
  });
}

Result<FileFacts> SqlExtractor::extract_facts(std::string_view source, std::string_view path) {
  Result<ts::ParsedTree> parsed = ts::parse_file(tree_sitter_sql(), source, path);
  if (!parsed) return std::unexpected(parsed.error());
  SqlFactsWalk walk(ExtractContext{source, path, Language::Sql}, parsed->root());
  walk.run(parsed->root());
  return std::move(walk).finish();
}

}  // namespace vornik::extract

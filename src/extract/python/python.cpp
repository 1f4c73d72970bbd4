// The Python front end: symbols, references, scopes and bindings of one Python file.
//
// After the symbols, every other pass needs each node of the tree once; a single cursor walk
// feeds them all, so a file costs one walk on top of its parse, whatever its depth.
#include <iterator>

#include "extract/frontends.hpp"
#include "extract/grammars.hpp"
#include "extract/python/passes.hpp"

namespace vornik::extract {
namespace {

using graph::Binding;
using graph::Reference;
using graph::Symbol;
using python::Syntax;
using python::Kind;

/// What a node hands to its children during the walk.
struct Frame {
  TSNode node;
  Kind kind;
  TSFieldId field;
  bool inside_import;   // the node or an ancestor is an import statement
  bool scope_visible;   // the node is reached by the scope walk
  std::uint64_t scope;  // the scope its children lie in: its own, or the one around it
};

/// The walk needs a node's field only to tell callees, reads and function bodies apart.
bool needs_field(Kind kind, const Frame* parent) {
  return kind == Kind::Identifier || kind == Kind::Attribute ||
         (parent != nullptr && parent->kind == Kind::FunctionDefinition);
}

void walk_references_and_scopes(TSNode root, const Syntax& grammar, std::string_view source,
                                python::ReferenceCollector& references, python::ScopeCollector& scopes) {
  ts::Cursor cursor(root);
  std::vector<Frame> ancestors;  // ancestors.back() is the current node's parent
  for (;;) {
    const TSNode node = cursor.node();
    const Kind kind = grammar.kind(node);
    const Frame* parent = ancestors.empty() ? nullptr : &ancestors.back();
    const Frame* grandparent = ancestors.size() < 2 ? nullptr : &ancestors[ancestors.size() - 2];
    const TSFieldId field = needs_field(kind, parent) ? cursor.field_id() : 0;

    python::Site site{node, kind, field};
    if (parent != nullptr) {
      site.parent = parent->node;
      site.parent_kind = parent->kind;
      site.parent_field = parent->field;
    }
    if (grandparent != nullptr) site.grandparent_kind = grandparent->kind;

    const bool inside_import = parent != nullptr && parent->inside_import;
    references.visit(site, inside_import);

    // Only a function's body leads the scope walk on; its name, parameters and annotations do not.
    const bool scope_visible =
        parent == nullptr ||
        (parent->scope_visible && (parent->kind != Kind::FunctionDefinition || field == grammar.body));
    const std::uint64_t scope = scopes.visit(site, scope_visible, parent != nullptr ? parent->scope : 0);

    // Quotes, content and escapes of a plain string hold nothing the passes look at.
    const bool enter = ts_node_child_count(node) > 0 &&
                       (kind != Kind::String || python::string_may_hold_code(node, source));
    if (enter && cursor.to_first_child()) {
      const bool opens_import = kind == Kind::ImportStatement || kind == Kind::ImportFromStatement;
      ancestors.push_back(Frame{node, kind, field, inside_import || opens_import, scope_visible, scope});
      continue;
    }
    while (!cursor.to_next_sibling()) {
      if (ancestors.empty() || !cursor.to_parent()) return;
      ancestors.pop_back();
    }
  }
}

}  // namespace

Result<FileFacts> extract_python(std::string_view source, std::string_view path, const BindingRules& rules) {
  Result<ts::ParsedTree> parsed = ts::parse_file(tree_sitter_python(), source, path);
  if (!parsed) return std::unexpected(parsed.error());
  const TSNode root = parsed->root();
  const Syntax& grammar = python::syntax();

  const std::vector<std::string> namespaces = python::namespaces(path);
  const ExtractContext ctx{source, path, Language::Python};
  std::vector<Symbol> symbols;
  python::collect_symbols_in(root, grammar, ctx, namespaces, symbols);
  // Only the module walk's symbols bind their names; class members and the module do not.
  std::vector<Binding> definitions = definition_bindings(symbols);
  python::collect_class_members(root, grammar, ctx, namespaces, symbols);
  Symbol module = module_symbol(Language::Python, namespaces, path, source.size());
  const std::string source_module = module.id.to_scip_string();
  if (python::has_main_guard(root, grammar, source)) module.entry_points = {graph::EntryPoint::main()};
  symbols.push_back(std::move(module));

  if (Result<void> checked = python::check_call_queries(); !checked)
    return std::unexpected(checked.error());
  python::ReferenceCollector reference_passes(grammar, source, path, source_module, rules);
  python::ScopeCollector scope_passes(grammar, source);
  walk_references_and_scopes(root, grammar, source, reference_passes, scope_passes);

  std::vector<Reference> references = reference_passes.take();
  std::vector<graph::Scope> scopes = std::move(scope_passes.scopes());
  attach_reference_scopes(references, scopes);
  const ScopeIndex scope_index(scopes);
  std::vector<Binding> bindings = scope_passes.take_bindings(scope_index);
  bindings.reserve(bindings.size() + definitions.size());
  std::move(definitions.begin(), definitions.end(), std::back_inserter(bindings));
  std::vector<Binding> imports = import_bindings(references, scopes);
  std::move(imports.begin(), imports.end(), std::back_inserter(bindings));

  return FileFacts{std::string(path), "python",           std::move(symbols), std::move(references),
                   std::move(scopes), std::move(bindings), {}};
}

}  // namespace vornik::extract

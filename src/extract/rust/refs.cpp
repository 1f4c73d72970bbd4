// Rust references: calls with their receivers, trait implementations and supertraits, module
// declarations, associated calls on types, reads, field accesses, writes, and SQL handed to
// bound query constructs. Imports and type references live in imports.cpp and
// types.cpp.
//
// The passes see the tree one node at a time, in pre-order, from a single walk (walk.cpp); each
// keeps its own list, so the result is what running them one after another would give.
#include "extract/embedded_sql.hpp"
#include "extract/frame/walk.hpp"
#include "extract/rust/walker.hpp"
#include "extract/ts.hpp"

namespace vornik::extract::rust {
namespace {

using graph::Reference;
using graph::RefRole;
using graph::TypeRefContext;


bool is_sql_literal(Kind kind) { return kind == Kind::StringLiteral || kind == Kind::RawStringLiteral; }

}  // namespace

Walker::Walker(const Input& in, std::string_view module_id_text, const BindingRules& rules)
    : frame::Walker<Syntax>(in, module_id_text) {
  for (const QueryBindingRule& rule : rules.rules)
    if (rule.lang == Language::Rust) rust_rules_.push_back(&rule);
  const std::size_t slash = path_.rfind('/');
  const std::string_view file_name = slash == std::string_view::npos ? path_ : path_.substr(slash + 1);
  if (file_name == "main.rs" || file_name == "lib.rs" || file_name == "mod.rs")
    crate_module_ = module_name(rust_namespaces(path_), path_);
}

void Walker::visit_references(const Site& site) {
  switch (site.kind) {
    case Kind::Identifier:
      add_call(site);
      add_read(site);
      break;
    case Kind::FieldIdentifier:
      add_call(site);
      break;
    case Kind::FieldExpression:
      add_field_access(site);
      break;
    case Kind::AssignmentExpression:
    case Kind::CompoundAssignmentExpr:
      add_write(site);
      break;
    case Kind::ImplItem:
    case Kind::TraitItem:
      collect_inheritance(site);
      break;
    case Kind::ModItem:
      if (std::optional<TSNode> name = field_child(site.node, syntax_.name))
        push_ref(module_decls_, text_.text(*name), *name, path_, RefRole::ModuleRef);
      break;
    case Kind::UseDeclaration:
      collect_imports(site.node);
      break;
    case Kind::MacroInvocation:
      if (!rust_rules_.empty()) collect_macro_bindings(site.node);
      break;
    case Kind::ScopedIdentifier:
      // The path a call calls, met as the call's first child: nothing is visited in between.
      if (!rust_rules_.empty() && site.parent_kind == Kind::CallExpression && site.field == syntax_.function)
        collect_call_bindings(site.parent, site.node);
      break;
    default:
      break;
  }
  collect_type_root(site);
}

// The call query as a test on its callee, a name or field directly under the call's function.
// The self and receiver markers come along: a field called on `self` is flagged, one called on
// a plain name gets that name as qualifier. The associated-call query matches the same path calls.
void Walker::add_call(const Site& site) {
  std::optional<std::string_view> qualifier;
  bool on_self = false;
  if (site.kind == Kind::Identifier && site.parent_kind == Kind::CallExpression && site.field == syntax_.function) {
    // a plain call
  } else if (site.kind == Kind::Identifier && site.parent_kind == Kind::ScopedIdentifier &&
             site.field == syntax_.name && site.parent_field == syntax_.function &&
             site.grandparent_kind == Kind::CallExpression) {
    std::optional<TSNode> path = field_child(site.parent, syntax_.path);
    if (!path || !matches_wildcard(*path) || !budget_.spend(*path)) return;
    qualifier = text_.text(*path);
    add_associated_call(*path);
  } else if (site.kind == Kind::FieldIdentifier && site.parent_kind == Kind::FieldExpression &&
             site.field == syntax_.field && site.parent_field == syntax_.function &&
             site.grandparent_kind == Kind::CallExpression) {
    if (std::optional<TSNode> value = field_child(site.parent, syntax_.value)) {
      const Kind value_kind = syntax_.kind(*value);
      if (value_kind == Kind::SelfKeyword && ts_node_is_named(*value)) {
        on_self = true;
      } else if (value_kind == Kind::Identifier) {
        qualifier = node_text_if_valid(*value, source_);
      }
    }
  } else {
    return;
  }
  const std::string_view name = text_.text(site.node);
  if (!long_enough(name)) return;
  push_ref(out_.calls, name, site.node, path_, RefRole::Call);
  Reference& call = out_.calls.back();
  if (qualifier) call.qualifier = std::string(*qualifier);
  call.self_receiver = on_self;
}

// The type named before the last "::" of a path call, such as the type of a constructor call.
void Walker::add_associated_call(TSNode subject) {
  if (!budget_.spend(subject)) return;
  const std::string_view text = text_.text(subject);
  const std::string_view name = simple_type_name(text, "::");
  if (!long_enough(name)) return;
  push_type_ref(associated_, name, subject, path_, TypeRefContext::Other);
  if (const std::size_t last = text.rfind("::"); last != std::string_view::npos)
    associated_.back().qualifier = std::string(text.substr(0, last));
}

void Walker::collect_inheritance(const Site& site) {
  const auto push = [&](TSNode at, std::optional<std::string_view> qualifier) -> bool {
    if (!budget_.spend(at) || (qualifier && !budget_.spend(qualifier->size()))) return false;
    const std::size_t before = out_.inheritance.size();
    push_ref(out_.inheritance, simple_type_name(text_.text(at), "::"), at, path_, RefRole::IsImplementation);
    if (out_.inheritance.size() == before) return false;
    if (qualifier) out_.inheritance.back().qualifier = std::string(*qualifier);
    return true;
  };
  if (site.kind == Kind::ImplItem) {
    std::optional<TSNode> trait = field_child(site.node, syntax_.trait);
    if (!trait) return;
    if (!push(*trait, std::nullopt)) return;
    if (std::optional<TSNode> type = field_child(site.node, syntax_.type); type && !budget_.spend(*type)) return;
    out_.inheritance.back().qualifier = impl_type_name(syntax_, site.node, source_);
    return;
  }
  std::optional<TSNode> bounds = field_child(site.node, syntax_.bounds);
  if (!bounds) return;
  std::optional<std::string_view> trait_name;
  if (std::optional<TSNode> name = find_child(syntax_, site.node, Kind::TypeIdentifier))
    trait_name = text_.text(*name);
  for_each_named_child_node(*bounds, [&](TSNode bound) {
    switch (syntax_.kind(bound)) {
      case Kind::TypeIdentifier:
      case Kind::ScopedTypeIdentifier:
      case Kind::GenericType:
        push(bound, trait_name);
        break;
      default:
        break;
    }
  });
}

void Walker::add_read(const Site& site) {
  if (site.in_macro || ts_node_is_null(site.parent)) return;
  switch (site.parent_kind) {
    case Kind::UseList:
    case Kind::UseDeclaration:
    case Kind::ScopedUseList:
    case Kind::UseAsClause:
    case Kind::ScopedIdentifier:
    case Kind::MutPattern:
    case Kind::RefPattern:
    case Kind::ClosureParameters:
      return;
    case Kind::Parameter:
    case Kind::LetDeclaration:
      if (site.field == syntax_.pattern) return;
      break;
    case Kind::CallExpression:
      if (site.field == syntax_.function) return;
      break;
    case Kind::AssignmentExpression:
    case Kind::CompoundAssignmentExpr:
      if (site.field == syntax_.left) return;
      break;
    default:
      if (is_named_item(site.parent_kind) && site.field == syntax_.name) return;
      break;
  }
  const std::string_view name = text_.text(site.node);
  if (!long_enough(name)) return;
  push_ref(out_.reads, name, site.node, path_, RefRole::Read);
}

// A named field read from a value; the called field of a method call is a call, not a read.
void Walker::add_field_access(const Site& site) {
  if (site.in_macro) return;
  std::optional<TSNode> field = field_child(site.node, syntax_.field);
  if (!field || syntax_.kind(*field) != Kind::FieldIdentifier) return;
  if (site.parent_kind == Kind::CallExpression && site.field == syntax_.function) return;
  const std::string_view name = text_.text(*field);
  if (!long_enough(name)) return;
  push_ref(field_accesses_, name, *field, path_, RefRole::Read);
  if (std::optional<TSNode> value = field_child(site.node, syntax_.value)) {
    switch (syntax_.kind(*value)) {
      case Kind::SelfKeyword:
        field_accesses_.back().self_receiver = true;
        break;
      case Kind::Identifier:
        field_accesses_.back().qualifier = std::string(text_.text(*value));
        break;
      default:
        break;
    }
  }
}

void Walker::add_write(const Site& site) {
  if (!site.in_macro) write_to_plain_name(site.node, syntax_.left, Kind::Identifier);
}

// A bound construct is named by its macro path (without '!') or by the path of a called
// function; every rule naming it binds its argument, so equal rules bind twice.
void Walker::collect_macro_bindings(TSNode invocation) {
  std::optional<TSNode> macro = field_child(invocation, syntax_.macro);
  if (!macro || !budget_.spend(*macro)) return;
  const std::string_view callee = text_.text(*macro);
  for (const QueryBindingRule* rule : rust_rules_) {
    if (rule->construct != callee) continue;
    std::optional<TSNode> tokens = find_child(syntax_, invocation, Kind::TokenTree);
    if (!tokens || ts_node_child_count(*tokens) == 0) continue;
    // The argument is the run of tokens after the sql_arg-th comma of this token tree.
    std::uint64_t commas = 0;
    ts::Cursor cursor(*tokens);
    cursor.to_first_child();
    do {
      const TSNode token = cursor.node();
      const Kind kind = syntax_.kind(token);
      if (kind == Kind::Comma) {
        if (++commas > rule->sql_arg) break;
      } else if (commas == rule->sql_arg && is_sql_literal(kind)) {
        emit_bound_sql_refs(token);
        break;
      }
    } while (cursor.to_next_sibling());
  }
}

void Walker::collect_call_bindings(TSNode call, TSNode function) {
  if (!budget_.spend(function)) return;
  const std::string_view callee = text_.text(function);
  for (const QueryBindingRule* rule : rust_rules_) {
    if (rule->construct != callee) continue;
    std::optional<TSNode> arguments = field_child(call, syntax_.arguments);
    if (!arguments || rule->sql_arg >= ts_node_named_child_count(*arguments)) continue;
    emit_bound_sql_refs(ts_node_named_child(*arguments, static_cast<std::uint32_t>(rule->sql_arg)));
  }
}

void Walker::emit_bound_sql_refs(TSNode node) {
  if (is_sql_literal(syntax_.kind(node))) emit_embedded_sql_refs(node, "string_content", source_, path_, sql_);
}

Result<frame::WalkResult> Walker::take() {
  if (budget_.exceeded()) return std::unexpected(frame::too_much_qualifier_text(path_));
  // Module declarations come before the imports, associated calls after the type references,
  // field accesses after the reads, SQL after the writes.
  frame::append(module_decls_, std::move(out_.imports));
  out_.imports = std::move(module_decls_);
  frame::append(out_.types, std::move(associated_));
  frame::append(out_.reads, std::move(field_accesses_));
  frame::append(out_.writes, std::move(sql_));
  return std::move(out_);
}

}  // namespace vornik::extract::rust

// Rust use declarations: one Import reference per name brought in, and a ModuleRef for every
// module segment of a plain path. Use trees and paths nest without bound, so both are walked
// with explicit stacks, in the order a recursive walk would append.
#include <algorithm>

#include "extract/rust/walker.hpp"

namespace vornik::extract::rust {
namespace {

using graph::Reference;
using graph::RefRole;

// A step of the use-tree walk: a node to collect under a prefix, or the end of an aliased
// subtree whose Import references take the alias.
struct UseStep {
  TSNode node;
  std::string_view prefix;
  bool finishes_alias = false;
  std::size_t mark = 0;  // finishes_alias: the first reference of the aliased subtree
};

}  // namespace

void Walker::collect_imports(TSNode use_declaration) {
  const std::size_t first = out_.imports.size();
  if (std::optional<TSNode> argument = field_child(use_declaration, syntax_.argument)) collect_use_leaves(*argument);
  // Only a plain `pub` re-exports; pub(crate) and friends do not.
  if (read_visibility(syntax_, use_declaration, source_) != graph::Visibility::Public) return;
  for (std::size_t i = first; i < out_.imports.size(); ++i)
    if (out_.imports[i].role == RefRole::Import) out_.imports[i].is_reexport = true;
}

void Walker::collect_use_leaves(TSNode argument) {
  std::vector<UseStep> stack{{argument, {}}};
  while (!stack.empty()) {
    const UseStep step = stack.back();
    stack.pop_back();
    if (step.finishes_alias) {
      const std::string_view alias = text_.text(step.node);
      for (std::size_t i = step.mark; i < out_.imports.size(); ++i) {
        Reference& ref = out_.imports[i];
        if (ref.role != RefRole::Import) continue;
        ref.imported_name = std::move(ref.name);
        ref.name = std::string(alias);
      }
      continue;
    }
    const TSNode node = step.node;
    switch (syntax_.kind(node)) {
      case Kind::Identifier:
        // Every name of a use list repeats the list's path.
        if (!budget_.spend(step.prefix.size())) return;
        push_import_ref(out_.imports, text_.text(node), node, path_, module_id_text_, step.prefix);
        break;
      case Kind::ScopedIdentifier: {
        // The leaf's from-path is its own path; the prefix handed down is not used.
        std::string_view from_path;
        if (std::optional<TSNode> path = field_child(node, syntax_.path)) {
          if (!budget_.spend(*path)) return;
          push_path_module_refs(*path);
          from_path = text_.text(*path);
        }
        if (std::optional<TSNode> name = field_child(node, syntax_.name))
          push_import_ref(out_.imports, text_.text(*name), *name, path_, module_id_text_, from_path);
        break;
      }
      case Kind::UseList: {
        const std::size_t top = stack.size();
        for_each_named_child_node(node, [&](TSNode child) { stack.push_back({child, step.prefix}); });
        std::reverse(stack.begin() + static_cast<std::ptrdiff_t>(top), stack.end());
        break;
      }
      case Kind::ScopedUseList: {
        // The list's prefix is its own path, not joined to the prefix handed down.
        std::string_view prefix;
        if (std::optional<TSNode> path = field_child(node, syntax_.path)) {
          if (!budget_.spend(*path)) return;
          prefix = text_.text(*path);
        }
        if (std::optional<TSNode> list = field_child(node, syntax_.list)) stack.push_back({*list, prefix});
        break;
      }
      case Kind::UseAsClause: {
        if (std::optional<TSNode> alias = field_child(node, syntax_.alias))
          stack.push_back({*alias, {}, true, out_.imports.size()});
        if (std::optional<TSNode> path = field_child(node, syntax_.path)) stack.push_back({*path, step.prefix});
        break;
      }
      default:
        break;  // self, super, crate, wildcards: nothing
    }
  }
}

// The segments of a path, outermost first: a path is a chain of scoped identifiers down its
// "path" fields, which a recursive walk would enter before recording each name.
void Walker::push_path_module_refs(TSNode path_node) {
  std::vector<TSNode> chain;  // the scoped identifiers, outermost (whole path) first
  TSNode innermost = path_node;
  while (syntax_.kind(innermost) == Kind::ScopedIdentifier) {
    chain.push_back(innermost);
    std::optional<TSNode> inner = field_child(innermost, syntax_.path);
    if (!inner) break;
    innermost = *inner;
  }
  if (chain.empty() || !ts_node_eq(chain.back(), innermost)) {
    switch (syntax_.kind(innermost)) {
      case Kind::Identifier:
        push_ref(out_.imports, text_.text(innermost), innermost, path_, RefRole::ModuleRef);
        break;
      case Kind::Crate:
        if (crate_module_) push_ref(out_.imports, *crate_module_, innermost, path_, RefRole::ModuleRef);
        break;
      default:
        break;
    }
  }
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    std::optional<TSNode> name = field_child(*it, syntax_.name);
    if (!name) continue;
    const std::string_view text = text_.text(*name);
    if (text == "self" || text == "Self" || text == "crate" || text == "super") continue;
    push_ref(out_.imports, text, *name, path_, RefRole::ModuleRef);
  }
}

}  // namespace vornik::extract::rust

// The HCL front end (tf, hcl and tfvars files): the resource, data and module blocks at the top
// of the file, and one reference per traversal expression such as var.region. No namespaces,
// no calls, no scopes besides the Module scope, no local bindings.
#include <algorithm>
#include <array>

#include "extract/frame/budgets.hpp"
#include "extract/frame/facts.hpp"
#include "extract/frame/front_end.hpp"
#include "extract/frame/kinds.hpp"
#include "extract/frame/namespaces.hpp"
#include "extract/frame/queries.hpp"
#include "extract/frame/source_text.hpp"
#include "extract/frame/walker.hpp"
#include "extract/frontends.hpp"
#include "extract/grammars.hpp"
#include "extract/support.hpp"
#include "extract/ts.hpp"

namespace vornik::extract::hcl {

using symbol::Descriptor;
using graph::RefRole;
using graph::Symbol;
using graph::SymbolKind;
using graph::Visibility;

namespace {

enum class Kind : std::uint8_t {
  Other,
  Body, Block, Identifier, StringLit, BlockStart, BlockEnd, ObjectStart, ObjectEnd, Expression, VariableExpr,
  GetAttr,
};

/// Node kinds of tree_sitter_hcl(); the grammar has no fields the passes use.
using Syntax = frame::KindTable<Kind>;
using Input = frame::Input<Syntax>;

const Syntax& syntax() {
  static const frame::KindTable<Kind> kinds(tree_sitter_hcl(), {{"body", Kind::Body},
                                                                {"block", Kind::Block},
                                                                {"identifier", Kind::Identifier},
                                                                {"string_lit", Kind::StringLit},
                                                                {"block_start", Kind::BlockStart},
                                                                {"block_end", Kind::BlockEnd},
                                                                {"object_start", Kind::ObjectStart},
                                                                {"object_end", Kind::ObjectEnd},
                                                                {"expression", Kind::Expression},
                                                                {"variable_expr", Kind::VariableExpr},
                                                                {"get_attr", Kind::GetAttr}});
  return kinds;
}

/// The first named direct child of `kind`, or none.
std::optional<TSNode> first_named_of_kind(const frame::KindTable<Kind>& kinds, TSNode node, Kind kind) {
  ts::Cursor cursor(node);
  if (!cursor.to_first_child()) return std::nullopt;
  do {
    const TSNode child = cursor.node();
    if (ts_node_is_named(child) && kinds.kind(child) == kind) return child;
  } while (cursor.to_next_sibling());
  return std::nullopt;
}

/// A label's text: a quoted string without its quotes (double quotes or backticks).
std::string_view label_text(std::string_view text) {
  if (text.size() >= 2 && text.front() == text.back() && (text.front() == '"' || text.front() == '`'))
    return text.substr(1, text.size() - 2);
  return text;
}

struct BlockRow {
  std::string_view type;
  std::size_t labels;
  SymbolKind kind;
};
constexpr std::array<BlockRow, 3> kBlockRows = {{{"resource", 2, SymbolKind::Resource},
                                                 {"data", 2, SymbolKind::Resource},
                                                 {"module", 1, SymbolKind::Module}}};

/// HCL files give no namespaces.
std::vector<std::string> namespaces(const Input&) { return {}; }

/// One symbol per top-level resource, data or module block with enough labels.
Result<void> collect_declarations(const Input& in, std::span<const std::string>, std::vector<Symbol>& symbols) {
  const Syntax& kinds = in.syntax;
  const frame::SourceText& text = in.text;
  const std::optional<TSNode> body = first_named_of_kind(kinds, in.root, Kind::Body);
  if (!body) return {};
  for_each_named_child(*body, [&](TSNode block, TSFieldId) {
    if (kinds.kind(block) != Kind::Block) return;
    std::optional<std::string_view> type;
    std::vector<std::string_view> labels;
    bool labels_done = false;
    for_each_named_child(block, [&](TSNode child, TSFieldId) {
      const Kind kind = kinds.kind(child);
      if (!type) {
        // The first named child is the block type; a block starting otherwise gives nothing.
        type = kind == Kind::Identifier ? text.text(child) : std::string_view();
        labels_done = kind != Kind::Identifier;
        return;
      }
      if (labels_done) return;
      switch (kind) {
        case Kind::Body:
        case Kind::BlockStart:
        case Kind::BlockEnd:
        case Kind::ObjectStart:
        case Kind::ObjectEnd:
          labels_done = true;
          break;
        case Kind::StringLit:
          if (labels.size() < 2) labels.push_back(label_text(text.text(child)));
          break;
        case Kind::Identifier:
          // A MISSING identifier is no label.
          if (labels.size() < 2 && text.name(child)) labels.push_back(text.text(child));
          break;
        default:
          break;  // comments
      }
    });
    if (!type) return;
    const auto row = std::find_if(kBlockRows.begin(), kBlockRows.end(), [&](const BlockRow& r) { return r.type == *type; });
    if (row == kBlockRows.end() || labels.size() < row->labels) return;
    std::vector<Descriptor> descriptors;
    std::string name;
    if (row->type == "resource") {
      name = labels[1];
      descriptors = {Descriptor::namespace_(std::string(labels[0])), Descriptor::type(name)};
    } else if (row->type == "data") {
      name = labels[1];
      descriptors = {Descriptor::namespace_("data"), Descriptor::namespace_(std::string(labels[0])),
                     Descriptor::type(name)};
    } else {
      name = labels[0];
      descriptors = {Descriptor::namespace_("module"), Descriptor::type(name)};
    }
    symbols.push_back(make_symbol(in.ctx, block, std::move(name), row->kind, Visibility::Public,
                                  std::move(descriptors), one_line_signature(text.text(block), "{")));
  });
  return {};
}

/// A traversal's children are not walked: nothing inside one is looked at.
struct Frame {
  bool skip_children = false;
};

/// One TypeRef per traversal (`var.region`, `aws_instance.web.id`): named by its first attribute
/// step, qualified by its variable, at the variable. Nothing inside a traversal is looked at.
class Walker : public frame::Walker<Syntax> {
 public:
  using frame::Walker<Syntax>::Walker;

  Frame visit(TSNode node, frame::FieldOf, const std::vector<Frame>&) { return Frame{add_traversal(node)}; }

 private:
  // Whether `node` is a traversal.
  bool add_traversal(TSNode node) {
    if (syntax_.kind(node) != Kind::Expression || ts_node_named_child_count(node) == 0) return false;
    const TSNode variable = ts_node_named_child(node, 0);
    if (syntax_.kind(variable) != Kind::VariableExpr) return false;
    const std::optional<TSNode> step = first_named_of_kind(syntax_, node, Kind::GetAttr);
    if (!step) return false;  // a bare name such as `count`
    const std::optional<TSNode> variable_name = first_named_of_kind(syntax_, variable, Kind::Identifier);
    const std::optional<TSNode> attribute = first_named_of_kind(syntax_, *step, Kind::Identifier);
    if (variable_name && attribute) {
      const std::string_view qualifier = text_.text(*variable_name);
      const std::string_view name = text_.text(*attribute);
      if (!qualifier.empty() && !name.empty()) {
        push_ref(out_.types, name, variable, path_, RefRole::TypeRef);
        out_.types.back().qualifier = std::string(qualifier);
      }
    }
    return true;
  }
};

Result<frame::WalkResult> walk_file(const Input& in, std::string_view module_id_text) {
  return frame::walk_file<Walker, Frame>(in, module_id_text);
}

}  // namespace
}  // namespace vornik::extract::hcl

namespace vornik::extract {
namespace {

// What the order of passes takes from HCL: no queries; the references are the traversals, the
// one scope the Module scope.
struct HclTraits {
  static constexpr Language kLanguage = Language::Hcl;
  static constexpr auto grammar = tree_sitter_hcl;
  static constexpr std::array<frame::QueryCheck, 0> kQueries{};
  using Syntax = hcl::Syntax;
  static constexpr auto syntax = hcl::syntax;
  static constexpr auto namespaces = hcl::namespaces;
  static constexpr auto collect_declarations = hcl::collect_declarations;
  static constexpr auto walk_file = hcl::walk_file;
};

}  // namespace

Result<FileFacts> HclExtractor::extract_facts(std::string_view source, std::string_view path) {
  return frame::extract_facts<HclTraits>(source, path);
}

}  // namespace vornik::extract

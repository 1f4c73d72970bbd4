// The Go passes that need every node of the tree: call, import, type, read and write
// references, scopes, and local and parameter bindings.
//
// One cursor walk in pre-order feeds them all. Each pass keeps its own list and sees exactly
// the nodes its own walk would reach (the type pass stops at fields and parameters, the import
// pass at import specs, the scope pass sees only function bodies), so the lists come out as
// running the passes one after another would give them.
#include "extract/frame/walker.hpp"
#include "extract/go/passes.hpp"
#include "extract/grammars.hpp"
#include "extract/ts_query.hpp"

namespace vornik::extract::go {
namespace {

using graph::Binding;
using graph::BindingKind;
using graph::RefRole;
using graph::Scope;
using graph::ScopeKind;
using graph::TypeRefContext;

using frame::kMinNameBytes;

bool is_function_like(Kind kind) {
  return kind == Kind::FunctionDeclaration || kind == Kind::MethodDeclaration || kind == Kind::FuncLiteral;
}

bool is_parameter(Kind kind) {
  return kind == Kind::ParameterDeclaration || kind == Kind::VariadicParameterDeclaration;
}

/// Which children of a node the scope walk visits.
enum class ScopeReach : std::uint8_t {
  None,      // the node lies outside the scope walk
  All,       // every child
  BodyOnly,  // a function's body, whose children lie in the function's scope
};

/// What a node hands to its children.
struct Frame {
  TSNode node;
  Kind kind;
  TSFieldId field;           // the field the node hangs under in its parent (0 when none or not needed)
  bool types_below;          // the type pass walks into the children
  bool imports_below;        // the import pass walks into the children
  ScopeReach scope_reach;
  std::uint64_t scope;       // the scope the children lie in, for the scope walk
  std::uint32_t identifiers_seen = 0;  // identifier children met so far (var and const specs)
  std::int32_t spec = -1;    // the var or const spec's entry in Walker::specs_, or -1
};

/// A local or parameter binding before the scope list is complete.
struct Draft {
  std::string name;
  std::uint64_t intro;
  BindingKind kind;
  std::optional<std::string> type_name;
  bool top_level_dropped;  // no binding when it lies in the module scope: top-level names are symbols
};

/// What a var or const spec tells its identifier children.
struct Spec {
  bool is_var;
  std::optional<std::string> type_name;  // of the var_spec's declared type
  std::vector<TSNode> values;            // the named children of its value list
};

class Walker {
 public:
  Walker(TSNode root, const Syntax& grammar, std::string_view source)
      : g_(grammar), source_(source), scratch_(root) {
    result_.scopes.push_back(Scope{std::nullopt, {0, source.size()}, ScopeKind::Module});
  }

  /// Visits one node, given its parent's and grandparent's frames (null at the root), and
  /// returns the frame its children see.
  Frame visit(TSNode node, Kind kind, TSFieldId field, Frame* parent, const Frame* grandparent);
  /// Called when the walk leaves a node whose frame was pushed.
  void leave(const Frame& frame) {
    if (frame.spec >= 0) specs_.pop_back();
  }
  /// Whether the walk needs the field of a node of `kind` under `parent` (looking it up costs a
  /// search of the parent's field map, so only the few places that test it ask).
  static bool needs_field(Kind kind, const Frame* parent) noexcept {
    if (parent == nullptr) return false;
    switch (kind) {
      case Kind::Identifier:
        switch (parent->kind) {
          case Kind::CallExpression:
          case Kind::VarSpec:
          case Kind::ConstSpec:
          case Kind::ParameterDeclaration:
          case Kind::VariadicParameterDeclaration:
          case Kind::FunctionDeclaration:
          case Kind::MethodDeclaration:
          case Kind::FuncLiteral:
            return true;
          default:
            return false;
        }
      case Kind::FieldIdentifier:
        return parent->kind == Kind::SelectorExpression;
      case Kind::SelectorExpression:
        return parent->kind == Kind::CallExpression;
      case Kind::ExpressionList:
        return parent->kind == Kind::RangeClause || parent->kind == Kind::AssignmentStatement ||
               parent->kind == Kind::ShortVarDeclaration;
      default:
        return is_function_like(parent->kind);
    }
  }

  WalkResult finish();
  /// Working memory that nothing holds between two visits.
  Scratch& scratch() noexcept { return scratch_; }

 private:
  void visit_identifier(TSNode node, TSFieldId field, Frame* parent, const Frame* grandparent);
  void visit_field_identifier(TSNode node, TSFieldId field, const Frame* parent, const Frame* grandparent);
  void add_import(TSNode spec);
  void add_types(TSNode node, Kind kind);
  void add_writes(TSNode assignment);
  void open_spec(TSNode spec, Kind kind, Frame& frame);
  void bind_short_var(TSNode declaration);
  void bind_range(TSNode clause);
  void bind_params(TSNode function);
  void bind_param_list(TSNode list);
  std::optional<std::string> composite_type(const std::vector<TSNode>& values, std::uint32_t k);
  void add_local(TSNode identifier, std::optional<std::string> type_name);

  const Syntax& g_;
  std::string_view source_;
  Scratch scratch_;
  WalkResult result_;
  std::vector<Spec> specs_;  // the enclosing var and const specs, innermost last
  std::vector<Draft> drafts_;
};

Frame Walker::visit(TSNode node, Kind kind, TSFieldId field, Frame* parent, const Frame* grandparent) {
  Frame frame{node, kind, field, true, true, ScopeReach::All, 0};

  // Which passes reach this node: the type pass leaves a function's result to the declaration's
  // own rule, and stops below fields and parameters; the import pass stops below import specs.
  bool types_here = true;
  bool imports_here = true;
  if (parent != nullptr) {
    types_here = parent->types_below &&
                 !(field == g_.result &&
                   (parent->kind == Kind::FunctionDeclaration || parent->kind == Kind::MethodDeclaration));
    imports_here = parent->imports_below;
  }
  frame.types_below = types_here && kind != Kind::FieldDeclaration && !is_parameter(kind);
  frame.imports_below = imports_here && kind != Kind::ImportSpec;

  // Scopes: the root opens none (its scope is the Module scope made up front); a block opens a
  // Block scope; a function opens a Function scope and leads the walk on into its body only,
  // whose block opens no scope of its own.
  if (parent == nullptr) {
    frame.scope_reach = ScopeReach::All;
    frame.scope = 0;
  } else if (parent->scope_reach == ScopeReach::None ||
             (parent->scope_reach == ScopeReach::BodyOnly && field != g_.body)) {
    frame.scope_reach = ScopeReach::None;
  } else if (parent->scope_reach == ScopeReach::BodyOnly) {
    frame.scope_reach = ScopeReach::All;
    frame.scope = parent->scope;
  } else if (kind == Kind::Block || is_function_like(kind)) {
    const std::uint64_t index = result_.scopes.size();
    result_.scopes.push_back(Scope{parent->scope,
                                   {ts_node_start_byte(node), ts_node_end_byte(node)},
                                   kind == Kind::Block ? ScopeKind::Block : ScopeKind::Function});
    frame.scope_reach = kind == Kind::Block ? ScopeReach::All : ScopeReach::BodyOnly;
    frame.scope = index;
  } else {
    frame.scope_reach = ScopeReach::All;
    frame.scope = parent->scope;
  }

  switch (kind) {
    case Kind::Identifier:
      visit_identifier(node, field, parent, grandparent);
      break;
    case Kind::FieldIdentifier:
      visit_field_identifier(node, field, parent, grandparent);
      break;
    case Kind::ImportSpec:
      if (imports_here) add_import(node);
      break;
    case Kind::FieldDeclaration:
    case Kind::ParameterDeclaration:
    case Kind::VariadicParameterDeclaration:
      if (types_here) add_types(node, kind);
      break;
    case Kind::FunctionDeclaration:
    case Kind::MethodDeclaration:
      if (types_here) add_types(node, kind);
      bind_params(node);
      break;
    case Kind::FuncLiteral:
      bind_params(node);
      break;
    case Kind::AssignmentStatement:
      add_writes(node);
      break;
    case Kind::VarSpec:
    case Kind::ConstSpec:
      open_spec(node, kind, frame);
      break;
    case Kind::ShortVarDeclaration:
      bind_short_var(node);
      break;
    case Kind::RangeClause:
      bind_range(node);
      break;
    default:
      break;
  }
  return frame;
}

void Walker::visit_identifier(TSNode node, TSFieldId field, Frame* parent, const Frame* grandparent) {
  if (parent == nullptr) return;
  const std::string_view text = node_text(node, source_);

  // The callee of a call by plain name.
  const bool is_callee = parent->kind == Kind::CallExpression && field == g_.function;
  if (is_callee && text.size() >= kMinNameBytes) push_found(result_.calls, text, node, RefRole::Call);

  // A read, unless the identifier is declared, assigned or called here.
  bool is_declared = false;
  switch (parent->kind) {
    case Kind::VarSpec:
    case Kind::ConstSpec:
    case Kind::ParameterDeclaration:
    case Kind::VariadicParameterDeclaration:
    case Kind::FunctionDeclaration:
    case Kind::MethodDeclaration:
    case Kind::FuncLiteral:
      is_declared = field == g_.name;
      break;
    case Kind::ExpressionList:
      is_declared = grandparent != nullptr && parent->field == g_.left &&
                    (grandparent->kind == Kind::RangeClause || grandparent->kind == Kind::AssignmentStatement ||
                     grandparent->kind == Kind::ShortVarDeclaration);
      break;
    default:
      break;
  }
  if (!is_declared && !is_callee && text.size() >= kMinNameBytes)
    push_found(result_.reads, text, node, RefRole::Read);

  // A name declared by a var or const spec inside a function.
  if ((parent->kind == Kind::VarSpec || parent->kind == Kind::ConstSpec) && parent->spec >= 0) {
    const std::uint32_t k = parent->identifiers_seen++;
    if (text == "_") return;
    const Spec& spec = specs_[static_cast<std::size_t>(parent->spec)];
    std::optional<std::string> type_name;
    if (spec.is_var) type_name = spec.type_name ? spec.type_name : composite_type(spec.values, k);
    add_local(node, std::move(type_name));
  }
}

// The callee of a call through a selector: `operand.field(...)`, qualified by the operand's text.
void Walker::visit_field_identifier(TSNode node, TSFieldId field, const Frame* parent, const Frame* grandparent) {
  if (parent == nullptr || grandparent == nullptr) return;
  if (field != g_.field || parent->kind != Kind::SelectorExpression || parent->field != g_.function ||
      grandparent->kind != Kind::CallExpression)
    return;
  std::optional<TSNode> operand = field_child(parent->node, g_.operand);
  if (!operand || !ts_node_is_named(*operand)) return;
  const std::string_view text = node_text(node, source_);
  if (text.size() < kMinNameBytes) return;
  push_found(result_.calls, text, node, RefRole::Call);
  result_.calls.back().qualifier = node_text(*operand, source_);
  result_.calls.back().has_qualifier = true;
}

// The import's name is the last segment of its path, whatever alias the import_spec gives it.
void Walker::add_import(TSNode spec) {
  std::optional<TSNode> path_node = field_child(spec, g_.path);
  if (!path_node) return;
  std::string_view text = node_text(*path_node, source_);
  for (char quote : {'"', '`'}) {
    const std::size_t first = text.find_first_not_of(quote);
    if (first == std::string_view::npos) {
      text = {};
      break;
    }
    text = text.substr(first, text.find_last_not_of(quote) - first + 1);
  }
  // Before the first '<', after the last '/', trimmed: the simple name with '/' as separator.
  push_found(result_.imports, simple_type_name(text, "/"), *path_node, RefRole::Import);
}

void Walker::add_types(TSNode node, Kind kind) {
  std::vector<FoundRef>& refs = result_.types;
  if (kind == Kind::FieldDeclaration) {
    if (std::optional<TSNode> type = field_child(node, g_.type))
      type_leaf(*type, g_, source_, TypeRefContext::Field, scratch_, refs);
    return;
  }
  if (is_parameter(kind)) {
    if (std::optional<TSNode> type = field_child(node, g_.type))
      type_leaf(*type, g_, source_, TypeRefContext::ParameterType, scratch_, refs);
    return;
  }
  // A function or method declaration: its results, each once, as ReturnType.
  std::optional<TSNode> result = field_child(node, g_.result);
  if (!result) return;
  if (g_.kind(*result) != Kind::ParameterList) {
    type_leaf(*result, g_, source_, TypeRefContext::ReturnType, scratch_, refs);
    return;
  }
  each_named_child(scratch_.outer, *result, [&](TSNode child) {
    if (g_.kind(child) != Kind::ParameterDeclaration) {
      type_leaf(child, g_, source_, TypeRefContext::ReturnType, scratch_, refs);
    } else if (std::optional<TSNode> type = field_child(child, g_.type)) {
      type_leaf(*type, g_, source_, TypeRefContext::ReturnType, scratch_, refs);
    }
  });
}

void Walker::add_writes(TSNode assignment) {
  std::optional<TSNode> left = field_child(assignment, g_.left);
  if (!left) return;
  each_child(scratch_.outer, *left, [&](TSNode child) {
    if (g_.kind(child) != Kind::Identifier) return;
    const std::string_view text = node_text(child, source_);
    if (text.size() >= kMinNameBytes) push_found(result_.writes, text, child, RefRole::Write);
  });
}

// A var spec's names take its declared type, else the type of the composite literal at their
// position among the values; a const spec's names take none.
void Walker::open_spec(TSNode spec, Kind kind, Frame& frame) {
  Spec entry{kind == Kind::VarSpec, std::nullopt, {}};
  if (entry.is_var) {
    if (std::optional<TSNode> type = field_child(spec, g_.type)) entry.type_name = go_type_leaf_name(*type, g_, source_, scratch_);
    if (std::optional<TSNode> value = field_child(spec, g_.value))
      each_named_child(scratch_.outer, *value, [&](TSNode child) { entry.values.push_back(child); });
  }
  frame.spec = static_cast<std::int32_t>(specs_.size());
  specs_.push_back(std::move(entry));
}

std::optional<std::string> Walker::composite_type(const std::vector<TSNode>& values, std::uint32_t k) {
  if (k >= values.size() || g_.kind(values[k]) != Kind::CompositeLiteral) return std::nullopt;
  std::optional<TSNode> type = field_child(values[k], g_.type);
  if (!type) return std::nullopt;
  return go_type_leaf_name(*type, g_, source_, scratch_);
}

void Walker::add_local(TSNode identifier, std::optional<std::string> type_name) {
  drafts_.push_back(Draft{std::string(node_text(identifier, source_)), ts_node_start_byte(identifier),
                          BindingKind::Local, std::move(type_name), true});
}

void Walker::bind_short_var(TSNode declaration) {
  std::optional<TSNode> left = field_child(declaration, g_.left);
  if (!left) return;
  std::vector<TSNode> values;
  if (std::optional<TSNode> right = field_child(declaration, g_.right))
    each_named_child(scratch_.outer, *right, [&](TSNode child) { values.push_back(child); });
  std::uint32_t k = 0;
  each_child(scratch_.outer, *left, [&](TSNode child) {
    if (g_.kind(child) != Kind::Identifier) return;
    const std::uint32_t position = k++;
    if (node_text(child, source_) == "_") return;
    add_local(child, composite_type(values, position));
  });
}

void Walker::bind_range(TSNode clause) {
  std::optional<TSNode> left = field_child(clause, g_.left);
  if (!left) return;
  each_child(scratch_.outer, *left, [&](TSNode child) {
    if (g_.kind(child) == Kind::Identifier && node_text(child, source_) != "_") add_local(child, std::nullopt);
  });
}

// Parameters first, then the receiver; results and type parameters bind nothing.
void Walker::bind_params(TSNode function) {
  if (std::optional<TSNode> parameters = field_child(function, g_.parameters)) bind_param_list(*parameters);
  if (std::optional<TSNode> receiver = field_child(function, g_.receiver)) bind_param_list(*receiver);
}

void Walker::bind_param_list(TSNode list) {
  each_named_child(scratch_.outer, list, [&](TSNode parameter) {
    if (!is_parameter(g_.kind(parameter))) return;
    std::optional<std::string> type_name;
    if (std::optional<TSNode> type = field_child(parameter, g_.type)) type_name = go_type_leaf_name(*type, g_, source_, scratch_);
    each_child(scratch_.inner, parameter, [&](TSNode child) {
      if (g_.kind(child) != Kind::Identifier) return;
      std::string name(node_text(child, source_));
      if (name == "_") return;
      drafts_.push_back(Draft{std::move(name), ts_node_start_byte(child), BindingKind::Param, type_name, false});
    });
  });
}

WalkResult Walker::finish() {
  // Bindings are placed against the finished scope list, as a pass after the scope pass would.
  const ScopeIndex index(result_.scopes);
  result_.bindings.reserve(drafts_.size());
  for (Draft& draft : drafts_) {
    if (draft.name.empty()) continue;  // a MISSING name node binds nothing
    const std::uint64_t scope = index.innermost(draft.intro).value_or(0);
    if (draft.top_level_dropped && scope == 0) continue;
    result_.bindings.push_back(Binding{scope, std::move(draft.name), draft.intro, draft.kind,
                                       graph::BindingTarget::local(), std::move(draft.type_name)});
  }
  drafts_.clear();
  return std::move(result_);
}

}  // namespace

Result<void> check_call_query() {
  // The text and the grammar are fixed, so the outcome is too: it is worked out once per process.
  static const Result<void> checked = []() -> Result<void> {
    Result<ts::Query> query = compile_query(tree_sitter_go(), kCallQuery, Language::Go);
    if (!query) return std::unexpected(query.error());
    if (!capture_id(query->get(), "callee"))
      return std::unexpected(VornikError::invalid_query("go", "missing @callee capture"));
    return {};
  }();
  return checked;
}

WalkResult walk_file(TSNode root, const Syntax& grammar, std::string_view source,
                     const TopLevelVisitor& top_level) {
  Walker walker(root, grammar, source);
  ts::Cursor cursor(root);
  std::vector<Frame> ancestors;  // ancestors.back() is the current node's parent
  for (;;) {
    const TSNode node = cursor.node();
    const Kind kind = grammar.kind(node);
    Frame* parent = ancestors.empty() ? nullptr : &ancestors.back();
    const Frame* grandparent = ancestors.size() < 2 ? nullptr : &ancestors[ancestors.size() - 2];
    const TSFieldId field = Walker::needs_field(kind, parent) ? cursor.field_id() : 0;
    if (ancestors.size() == 1) top_level(node, walker.scratch());
    // No pass looks at a leaf of another kind (punctuation, keywords, literals, comments), nor
    // inside a string literal (quotes, content and escapes).
    const bool skips_leaf = (kind == Kind::Other || kind == Kind::StringLiteral) && parent != nullptr;
    if (!skips_leaf || (kind == Kind::Other && ts_node_child_count(node) > 0)) {
      Frame frame = walker.visit(node, kind, field, parent, grandparent);
      if (cursor.to_first_child()) {
        ancestors.push_back(frame);
        continue;
      }
      walker.leave(frame);
    }
    while (!cursor.to_next_sibling()) {
      if (ancestors.empty() || !cursor.to_parent()) return walker.finish();
      walker.leave(ancestors.back());
      ancestors.pop_back();
    }
  }
}

}  // namespace vornik::extract::go

// The Go passes that need every node of the tree: call, import, type, read and write
// references, scopes, and local and parameter bindings.
//
// One walk in pre-order feeds them all. Each pass keeps its own list and sees exactly the nodes
// its own walk would reach (the type pass stops at fields and parameters, the import pass at
// import specs, the scope pass sees only function bodies), so the lists come out as running the
// passes one after another would give them.
#include "extract/frame/budgets.hpp"
#include "extract/frame/spare_lists.hpp"
#include "extract/frame/walker.hpp"
#include "extract/go/passes.hpp"

namespace vornik::extract::go {
namespace {

using graph::BindingKind;
using graph::RefRole;
using graph::ScopeKind;
using graph::TypeRefContext;

bool is_function_like(Kind kind) {
  return kind == Kind::FunctionDeclaration || kind == Kind::MethodDeclaration || kind == Kind::FuncLiteral;
}

bool is_parameter(Kind kind) {
  return kind == Kind::ParameterDeclaration || kind == Kind::VariadicParameterDeclaration;
}

// Whether a pass reads the field a node of `kind` hangs under in a parent of `parent` (looking it
// up searches the parent's field map, so only these few places ask).
bool reads_field(Kind kind, Kind parent) {
  switch (parent) {
    case Kind::FunctionDeclaration:
    case Kind::MethodDeclaration:
    case Kind::FuncLiteral:
      return true;  // the body (scopes) and the result (types)
    case Kind::CallExpression:
      return kind == Kind::Identifier || kind == Kind::SelectorExpression;
    case Kind::SelectorExpression:
      return kind == Kind::FieldIdentifier;
    case Kind::VarSpec:
    case Kind::ConstSpec:
    case Kind::ParameterDeclaration:
    case Kind::VariadicParameterDeclaration:
      return kind == Kind::Identifier;
    case Kind::RangeClause:
    case Kind::AssignmentStatement:
    case Kind::ShortVarDeclaration:
      return kind == Kind::ExpressionList;
    default:
      return false;
  }
}

/// What a node hands to its children.
struct Frame {
  TSNode node;
  Kind kind = Kind::Other;
  TSFieldId field = 0;         // the field the node hangs under in its parent, where a pass reads it
  std::uint64_t scope = 0;     // the scope its children lie in
  bool scope_visible = true;   // reached by the scope walk
  bool scope_owner = false;    // a function: only its body is walked on
  bool types_below = true;     // the type pass walks into the children
  bool imports_below = true;   // the import pass walks into the children
  bool skip_children = false;  // a string literal: no pass looks inside (quotes, content, escapes)
  std::uint32_t identifiers_seen = 0;  // identifier children met so far (var and const specs)
  std::int32_t spec = -1;      // the var or const spec's entry in Walker::specs_, or -1
  std::uint32_t open_specs = 0;  // the entries of Walker::specs_ the children may read
};

/// What a var or const spec tells its identifier children.
struct Spec {
  bool is_var;
  std::optional<std::string> type_name;  // of the var_spec's declared type
  std::vector<TSNode> values;            // the named children of its value list
};

class Walker : public frame::Walker<Syntax> {
 public:
  explicit Walker(const Input& in) : frame::Walker<Syntax>(in), in_(in), scratch_(in.root) {}

  Frame visit(TSNode node, frame::FieldOf field_of, std::vector<Frame>& ancestors);

  Result<frame::WalkResult> take();

 private:
  void visit_identifier(TSNode node, TSFieldId field, Frame& parent, const Frame* grandparent);
  void visit_field_identifier(TSNode node, TSFieldId field, const Frame& parent, const Frame* grandparent);
  void add_import(TSNode spec);
  void add_types(TSNode node, Kind kind);
  void add_writes(TSNode assignment);
  void open_spec(TSNode spec, Kind kind, Frame& self);
  void bind_short_var(TSNode declaration);
  void bind_range(TSNode clause);
  void bind_params(TSNode function);
  void bind_param_list(TSNode list);
  std::optional<std::string> composite_type(const std::vector<TSNode>& values, std::uint32_t k);

  const Input& in_;
  Scratch scratch_;
  // The passes' references, joined in pass order by take(): kept small until then, so the
  // references of a large file are built once, in their final place.
  std::vector<FoundRef> calls_, imports_, types_, reads_, writes_;
  frame::QualifierBudget budget_;
  std::vector<Spec> specs_;  // the var and const specs open around the node, innermost last
};

Frame Walker::visit(TSNode node, frame::FieldOf field_of, std::vector<Frame>& ancestors) {
  Frame* parent = ancestors.empty() ? nullptr : &ancestors.back();
  const Frame* grandparent = ancestors.size() < 2 ? nullptr : &ancestors[ancestors.size() - 2];
  const Kind kind = syntax_.kind(node);
  Frame self{node, kind};
  if (parent == nullptr) return self;
  self.skip_children = kind == Kind::StringLiteral;
  const TSFieldId field = reads_field(kind, parent->kind) ? TSFieldId(field_of) : 0;
  self.field = field;

  // Which passes reach this node: the type pass leaves a function's result to the declaration's
  // own rule, and stops below fields and parameters; the import pass stops below import specs.
  const bool types_here = parent->types_below && !(field == syntax_.result && (parent->kind == Kind::FunctionDeclaration ||
                                                                                 parent->kind == Kind::MethodDeclaration));
  const bool imports_here = parent->imports_below;
  self.types_below = types_here && kind != Kind::FieldDeclaration && !is_parameter(kind);
  self.imports_below = imports_here && kind != Kind::ImportSpec;
  self.open_specs = parent->open_specs;

  // A block opens a Block scope; a function opens a Function scope and leads the walk on into its
  // body only, whose block opens no scope of its own.
  self.scope = parent->scope;
  open_owner_scope(self, field, parent, is_function_like(kind) ? std::optional(ScopeKind::Function) : std::nullopt,
                   kind == Kind::Block);

  switch (kind) {
    case Kind::Identifier:
      visit_identifier(node, field, *parent, grandparent);
      break;
    case Kind::FieldIdentifier:
      visit_field_identifier(node, field, *parent, grandparent);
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
      open_spec(node, kind, self);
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
  return self;
}

void Walker::visit_identifier(TSNode node, TSFieldId field, Frame& parent, const Frame* grandparent) {
  const std::string_view text = text_.text(node);

  // The callee of a call by plain name.
  const bool is_callee = parent.kind == Kind::CallExpression && field == syntax_.function;
  if (is_callee && long_enough(text)) push_found(calls_, text, node, RefRole::Call);

  // A read, unless the identifier is declared, assigned or called here.
  bool is_declared = false;
  switch (parent.kind) {
    case Kind::VarSpec:
    case Kind::ConstSpec:
    case Kind::ParameterDeclaration:
    case Kind::VariadicParameterDeclaration:
    case Kind::FunctionDeclaration:
    case Kind::MethodDeclaration:
    case Kind::FuncLiteral:
      is_declared = field == syntax_.name;
      break;
    case Kind::ExpressionList:
      is_declared = grandparent != nullptr && parent.field == syntax_.left &&
                    (grandparent->kind == Kind::RangeClause || grandparent->kind == Kind::AssignmentStatement ||
                     grandparent->kind == Kind::ShortVarDeclaration);
      break;
    default:
      break;
  }
  if (!is_declared && !is_callee && long_enough(text)) push_found(reads_, text, node, RefRole::Read);

  // A name declared by a var or const spec inside a function.
  if ((parent.kind == Kind::VarSpec || parent.kind == Kind::ConstSpec) && parent.spec >= 0) {
    const std::uint32_t k = parent.identifiers_seen++;
    if (text == "_") return;
    const Spec& spec = specs_[static_cast<std::size_t>(parent.spec)];
    std::optional<std::string> type_name;
    if (spec.is_var) type_name = spec.type_name ? spec.type_name : composite_type(spec.values, k);
    bind(node, BindingKind::Local, std::move(type_name), true);
  }
}

// The callee of a call through a selector: `operand.field(...)`, qualified by the operand's text.
void Walker::visit_field_identifier(TSNode node, TSFieldId field, const Frame& parent, const Frame* grandparent) {
  if (grandparent == nullptr || field != syntax_.field || parent.kind != Kind::SelectorExpression ||
      parent.field != syntax_.function || grandparent->kind != Kind::CallExpression)
    return;
  std::optional<TSNode> operand = field_child(parent.node, syntax_.operand);
  if (!operand || !ts_node_is_named(*operand)) return;
  const std::string_view text = text_.text(node);
  if (!long_enough(text)) return;
  // Each call of a chain is qualified by all before it: n calls hold n² bytes of qualifiers.
  const std::string_view qualifier = text_.text(*operand);
  if (!budget_.spend(qualifier.size())) return;  // the walk ends with an error
  push_found(calls_, text, node, RefRole::Call);
  calls_.back().qualifier = qualifier;
  calls_.back().has_qualifier = true;
}

// The import's name is the last segment of its path, whatever alias the import_spec gives it.
void Walker::add_import(TSNode spec) {
  std::optional<TSNode> path_node = field_child(spec, syntax_.path);
  if (!path_node) return;
  std::string_view text = text_.text(*path_node);
  for (char quote : {'"', '`'}) {
    const std::size_t first = text.find_first_not_of(quote);
    if (first == std::string_view::npos) {
      text = {};
      break;
    }
    text = text.substr(first, text.find_last_not_of(quote) - first + 1);
  }
  // Before the first '<', after the last '/', trimmed: the simple name with '/' as separator.
  push_found(imports_, simple_type_name(text, "/"), *path_node, RefRole::Import);
}

void Walker::add_types(TSNode node, Kind kind) {
  std::vector<FoundRef>& refs = types_;
  if (kind == Kind::FieldDeclaration) {
    if (std::optional<TSNode> type = field_child(node, syntax_.type))
      type_leaf(*type, in_, TypeRefContext::Field, scratch_, refs);
    return;
  }
  if (is_parameter(kind)) {
    if (std::optional<TSNode> type = field_child(node, syntax_.type))
      type_leaf(*type, in_, TypeRefContext::ParameterType, scratch_, refs);
    return;
  }
  // A function or method declaration: its results, each once, as ReturnType.
  std::optional<TSNode> result = field_child(node, syntax_.result);
  if (!result) return;
  if (syntax_.kind(*result) != Kind::ParameterList) {
    type_leaf(*result, in_, TypeRefContext::ReturnType, scratch_, refs);
    return;
  }
  each_named_child(scratch_.outer, *result, [&](TSNode child) {
    if (syntax_.kind(child) != Kind::ParameterDeclaration) {
      type_leaf(child, in_, TypeRefContext::ReturnType, scratch_, refs);
    } else if (std::optional<TSNode> type = field_child(child, syntax_.type)) {
      type_leaf(*type, in_, TypeRefContext::ReturnType, scratch_, refs);
    }
  });
}

void Walker::add_writes(TSNode assignment) {
  std::optional<TSNode> left = field_child(assignment, syntax_.left);
  if (!left) return;
  each_child(scratch_.outer, *left, [&](TSNode child) {
    if (syntax_.kind(child) != Kind::Identifier) return;
    const std::string_view text = text_.text(child);
    if (long_enough(text)) push_found(writes_, text, child, RefRole::Write);
  });
}

// A var spec's names take its declared type, else the type of the composite literal at their
// position among the values; a const spec's names take none.
void Walker::open_spec(TSNode spec, Kind kind, Frame& self) {
  // Specs beyond the parent's are those of finished subtrees.
  specs_.erase(specs_.begin() + self.open_specs, specs_.end());
  Spec entry{kind == Kind::VarSpec, std::nullopt, {}};
  if (entry.is_var) {
    if (std::optional<TSNode> type = field_child(spec, syntax_.type))
      entry.type_name = go_type_leaf_name(*type, in_, scratch_);
    if (std::optional<TSNode> value = field_child(spec, syntax_.value))
      each_named_child(scratch_.outer, *value, [&](TSNode child) { entry.values.push_back(child); });
  }
  self.spec = static_cast<std::int32_t>(specs_.size());
  specs_.push_back(std::move(entry));
  self.open_specs = static_cast<std::uint32_t>(specs_.size());
}

std::optional<std::string> Walker::composite_type(const std::vector<TSNode>& values, std::uint32_t k) {
  if (k >= values.size() || syntax_.kind(values[k]) != Kind::CompositeLiteral) return std::nullopt;
  std::optional<TSNode> type = field_child(values[k], syntax_.type);
  if (!type) return std::nullopt;
  return go_type_leaf_name(*type, in_, scratch_);
}

void Walker::bind_short_var(TSNode declaration) {
  std::optional<TSNode> left = field_child(declaration, syntax_.left);
  if (!left) return;
  std::vector<TSNode> values;
  if (std::optional<TSNode> right = field_child(declaration, syntax_.right))
    each_named_child(scratch_.outer, *right, [&](TSNode child) { values.push_back(child); });
  std::uint32_t k = 0;
  each_child(scratch_.outer, *left, [&](TSNode child) {
    if (syntax_.kind(child) != Kind::Identifier) return;
    const std::uint32_t position = k++;
    if (text_.text(child) == "_") return;
    bind(child, BindingKind::Local, composite_type(values, position), true);
  });
}

void Walker::bind_range(TSNode clause) {
  std::optional<TSNode> left = field_child(clause, syntax_.left);
  if (!left) return;
  each_child(scratch_.outer, *left, [&](TSNode child) {
    if (syntax_.kind(child) == Kind::Identifier && text_.text(child) != "_")
      bind(child, BindingKind::Local, std::nullopt, true);
  });
}

// Parameters first, then the receiver; results and type parameters bind nothing.
void Walker::bind_params(TSNode function) {
  if (std::optional<TSNode> parameters = field_child(function, syntax_.parameters)) bind_param_list(*parameters);
  if (std::optional<TSNode> receiver = field_child(function, syntax_.receiver)) bind_param_list(*receiver);
}

void Walker::bind_param_list(TSNode list) {
  each_named_child(scratch_.outer, list, [&](TSNode parameter) {
    if (!is_parameter(syntax_.kind(parameter))) return;
    std::optional<std::string> type_name;
    if (std::optional<TSNode> type = field_child(parameter, syntax_.type))
      type_name = go_type_leaf_name(*type, in_, scratch_);
    each_child(scratch_.inner, parameter, [&](TSNode child) {
      if (syntax_.kind(child) == Kind::Identifier && text_.text(child) != "_")
        bind(child, BindingKind::Param, type_name);
    });
  });
}

Result<frame::WalkResult> Walker::take() {
  if (budget_.exceeded()) return std::unexpected(frame::too_much_qualifier_text(path_));
  // All of them go into the first list, in pass order and of the exact size, which the frame then
  // hands on as the facts' list.
  const std::vector<FoundRef>* passes[] = {&calls_, &imports_, &types_, &reads_, &writes_};
  std::size_t count = 0;
  for (const std::vector<FoundRef>* found : passes) count += found->size();
  frame::give_back(std::move(out_.calls));
  std::vector<graph::Reference>& references = out_.calls;
  references.resize(count);
  std::size_t at = 0;
  const graph::SharedText file = shared_path(path_);  // one copy of the path for every reference
  for (const std::vector<FoundRef>* found : passes) {
    for (const FoundRef& from : *found) {
      graph::Reference& ref = references[at++];
      ref.name = std::string(from.name);
      ref.occ = graph::Occurrence{file, from.line, from.col, from.byte};
      ref.role = from.role;
      if (from.has_qualifier) ref.qualifier = std::string(from.qualifier);
      if (from.role == graph::RefRole::TypeRef) ref.type_ref_ctx = from.context;
    }
  }
  return std::move(out_);
}

}  // namespace

Result<frame::WalkResult> walk_file(const Input& in, std::string_view /*module_id_text*/) {
  Walker walker(in);
  frame::visit_tree<Frame>(in.root, walker);
  return walker.take();
}

}  // namespace vornik::extract::go

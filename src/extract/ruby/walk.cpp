// Ruby calls, inheritance, reads, writes, scopes and local bindings from one walk of the tree.
//
// Every pass keeps its own list, so the result is what running the passes one after another
// over the whole tree gives. A call is recorded where the query cursor completes its match: at
// the method name, so calls come in the method names' document order.
#include "extract/frame/walker.hpp"
#include "extract/ruby/passes.hpp"
#include "extract/ts.hpp"

namespace vornik::extract::ruby {

using graph::Reference;

namespace {

using graph::BindingKind;
using graph::RefRole;
using graph::ScopeKind;

/// What a node hands to its children.
struct Frame {
  TSNode node;
  Kind kind = Kind::Other;
  std::uint64_t scope = 0;    // the scope its children lie in
  bool scope_visible = true;  // reached by the scope walk
  bool scope_owner = false;   // opened a scope: only its body is walked on for scopes
};

std::optional<ScopeKind> owner_scope_kind(Kind kind) {
  switch (kind) {
    case Kind::Class:
    case Kind::Module:
    case Kind::SingletonClass:
      return ScopeKind::Type;
    case Kind::Method:
    case Kind::SingletonMethod:
    case Kind::Block:
    case Kind::DoBlock:
      return ScopeKind::Function;
    default:
      return std::nullopt;
  }
}

bool is_named_parameter(Kind kind) {
  switch (kind) {
    case Kind::SplatParameter:
    case Kind::BlockParameter:
    case Kind::KeywordParameter:
    case Kind::OptionalParameter:
    case Kind::HashSplatParameter:
      return true;
    default:
      return false;
  }
}

class Walker : public frame::Walker<Syntax> {
 public:
  Walker(const frame::Input<Syntax>& in, std::string_view module_id_text)
      : frame::Walker<Syntax>(in, module_id_text), list_cursor_(in.root) {}

  // The field is looked up only for an identifier under a parent whose rules read it, and for a
  // child of a scope owner.
  Frame visit(TSNode node, frame::FieldOf field_of, const std::vector<Frame>& ancestors) {
    const Frame* parent = ancestors.empty() ? nullptr : &ancestors.back();
    Frame self{node, syntax_.kind(node)};
    switch (self.kind) {
      case Kind::Identifier: {
        const TSFieldId field = parent != nullptr && identifier_field_matters(parent->kind) ? TSFieldId(field_of) : 0;
        if (parent != nullptr && parent->kind == Kind::Call && field == syntax_.method) add_call(node, parent->node);
        add_read(node, field, parent);
        break;
      }
      case Kind::Class:
        add_inheritance(node);
        break;
      case Kind::Assignment:
        add_assignment(node);
        break;
      case Kind::Method:
      case Kind::SingletonMethod:
      case Kind::Block:
      case Kind::DoBlock:
        if (const std::optional<TSNode> parameters = frame::field_child(node, syntax_.parameters))
          collect_params(*parameters);
        break;
      default:
        break;
    }
    open_scope(self, parent != nullptr && parent->scope_owner ? TSFieldId(field_of) : 0, parent);
    return self;
  }

 private:
  // Whether add_call or add_read asks for the field of an identifier under a `parent`.
  static bool identifier_field_matters(Kind parent) {
    switch (parent) {
      case Kind::Call:
      case Kind::Method:
      case Kind::SingletonMethod:
      case Kind::Assignment:
        return true;
      default:
        return is_named_parameter(parent);
    }
  }

  // --- calls -----------------------------------------------------------------------------------

  // Without a receiver the call is unqualified; with one its text is the qualifier, unless it is
  // `self`, which flags the call instead. A receiver the query's `(_)` cannot match (an anonymous
  // node) makes no call at all.
  void add_call(TSNode callee, TSNode call) {
    const std::string_view name = text_.text(callee);
    if (!long_enough(name)) return;
    const std::optional<TSNode> receiver = frame::field_child(call, syntax_.receiver);
    if (receiver && !ts_node_is_named(*receiver)) return;
    push_ref(out_.calls, name, callee, path_, RefRole::Call);
    if (!receiver) return;
    Reference& ref = out_.calls.back();
    if (syntax_.kind(*receiver) == Kind::Self) {
      ref.self_receiver = true;
      return;
    }
    qualify(ref, text_.text(*receiver));
  }

  // --- inheritance, reads and writes -------------------------------------------------------------

  void add_inheritance(TSNode node) {
    const std::optional<TSNode> superclass = frame::field_child(node, syntax_.superclass);
    if (!superclass || ts_node_named_child_count(*superclass) == 0) return;
    const TSNode base = ts_node_named_child(*superclass, 0);
    push_ref(out_.inheritance, simple_type_name(text_.text(base), "::"), base, path_, RefRole::IsImplementation);
  }

  void add_read(TSNode node, TSFieldId field, const Frame* parent) {
    if (parent == nullptr) return;
    const std::string_view name = text_.text(node);
    if (!long_enough(name)) return;
    switch (parent->kind) {
      case Kind::Call:
        if (field == syntax_.method) return;
        break;
      case Kind::Method:
      case Kind::SingletonMethod:
        if (field == syntax_.name) return;
        break;
      case Kind::Assignment:
        if (field == syntax_.left) return;
        break;
      case Kind::MethodParameters:
      case Kind::BlockParameters:
        return;
      default:
        if (is_named_parameter(parent->kind) && field == syntax_.name) return;
        break;
    }
    push_ref(out_.reads, name, node, path_, RefRole::Read);
  }

  // A write of the local on the left, and its binding when the assignment lies in a method or block.
  void add_assignment(TSNode node) {
    const std::optional<TSNode> left = frame::field_child(node, syntax_.left);
    if (!left || syntax_.kind(*left) != Kind::Identifier) return;
    const std::string_view name = text_.text(*left);
    if (long_enough(name)) push_ref(out_.writes, name, *left, path_, RefRole::Write);
    bind(*left, BindingKind::Local, true);
  }

  // --- scopes ------------------------------------------------------------------------------------

  // A class, module, method or block walks on with its body only: its name, superclass and
  // parameters hold no scopes.
  // A class, module, method or block opens a scope and walks on with its body only.
  void open_scope(Frame& self, TSFieldId field, const Frame* parent) {
    if (parent != nullptr) self.scope = parent->scope;
    open_owner_scope(self, field, parent, owner_scope_kind(self.kind), /*is_block=*/false);
  }

  // --- bindings ----------------------------------------------------------------------------------

  // Assigned locals bind only inside a method or block; at the top level and directly in a
  // class or module body they bind nothing.
  void bind(TSNode name, BindingKind kind, bool needs_function_scope) {
    frame::Walker<Syntax>::bind(name, kind);
    if (needs_function_scope) only_in_code_scope();
  }

  // One cursor for every parameter list of the walk: a new tree cursor allocates.
  void collect_params(TSNode parameters) {
    list_cursor_.reset(parameters);
    if (!list_cursor_.to_first_child()) return;
    do {
      const TSNode parameter = list_cursor_.node();
      if (!ts_node_is_named(parameter)) continue;
      const Kind kind = syntax_.kind(parameter);
      if (kind == Kind::Identifier) {
        bind(parameter, BindingKind::Param, false);
      } else if (is_named_parameter(kind)) {
        if (const std::optional<TSNode> name = frame::field_child(parameter, syntax_.name))
          bind(*name, BindingKind::Param, false);
      }
    } while (list_cursor_.to_next_sibling());
  }

  ts::Cursor list_cursor_;
};

}  // namespace

Result<WalkResult> walk_file(const Input& in, std::string_view module_id_text) {
  return frame::walk_file<Walker, Frame>(in, module_id_text);
}

}  // namespace vornik::extract::ruby

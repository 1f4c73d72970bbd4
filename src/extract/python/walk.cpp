// Python references, scopes and local bindings from one walk of the tree: calls with their
// receivers, base classes, imports and the module paths they name, type annotations, reads and
// writes of names, SQL handed to bound calls, function scopes, and parameters and assigned names.
//
// Every pass keeps its own list, so the result is what running the passes one after another
// over the whole tree gives. Only the module and function definitions open scopes: classes,
// lambdas, comprehensions and blocks do not, so a method's scope hangs directly under the scope
// around its class.
#include <algorithm>

#include "extract/embedded_sql.hpp"
#include "extract/frame/walk.hpp"
#include "extract/frame/walker.hpp"
#include "extract/python/passes.hpp"

namespace vornik::extract::python {
namespace {

using graph::BindingKind;
using graph::Reference;
using graph::RefRole;
using graph::ScopeKind;
using graph::TypeRefContext;

using frame::field_child;

/// What a node hands to its children.
struct Frame {
  TSNode node;
  Kind kind = Kind::Other;
  TSFieldId field = 0;         // the field it hangs under in its parent; 0 when no pass reads it
  std::uint64_t scope = 0;     // the scope its children lie in
  bool scope_visible = true;   // reached by the scope walk
  bool scope_owner = false;    // a function: only its body is walked on
  bool in_import = false;      // the node or an ancestor is an import statement
  std::optional<TSNode> receiver{};  // an attribute's object when it is a plain name, noted by the walk
};

// Whether a pass reads the field a node of `kind` hangs under in a parent of `parent_kind`: looking
// it up costs about as much as the visit itself, so it is read only where a rule tests it.
// An identifier's is read under the parents the reads and calls name; an attribute's as a callee.
bool reads_field(Kind kind, Kind parent_kind) {
  if (kind == Kind::Identifier) return parent_kind != Kind::Other;
  return kind == Kind::Attribute && parent_kind == Kind::Call;
}

class Walker : public frame::Walker<Syntax> {
 public:
  Walker(const frame::Input<Syntax>& in, std::string_view module_id_text, const BindingRules& rules)
      : frame::Walker<Syntax>(in, module_id_text) {
    for (const QueryBindingRule& rule : rules.rules)
      if (rule.lang == Language::Python) python_rules_.push_back(&rule);
  }

  Frame visit(TSNode node, frame::FieldOf field_of, std::vector<Frame>& ancestors) {
    const Kind kind = syntax_.kind(node);
    Frame* parent = ancestors.empty() ? nullptr : &ancestors.back();
    const Frame* grandparent = ancestors.size() < 2 ? nullptr : &ancestors[ancestors.size() - 2];
    Frame self{node, kind};
    if (parent != nullptr) {
      self.in_import = parent->in_import;
      self.scope = parent->scope;
      // The scope rule reads the field only under an owner.
      if (parent->scope_owner || reads_field(kind, parent->kind)) self.field = field_of;
    }
    const TSFieldId field = self.field;

    switch (kind) {
      case Kind::Identifier:
        // The object of an attribute is its first child: the member, visited after it, finds it
        // here instead of looking it up.
        if (parent != nullptr && parent->kind == Kind::Attribute && field == syntax_.object) parent->receiver = node;
        add_call(node, field, parent, grandparent);
        add_read(node, field, parent);
        // The callee is the call's first child, visited right after the call.
        if (parent != nullptr && parent->kind == Kind::Call && field == syntax_.function && !python_rules_.empty())
          add_embedded_sql(parent->node, text_.text(node));
        break;
      case Kind::Attribute:
        if (parent != nullptr && parent->kind == Kind::Call && field == syntax_.function && !python_rules_.empty()) {
          if (const std::optional<TSNode> member = field_child(node, syntax_.attribute))
            add_embedded_sql(parent->node, text_.text(*member));
        }
        break;
      case Kind::ClassDefinition:
        collect_inheritance(node);
        break;
      case Kind::ImportStatement:
      case Kind::ImportFromStatement:
        if (!self.in_import) collect_imports(node, kind);
        self.in_import = true;
        break;
      case Kind::Assignment:
        assignment(node);
        break;
      case Kind::TypedParameter:
      case Kind::TypedDefaultParameter:
        add_type_references(node, syntax_.type, TypeRefContext::ParameterType);
        break;
      case Kind::FunctionDefinition:
        add_type_references(node, syntax_.return_type, TypeRefContext::ReturnType);
        break;
      default:
        break;
    }
    // A function's scope is the definition node alone: decorators lie outside, parameters and
    // body inside; only its body leads the scope walk on.
    open_owner_scope(self, field, parent,
                     kind == Kind::FunctionDefinition ? std::optional(ScopeKind::Function) : std::nullopt, false);
    if (kind == Kind::FunctionDefinition) add_parameters(node);
    return self;
  }

  frame::WalkResult take() {
    frame::append(out_.writes, std::move(embedded_sql_));
    return std::move(out_);
  }

 private:
  // --- calls ---------------------------------------------------------------------------------

  // The call query, as a test on its "callee": the name of `name(...)` or the member of
  // `object.name(...)`. The receiver query's effect comes along: a plain-name receiver becomes
  // the qualifier, except "self", which flags the call instead.
  void add_call(TSNode node, TSFieldId field, const Frame* parent, const Frame* grandparent) {
    if (parent == nullptr) return;
    std::optional<TSNode> receiver;
    if (parent->kind == Kind::Call && field == syntax_.function) {
      // a plain call: no receiver
    } else if (parent->kind == Kind::Attribute && field == syntax_.attribute && grandparent != nullptr &&
               grandparent->kind == Kind::Call && parent->field == syntax_.function) {
      receiver = parent->receiver;
    } else {
      return;
    }
    const std::string_view name = text_.text(node);
    if (!long_enough(name)) return;
    push_ref(out_.calls, name, node, path_, RefRole::Call);
    if (!receiver) return;
    const std::string_view receiver_text = text_.text(*receiver);
    if (receiver_text == kInvalidUtf8) return;  // an identifier never reads so; its bytes were not UTF-8
    Reference& call = out_.calls.back();
    if (receiver_text == "self") {
      call.self_receiver = true;
    } else {
      call.qualifier = std::string(receiver_text);
    }
  }

  // --- inheritance and imports -----------------------------------------------------------------

  void collect_inheritance(TSNode class_node) {
    const std::optional<TSNode> bases = field_child(class_node, syntax_.superclasses);
    if (!bases) return;
    for_each_named_child(*bases, [&](TSNode base, TSFieldId) {
      switch (syntax_.kind(base)) {
        case Kind::Identifier:
          push_ref(out_.inheritance, text_.text(base), base, path_, RefRole::IsImplementation);
          break;
        case Kind::Attribute:
          // The last name of a dotted base, positioned at the start of the whole dotted name.
          if (const std::optional<TSNode> member = field_child(base, syntax_.attribute))
            push_ref(out_.inheritance, text_.text(*member), base, path_, RefRole::IsImplementation);
          break;
        default:
          break;
      }
    });
  }

  void push_import(TSNode dotted, std::string_view from_path) {
    push_import_ref(out_.imports, simple_type_name(text_.text(dotted), "."), dotted, path_, module_id_text_,
                    from_path);
  }

  void collect_imports(TSNode node, Kind kind) {
    if (kind == Kind::ImportStatement) {
      for_each_child(node, [&](TSNode child, TSFieldId field) {
        if (field != syntax_.name) return;
        switch (syntax_.kind(child)) {
          case Kind::DottedName:
            add_module_path_refs(child, true);
            push_import(child, text_.text(child));
            break;
          case Kind::AliasedImport:
            // The alias itself is not recorded, nor the module path of an aliased import.
            if (const std::optional<TSNode> dotted = field_child(child, syntax_.name))
              push_import(*dotted, text_.text(*dotted));
            break;
          default:
            break;
        }
      });
      return;
    }
    std::string_view from_path;
    if (const std::optional<TSNode> module = field_child(node, syntax_.module_name)) {
      from_path = text_.text(*module);
      add_module_path_refs(*module, false);
    }
    for_each_child(node, [&](TSNode child, TSFieldId field) {
      if (field != syntax_.name) return;
      switch (syntax_.kind(child)) {
        case Kind::DottedName:
          push_import(child, from_path);
          break;
        case Kind::AliasedImport:
          if (const std::optional<TSNode> dotted = field_child(child, syntax_.name)) push_import(*dotted, from_path);
          break;
        default:
          break;
      }
    });
  }

  // A relative module path has no identifier children of its own, so it names no module.
  void add_module_path_refs(TSNode path_node, bool leave_out_last) {
    std::vector<TSNode> segments;
    for_each_child(path_node, [&](TSNode child, TSFieldId) {
      if (syntax_.kind(child) == Kind::Identifier) segments.push_back(child);
    });
    if (leave_out_last && !segments.empty()) segments.pop_back();
    for (TSNode segment : segments)
      push_ref(out_.imports, text_.text(segment), segment, path_, RefRole::ModuleRef);
  }

  // --- type references -------------------------------------------------------------------------

  void add_type_references(TSNode node, TSFieldId annotation, TypeRefContext context) {
    if (const std::optional<TSNode> type = field_child(node, annotation)) type_leaf(*type, context);
  }

  // Annotations nest without bound (`List[List[...]]`): a work stack, in document order.
  void type_leaf(TSNode type_node, TypeRefContext context) {
    std::vector<std::pair<TSNode, TypeRefContext>>& stack = type_stack_;
    stack.clear();
    stack.emplace_back(type_node, context);
    const auto push_named_children = [&](TSNode node, TypeRefContext ctx) {
      const std::size_t first = stack.size();
      for_each_named_child(node, [&](TSNode child, TSFieldId) { stack.emplace_back(child, ctx); });
      std::reverse(stack.begin() + static_cast<std::ptrdiff_t>(first), stack.end());
    };
    while (!stack.empty()) {
      const auto [node, ctx] = stack.back();
      stack.pop_back();
      switch (syntax_.kind(node)) {
        case Kind::Type:
        case Kind::UnionType:
          push_named_children(node, ctx);
          break;
        case Kind::Identifier:
          push_type_ref(out_.types, text_.text(node), node, path_, ctx);
          break;
        case Kind::MemberType: {
          std::optional<TSNode> last;
          for_each_named_child(node, [&](TSNode child, TSFieldId) {
            if (syntax_.kind(child) == Kind::Identifier) last = child;
          });
          if (last) push_type_ref(out_.types, text_.text(*last), *last, path_, ctx);
          break;
        }
        case Kind::GenericType: {
          if (ts_node_named_child_count(node) == 0) break;
          const TSNode head = ts_node_named_child(node, 0);
          if (syntax_.kind(head) == Kind::Identifier)
            push_type_ref(out_.types, text_.text(head), head, path_, ctx);
          std::optional<TSNode> arguments;
          for_each_named_child(node, [&](TSNode child, TSFieldId) {
            if (!arguments && syntax_.kind(child) == Kind::TypeParameter) arguments = child;
          });
          if (arguments) push_named_children(*arguments, TypeRefContext::GenericArg);
          break;
        }
        default:
          break;
      }
    }
  }

  // --- reads -----------------------------------------------------------------------------------

  void add_read(TSNode node, TSFieldId field, const Frame* parent) {
    if (parent == nullptr) return;
    switch (parent->kind) {
      case Kind::Call:
        if (field == syntax_.function) return;
        break;
      case Kind::Attribute:
        if (field == syntax_.attribute) return;  // the object is read, the member name is not
        break;
      case Kind::Assignment:
        if (field == syntax_.left) return;
        break;
      case Kind::ClassDefinition:
      case Kind::FunctionDefinition:
      case Kind::DefaultParameter:
      case Kind::TypedDefaultParameter:
        if (field == syntax_.name) return;
        break;
      case Kind::TypedParameter:
      case Kind::ListSplatPattern:
      case Kind::DictionarySplatPattern:
        if (field != syntax_.type) return;
        break;
      case Kind::Type:
      case Kind::Parameters:
      case Kind::UnionType:
      case Kind::GenericType:
      case Kind::MemberType:
      case Kind::DottedName:
      case Kind::AliasedImport:
      case Kind::ImportStatement:
      case Kind::ImportFromStatement:
        return;
      default:
        break;
    }
    const std::string_view name = text_.text(node);
    if (long_enough(name)) push_ref(out_.reads, name, node, path_, RefRole::Read);
  }

  // --- SQL of bound calls ----------------------------------------------------------------------

  // A bound call is named by its function or method name alone (`cursor.execute` is "execute");
  // every rule naming it binds the argument at its position, so equal rules bind twice.
  void add_embedded_sql(TSNode call, std::string_view callee_text) {
    for (const QueryBindingRule* rule : python_rules_) {
      if (rule->construct != callee_text) continue;
      const std::optional<TSNode> arguments = field_child(call, syntax_.arguments);
      if (!arguments || rule->sql_arg >= ts_node_named_child_count(*arguments)) continue;
      const TSNode argument = ts_node_named_child(*arguments, static_cast<std::uint32_t>(rule->sql_arg));
      emit_embedded_sql_refs(argument, "string_content", source_, path_, embedded_sql_);
    }
  }

  // --- bindings --------------------------------------------------------------------------------

  std::optional<std::string> type_name_of(TSNode node) const {
    const std::optional<TSNode> type = field_child(node, syntax_.type);
    if (!type) return std::nullopt;
    return std::string(simple_type_name(text_.text(*type), "."));
  }

  void add_parameters(TSNode function) {
    const std::optional<TSNode> parameters = field_child(function, syntax_.parameters);
    if (!parameters) return;
    for_each_named_child(*parameters, [&](TSNode parameter, TSFieldId) {
      std::optional<TSNode> name;
      switch (syntax_.kind(parameter)) {
        case Kind::Identifier:
          name = parameter;
          break;
        case Kind::TypedParameter:
        case Kind::ListSplatPattern:
        case Kind::DictionarySplatPattern:
          // `*args: int` is a typed parameter around a list splat: no identifier of its own.
          for_each_named_child(parameter, [&](TSNode child, TSFieldId) {
            if (!name && syntax_.kind(child) == Kind::Identifier) name = child;
          });
          break;
        case Kind::DefaultParameter:
        case Kind::TypedDefaultParameter:
          name = field_child(parameter, syntax_.name);
          break;
        default:
          break;
      }
      if (!name || syntax_.kind(*name) != Kind::Identifier) return;
      bind(*name, BindingKind::Param, type_name_of(parameter));
    });
  }

  // An assignment's type references, its write and its binding, each pass into its own list,
  // with its target and annotation looked up once.
  void assignment(TSNode node) {
    const std::optional<TSNode> type = field_child(node, syntax_.type);
    if (type) type_leaf(*type, TypeRefContext::Field);
    // Only a plain name is written: tuple, attribute and subscript targets are not, nor are
    // augmented assignments (another node kind).
    const std::optional<TSNode> left = field_child(node, syntax_.left);
    if (!left || syntax_.kind(*left) != Kind::Identifier) return;
    const std::string_view name = text_.text(*left);
    if (long_enough(name)) push_ref(out_.writes, name, *left, path_, RefRole::Write);
    // A chained assignment binds its inner target when the walk reaches the inner assignment.
    bind(*left, BindingKind::Local,
         type ? std::optional<std::string>(simple_type_name(text_.text(*type), ".")) : std::nullopt);
  }

  std::vector<const QueryBindingRule*> python_rules_;
  std::vector<Reference> embedded_sql_;  // folded into the writes by take()
  std::vector<std::pair<TSNode, TypeRefContext>> type_stack_;  // reused by type_leaf
};

}  // namespace

Result<frame::WalkResult> walk_file(const frame::Input<Syntax>& in, std::string_view module_id_text,
                             const BindingRules& rules) {
  Walker walker(in, module_id_text, rules);
  frame::visit_tree<Frame>(in.root, walker);
  return walker.take();
}

}  // namespace vornik::extract::python

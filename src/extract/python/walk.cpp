// Python references: calls with their receivers, base classes, imports and the module paths
// they name, type annotations, reads and writes of names, and SQL handed to bound calls.
//
// The passes see the tree one node at a time, in pre-order, from a single walk (python.cpp);
// each keeps its own list, so the result is what running them one after another would give.
#include <algorithm>
#include <iterator>

#include "extract/frame/walker.hpp"
#include "extract/embedded_sql.hpp"
#include "extract/grammars.hpp"
#include "extract/python/passes.hpp"
#include "extract/ts_query.hpp"

namespace vornik::extract::python {
namespace {

using graph::Reference;
using graph::RefRole;
using graph::TypeRefContext;

using frame::kMinNameBytes;

}  // namespace

namespace {

Result<void> compile_call_queries(const TSLanguage* language) {
  // The call collector, then the receiver marker; the self marker compiles the receiver query
  // again and needs no capture the receiver marker has not already required.
  Result<ts::Query> calls = compile_query(language, kCallQuery, Language::Python);
  if (!calls) return std::unexpected(calls.error());
  if (!capture_id(calls->get(), "callee"))
    return std::unexpected(VornikError::invalid_query("python", "missing @callee capture"));
  Result<ts::Query> receivers = compile_query(language, kReceiverQuery, Language::Python);
  if (!receivers) return std::unexpected(receivers.error());
  if (!capture_id(receivers->get(), "callee"))
    return std::unexpected(VornikError::invalid_query("python", "missing @callee capture"));
  if (!capture_id(receivers->get(), "receiver"))
    return std::unexpected(VornikError::invalid_query("python", "missing @receiver capture"));
  return {};
}

}  // namespace

Result<void> check_call_queries() {
  // Compiling a query against the Python grammar takes milliseconds, about as long as parsing
  // a typical file. Texts and grammar are fixed, so the outcome is too: it is worked out once
  // per process.
  static const Result<void> checked = compile_call_queries(tree_sitter_python());
  return checked;
}

ReferenceCollector::ReferenceCollector(const Syntax& grammar, std::string_view source, std::string_view path,
                                       std::string_view source_module, const BindingRules& rules)
    : grammar_(grammar), source_(source), path_(path), source_module_(source_module) {
  for (const QueryBindingRule& rule : rules.rules)
    if (rule.lang == Language::Python) python_rules_.push_back(&rule);
}

void ReferenceCollector::visit(const Site& site, bool inside_import) {
  switch (site.kind) {
    case Kind::Identifier:
      collect_call(site);
      collect_read(site);
      return;
    case Kind::Call:
      if (!python_rules_.empty()) collect_query_bindings(site.node);
      return;
    case Kind::ClassDefinition:
      collect_inheritance(site.node);
      return;
    case Kind::ImportStatement:
    case Kind::ImportFromStatement:
      if (!inside_import) collect_imports(site);
      return;
    case Kind::Assignment:
      collect_type_references(site.node, grammar_.type, TypeRefContext::Field);
      collect_write(site.node);
      return;
    case Kind::TypedParameter:
    case Kind::TypedDefaultParameter:
      collect_type_references(site.node, grammar_.type, TypeRefContext::ParameterType);
      return;
    case Kind::FunctionDefinition:
      collect_type_references(site.node, grammar_.return_type, TypeRefContext::ReturnType);
      return;
    default:
      return;
  }
}

void ReferenceCollector::collect_type_references(TSNode node, TSFieldId annotation, TypeRefContext context) {
  if (std::optional<TSNode> type = field_child(node, annotation)) emit_type_node(*type, context);
}

// Only a plain name is written: tuple, attribute and subscript targets are not, nor are
// augmented assignments (another node kind).
void ReferenceCollector::collect_write(TSNode assignment) {
  std::optional<TSNode> left = field_child(assignment, grammar_.left);
  if (!left || grammar_.kind(*left) != Kind::Identifier) return;
  const std::string_view name = node_text(*left, source_);
  if (name.size() >= kMinNameBytes) push_ref(writes_, name, *left, path_, RefRole::Write);
}

// The call query, as a test on its "callee": the name of `name(...)` or the member of
// `object.name(...)`. The receiver query's effect comes along: a plain-name receiver becomes
// the qualifier, except "self", which flags the call instead.
void ReferenceCollector::collect_call(const Site& site) {
  std::optional<TSNode> receiver;
  if (site.parent_kind == Kind::Call && site.field == grammar_.function) {
    // a plain call: no receiver
  } else if (site.parent_kind == Kind::Attribute && site.field == grammar_.attribute &&
             site.grandparent_kind == Kind::Call && site.parent_field == grammar_.function) {
    receiver = field_child(site.parent, grammar_.object);
    if (receiver && grammar_.kind(*receiver) != Kind::Identifier) receiver.reset();
  } else {
    return;
  }
  const std::string_view name = node_text(site.node, source_);
  if (name.size() < kMinNameBytes) return;
  push_ref(calls_, name, site.node, path_, RefRole::Call);
  if (!receiver) return;
  const std::string_view receiver_text = node_text(*receiver, source_);
  if (receiver_text == kInvalidUtf8) return;  // an identifier never reads so; its bytes were not UTF-8
  Reference& call = calls_.back();
  if (receiver_text == "self") {
    call.self_receiver = true;
  } else {
    call.qualifier = std::string(receiver_text);
  }
}

void ReferenceCollector::collect_inheritance(TSNode class_node) {
  std::optional<TSNode> bases = field_child(class_node, grammar_.superclasses);
  if (!bases) return;
  for_each_named_child(*bases, [&](TSNode base, TSFieldId) {
    switch (grammar_.kind(base)) {
      case Kind::Identifier:
        push_ref(inheritance_, node_text(base, source_), base, path_, RefRole::IsImplementation);
        break;
      case Kind::Attribute:
        // The last name of a dotted base, positioned at the start of the whole dotted name.
        if (std::optional<TSNode> member = field_child(base, grammar_.attribute))
          push_ref(inheritance_, node_text(*member, source_), base, path_, RefRole::IsImplementation);
        break;
      default:
        break;
    }
  });
}

void ReferenceCollector::collect_imports(const Site& site) {
  const auto push_import = [&](TSNode dotted, std::string_view from_path) {
    push_import_ref(imports_, simple_type_name(node_text(dotted, source_), "."), dotted, path_, source_module_,
                    from_path);
  };
  if (site.kind == Kind::ImportStatement) {
    for_each_child(site.node, [&](TSNode child, TSFieldId field) {
      if (field != grammar_.name) return;
      switch (grammar_.kind(child)) {
        case Kind::DottedName:
          emit_module_path_refs(child, true);
          push_import(child, node_text(child, source_));
          break;
        case Kind::AliasedImport:
          // The alias itself is not recorded, nor the module path of an aliased import.
          if (std::optional<TSNode> dotted = field_child(child, grammar_.name))
            push_import(*dotted, node_text(*dotted, source_));
          break;
        default:
          break;
      }
    });
    return;
  }
  std::string_view from_path;
  if (std::optional<TSNode> module = field_child(site.node, grammar_.module_name)) {
    from_path = node_text(*module, source_);
    emit_module_path_refs(*module, false);
  }
  for_each_child(site.node, [&](TSNode child, TSFieldId field) {
    if (field != grammar_.name) return;
    switch (grammar_.kind(child)) {
      case Kind::DottedName:
        push_import(child, from_path);
        break;
      case Kind::AliasedImport:
        if (std::optional<TSNode> dotted = field_child(child, grammar_.name)) push_import(*dotted, from_path);
        break;
      default:
        break;
    }
  });
}

// A relative module path has no identifier children of its own, so it names no module.
void ReferenceCollector::emit_module_path_refs(TSNode path_node, bool leave_out_last) {
  std::vector<TSNode> segments;
  for_each_child(path_node, [&](TSNode child, TSFieldId) {
    if (grammar_.kind(child) == Kind::Identifier) segments.push_back(child);
  });
  if (leave_out_last && !segments.empty()) segments.pop_back();
  for (TSNode segment : segments) push_ref(imports_, node_text(segment, source_), segment, path_, RefRole::ModuleRef);
}

// Annotations nest without bound (`List[List[...]]`): a work stack, in document order.
void ReferenceCollector::emit_type_node(TSNode type_node, TypeRefContext context) {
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
    switch (grammar_.kind(node)) {
      case Kind::Type:
      case Kind::UnionType:
        push_named_children(node, ctx);
        break;
      case Kind::Identifier:
        push_type_ref(types_, node_text(node, source_), node, path_, ctx);
        break;
      case Kind::MemberType: {
        std::optional<TSNode> last;
        for_each_named_child(node, [&](TSNode child, TSFieldId) {
          if (grammar_.kind(child) == Kind::Identifier) last = child;
        });
        if (last) push_type_ref(types_, node_text(*last, source_), *last, path_, ctx);
        break;
      }
      case Kind::GenericType: {
        if (ts_node_named_child_count(node) == 0) break;
        const TSNode head = ts_node_named_child(node, 0);
        if (grammar_.kind(head) == Kind::Identifier) push_type_ref(types_, node_text(head, source_), head, path_, ctx);
        std::optional<TSNode> arguments;
        for_each_named_child(node, [&](TSNode child, TSFieldId) {
          if (!arguments && grammar_.kind(child) == Kind::TypeParameter) arguments = child;
        });
        if (arguments) push_named_children(*arguments, TypeRefContext::GenericArg);
        break;
      }
      default:
        break;
    }
  }
}

void ReferenceCollector::collect_read(const Site& site) {
  if (ts_node_is_null(site.parent)) return;
  switch (site.parent_kind) {
    case Kind::Call:
      if (site.field == grammar_.function) return;
      break;
    case Kind::Attribute:
      if (site.field == grammar_.attribute) return;  // the object is read, the member name is not
      break;
    case Kind::Assignment:
      if (site.field == grammar_.left) return;
      break;
    case Kind::ClassDefinition:
    case Kind::FunctionDefinition:
    case Kind::DefaultParameter:
    case Kind::TypedDefaultParameter:
      if (site.field == grammar_.name) return;
      break;
    case Kind::TypedParameter:
    case Kind::ListSplatPattern:
    case Kind::DictionarySplatPattern:
      if (site.field != grammar_.type) return;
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
  const std::string_view name = node_text(site.node, source_);
  if (name.size() < kMinNameBytes) return;
  push_ref(reads_, name, site.node, path_, RefRole::Read);
}

// A bound call is named by its function or method name alone (`cursor.execute` is "execute");
// every rule naming it binds the argument at its position, so equal rules bind twice.
void ReferenceCollector::collect_query_bindings(TSNode call) {
  std::optional<TSNode> callee = field_child(call, grammar_.function);
  if (!callee) return;
  std::string_view callee_text;
  switch (grammar_.kind(*callee)) {
    case Kind::Attribute: {
      std::optional<TSNode> member = field_child(*callee, grammar_.attribute);
      if (!member) return;
      callee_text = node_text(*member, source_);
      break;
    }
    case Kind::Identifier:
      callee_text = node_text(*callee, source_);
      break;
    default:
      return;
  }
  for (const QueryBindingRule* rule : python_rules_) {
    if (rule->construct != callee_text) continue;
    std::optional<TSNode> arguments = field_child(call, grammar_.arguments);
    if (!arguments || rule->sql_arg >= ts_node_named_child_count(*arguments)) continue;
    const TSNode argument = ts_node_named_child(*arguments, static_cast<std::uint32_t>(rule->sql_arg));
    emit_embedded_sql_refs(argument, "string_content", source_, path_, sql_);
  }
}

std::vector<Reference> ReferenceCollector::take() {
  std::vector<Reference> all = std::move(calls_);
  all.reserve(all.size() + inheritance_.size() + imports_.size() + types_.size() + reads_.size() + writes_.size() +
              sql_.size());
  for (std::vector<Reference>* pass : {&inheritance_, &imports_, &types_, &reads_, &writes_, &sql_}) {
    std::move(pass->begin(), pass->end(), std::back_inserter(all));
    pass->clear();
  }
  calls_.clear();
  return all;
}

}  // namespace vornik::extract::python

// The references one node of a TypeScript/JavaScript tree adds: calls (with the marks the
// self and receiver queries give), heritage, ES and CommonJS imports, type references,
// reads, property reads, writes and SQL handed to a query construct.

#include <algorithm>
#include <utility>

#include "extract/ecmascript/ecmascript.hpp"
#include "extract/ecmascript/walk.hpp"
#include "extract/embedded_sql.hpp"
#include "extract/frame/walk.hpp"

namespace vornik::extract::ecmascript {

using graph::RefRole;
using graph::Reference;
using graph::TypeRefContext;

namespace {

bool is_type_name_kind(Kind kind) {
  return kind == Kind::TypeIdentifier || kind == Kind::GenericType || kind == Kind::NestedTypeIdentifier;
}

}  // namespace

std::string cleaned_specifier(TSNode string_node, std::string_view source) {
  std::string_view text = node_text(string_node, source);
  while (!text.empty() && text.front() == '"') text.remove_prefix(1);
  while (!text.empty() && text.back() == '"') text.remove_suffix(1);
  while (!text.empty() && text.front() == '\'') text.remove_prefix(1);
  while (!text.empty() && text.back() == '\'') text.remove_suffix(1);
  return std::string(strip_module_extension(text));
}

void Walker::add_references(const Frame& at, const Frame* parent, const Frame* grandparent) {
  switch (at.kind) {
    case Kind::Identifier:
      if (parent == nullptr) return;
      // The callee is the call's first child, visited right after the call: what a call adds is
      // found here, in the order of the calls, without looking the callee up from the call.
      if (parent->kind == Kind::CallExpression && at.field == syntax_.function) {
        call_at_callee(at.node, std::nullopt);
        commonjs_import(at.node, *parent, grandparent);
      }
      identifier_read(at, *parent);
      return;
    case Kind::PropertyIdentifier:
      // The callee of a call on a member expression; the query cursor reaches it here.
      if (parent != nullptr && grandparent != nullptr && at.field == syntax_.property &&
          parent->kind == Kind::MemberExpression && parent->field == syntax_.function &&
          grandparent->kind == Kind::CallExpression) {
        call_at_callee(at.node, parent->node);
      }
      return;
    case Kind::InterfaceDeclaration:
      inheritance_of_interface(at.node);
      return;
    case Kind::ClassDeclaration:
      inheritance_of_class(at.node);
      return;
    case Kind::ImportStatement:
      es_import(at.node);
      return;
    case Kind::ArrowFunction:
    case Kind::MethodDefinition:
    case Kind::FunctionSignature:
    case Kind::FunctionDeclaration:
    case Kind::RequiredParameter:
    case Kind::OptionalParameter:
    case Kind::PropertySignature:
    case Kind::PublicFieldDefinition:
      type_references(at);
      return;
    case Kind::MemberExpression:
      property_read(at, parent);
      if (rules_ != nullptr && parent != nullptr && parent->kind == Kind::CallExpression && at.field == syntax_.function)
        query_bindings(parent->node, at.node);
      return;
    case Kind::AssignmentExpression:
    case Kind::AugmentedAssignmentExpression:
      write_to_plain_name(at.node, syntax_.left, Kind::Identifier);
      return;
    default:
      return;
  }
}

// A callee found by the call query. The self query flags calls on `this`; the receiver query
// qualifies calls on an identifier by its text (left alone when that text is not valid UTF-8).
void Walker::call_at_callee(TSNode callee, std::optional<TSNode> member) {
  const std::string_view name = text_.text(callee);
  if (!long_enough(name) || name == "require") return;
  push_ref(out_.calls, name, callee, path_, RefRole::Call);
  if (!member) return;
  const std::optional<TSNode> object = frame::field_child(*member, syntax_.object);
  if (!object) return;
  Reference& ref = out_.calls.back();
  switch (syntax_.kind(*object)) {
    case Kind::This:
      ref.self_receiver = true;
      return;
    case Kind::Identifier:
      if (auto receiver = node_text_if_valid(*object, source_)) ref.qualifier = std::string(*receiver);
      return;
    default:
      return;
  }
}

void Walker::push_inheritance(TSNode type) {
  push_ref(out_.inheritance, simple_type_name(text_.text(type), "."), type, path_, RefRole::IsImplementation);
}

void Walker::inheritance_of_interface(TSNode node) {
  const std::optional<TSNode> clause = frame::first_child_of_kind(syntax_.kinds, node, Kind::ExtendsTypeClause);
  if (!clause) return;
  for_each_named_child_node(*clause, [&](TSNode type) {
    if (is_type_name_kind(syntax_.kind(type))) push_inheritance(type);
  });
}

void Walker::inheritance_of_class(TSNode node) {
  const std::optional<TSNode> heritage = frame::first_child_of_kind(syntax_.kinds, node, Kind::ClassHeritage);
  if (!heritage) return;
  for_each_child_node(*heritage, [&](TSNode clause) {
    switch (syntax_.kind(clause)) {
      case Kind::ExtendsClause:
        if (const std::optional<TSNode> value = frame::field_child(clause, syntax_.value)) push_inheritance(*value);
        return;
      case Kind::ImplementsClause:
        for_each_named_child_node(clause, [&](TSNode type) {
          if (is_type_name_kind(syntax_.kind(type))) push_inheritance(type);
        });
        return;
      default:
        return;
    }
  });
}

// The default import and the named imports, each under its exported name; namespace imports,
// string-named imports and aliases give nothing of their own.
void Walker::es_import(TSNode statement) {
  const std::optional<TSNode> source_node = frame::field_child(statement, syntax_.source);
  const std::string specifier = source_node ? cleaned_specifier(*source_node, source_) : std::string();
  const std::optional<TSNode> clause = frame::first_child_of_kind(syntax_.kinds, statement, Kind::ImportClause);
  if (!clause) return;
  for_each_child_node(*clause, [&](TSNode child) {
    switch (syntax_.kind(child)) {
      case Kind::Identifier:
        push_import_ref(out_.imports, text_.text(child), child, path_, module_id_text_, specifier);
        return;
      case Kind::NamedImports:
        for_each_child_node(child, [&](TSNode specifier_node) {
          if (syntax_.kind(specifier_node) != Kind::ImportSpecifier) return;
          const std::optional<TSNode> name = frame::field_child(specifier_node, syntax_.name);
          if (!name || syntax_.kind(*name) != Kind::Identifier) return;
          push_import_ref(out_.imports, text_.text(*name), *name, path_, module_id_text_, specifier);
        });
        return;
      default:
        return;
    }
  });
}

// require("m"): the names it binds in a declarator, else the last segment of the specifier.
void Walker::commonjs_import(TSNode callee, const Frame& call_frame, const Frame* parent) {
  if (text_.text(callee) != "require") return;
  const TSNode call = call_frame.node;
  const std::optional<TSNode> arguments = frame::field_child(call, syntax_.arguments);
  if (!arguments) return;
  const TSNode first = ts_node_named_child(*arguments, 0);
  if (ts_node_is_null(first) || syntax_.kind(first) != Kind::String) return;
  const std::string specifier = cleaned_specifier(first, source_);

  if (parent != nullptr && parent->kind == Kind::VariableDeclarator) {
    const std::optional<TSNode> name = frame::field_child(parent->node, syntax_.name);
    if (!name) return;
    switch (syntax_.kind(*name)) {
      case Kind::Identifier:
        push_import_ref(commonjs_imports_, text_.text(*name), *name, path_, module_id_text_, specifier);
        return;
      case Kind::ObjectPattern:
        for_each_named_child_node(*name, [&](TSNode entry) {
          if (syntax_.kind(entry) != Kind::ShorthandPropertyIdentifierPattern) return;
          push_import_ref(commonjs_imports_, text_.text(entry), entry, path_, module_id_text_, specifier);
        });
        return;
      default:
        break;  // an array pattern binds like a bare require
    }
  }
  const std::size_t slash = specifier.rfind('/');
  std::string_view segment = std::string_view(specifier).substr(slash == std::string::npos ? 0 : slash + 1);
  segment = trim_white_space(segment);
  if (!segment.empty()) push_import_ref(commonjs_imports_, segment, call, path_, module_id_text_, specifier);
}

void Walker::type_references(const Frame& at) {
  TSFieldId field = syntax_.type;
  TypeRefContext context = TypeRefContext::Field;
  switch (at.kind) {
    case Kind::ArrowFunction:
    case Kind::MethodDefinition:
    case Kind::FunctionSignature:
    case Kind::FunctionDeclaration:
      field = syntax_.return_type;
      context = TypeRefContext::ReturnType;
      break;
    case Kind::RequiredParameter:
    case Kind::OptionalParameter:
      context = TypeRefContext::ParameterType;
      break;
    default:
      break;
  }
  const std::optional<TSNode> annotation = frame::field_child(at.node, field);
  if (!annotation) return;

  // The type's structure, depth first in source order, on an explicit stack: a type can be
  // nested as deeply as any expression.
  std::vector<TypeItem>& stack = type_stack_;
  stack.clear();
  auto push_named_children = [&](TSNode node, TypeRefContext item_context) {
    const std::size_t first = stack.size();
    for_each_named_child_node(node, [&](TSNode child) { stack.push_back({child, item_context}); });
    std::reverse(stack.begin() + static_cast<std::ptrdiff_t>(first), stack.end());
  };
  push_named_children(*annotation, context);
  while (!stack.empty()) {
    const TypeItem item = stack.back();
    stack.pop_back();
    switch (syntax_.kind(item.node)) {
      case Kind::TypeIdentifier:
        push_type_ref(out_.types, text_.text(item.node), item.node, path_, item.context);
        break;
      case Kind::TypeAnnotation:
      case Kind::UnionType:
      case Kind::IntersectionType:
      case Kind::ParenthesizedType:
        push_named_children(item.node, item.context);
        break;
      case Kind::GenericType: {
        if (const std::optional<TSNode> arguments = frame::field_child(item.node, syntax_.type_arguments))
          push_named_children(*arguments, TypeRefContext::GenericArg);
        if (const std::optional<TSNode> name = frame::field_child(item.node, syntax_.name))
          stack.push_back({*name, item.context});
        break;
      }
      case Kind::ArrayType:
      case Kind::ReadonlyType:
        push_named_children(item.node, TypeRefContext::Other);
        break;
      case Kind::NestedTypeIdentifier: {
        // ns.Foo refers to Foo: its "name" child, with the context in force.
        const std::optional<TSNode> name = frame::field_child(item.node, syntax_.name);
        if (name && syntax_.kind(*name) == Kind::TypeIdentifier)
          push_type_ref(out_.types, text_.text(*name), *name, path_, item.context);
        break;
      }
      default:
        break;  // predefined, literal, object, function, tuple and query types name nothing here
    }
  }
}

void Walker::identifier_read(const Frame& at, const Frame& parent) {
  const std::string_view name = text_.text(at.node);
  if (!long_enough(name)) return;
  switch (parent.kind) {
    case Kind::ImportClause:
    case Kind::ImportSpecifier:
      return;
    case Kind::Pair:
      if (at.field == syntax_.key) return;
      break;
    case Kind::CallExpression:
      if (at.field == syntax_.function) return;
      break;
    case Kind::ClassDeclaration:
    case Kind::MethodDefinition:
    case Kind::FunctionDeclaration:
    case Kind::GeneratorFunctionDeclaration:
    case Kind::FunctionExpression:
    case Kind::GeneratorFunction:
    case Kind::FunctionSignature:
    case Kind::VariableDeclarator:
      if (at.field == syntax_.name) return;
      break;
    case Kind::RequiredParameter:
    case Kind::OptionalParameter:
      if (at.field == syntax_.pattern) return;
      break;
    case Kind::AssignmentExpression:
    case Kind::AugmentedAssignmentExpression:
      if (at.field == syntax_.left) return;
      break;
    default:
      break;
  }
  push_ref(out_.reads, name, at.node, path_, RefRole::Read);
}

void Walker::property_read(const Frame& at, const Frame* parent) {
  // A callee is the call's, not a read: tested first, as it needs no lookup.
  if (parent != nullptr && parent->kind == Kind::CallExpression && at.field == syntax_.function) return;
  const std::optional<TSNode> property = frame::field_child(at.node, syntax_.property);
  if (!property || syntax_.kind(*property) != Kind::PropertyIdentifier) return;
  const std::string_view name = text_.text(*property);
  if (!long_enough(name)) return;
  push_ref(property_reads_, name, *property, path_, RefRole::Read);
  const std::optional<TSNode> object = frame::field_child(at.node, syntax_.object);
  if (!object) return;
  Reference& ref = property_reads_.back();
  switch (syntax_.kind(*object)) {
    case Kind::This:
      ref.self_receiver = true;
      return;
    case Kind::Identifier:
      ref.qualifier = std::string(text_.text(*object));
      return;
    default:
      return;
  }
}

// A call whose callee text (the member expression as written) equals a rule's construct:
// the rule's argument is parsed as SQL, once per matching rule.
void Walker::query_bindings(TSNode call, TSNode function) {
  const std::uint32_t start = ts_node_start_byte(function);
  const std::uint32_t end = ts_node_end_byte(function);
  const std::string_view raw =
      end <= source_.size() && start <= end ? source_.substr(start, end - start) : std::string_view();
  std::optional<std::string_view> callee;  // validated only when a rule could match
  for (const QueryBindingRule& rule : rules_->rules) {
    if (rule.lang != lang_) continue;
    // Equal bytes of a valid construct are valid text, so most calls never validate their callee.
    if (rule.construct.size() != raw.size() && rule.construct != kInvalidUtf8) continue;
    if (!callee) callee = text_.text(function);
    if (*callee != rule.construct) continue;
    const std::optional<TSNode> arguments = frame::field_child(call, syntax_.arguments);
    if (!arguments) continue;
    if (rule.sql_arg >= ts_node_named_child_count(*arguments)) continue;
    const TSNode argument = ts_node_named_child(*arguments, static_cast<std::uint32_t>(rule.sql_arg));
    emit_embedded_sql_refs(argument, "string_fragment", source_, path_, query_bindings_);
  }
}

}  // namespace vornik::extract::ecmascript

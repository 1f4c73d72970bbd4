// The references one node of a TypeScript/JavaScript tree adds: calls (with the marks the
// self and receiver queries give), heritage, ES and CommonJS imports, type references,
// reads, property reads, writes and SQL handed to a query construct.

#include <algorithm>
#include <utility>

#include "extract/frame/walker.hpp"
#include "extract/ecmascript/ecmascript.hpp"
#include "extract/ecmascript/passes.hpp"
#include "extract/embedded_sql.hpp"

namespace vornik::extract::ecmascript {
namespace {

using frame::kMinNameBytes;

bool is_type_name_kind(Kind kind) {
  return kind == Kind::TypeIdentifier || kind == Kind::GenericType || kind == Kind::NestedTypeIdentifier;
}

bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

// The code point of a valid UTF-8 sequence.
char32_t decode(std::string_view sequence) {
  const auto lead = static_cast<unsigned char>(sequence[0]);
  if (sequence.size() == 1) return lead;
  char32_t c = lead & (0x7F >> sequence.size());
  for (std::size_t i = 1; i < sequence.size(); ++i) c = (c << 6) | (static_cast<unsigned char>(sequence[i]) & 0x3F);
  return c;
}

std::size_t sequence_length(unsigned char lead) {
  if (lead < 0x80) return 1;
  if (lead >= 0xF0) return 4;
  if (lead >= 0xE0) return 3;
  return 2;
}

// Trims Unicode white space at both ends of valid UTF-8 text.
std::string_view trim_white_space(std::string_view text) {
  while (!text.empty()) {
    const std::size_t length = std::min(sequence_length(static_cast<unsigned char>(text.front())), text.size());
    if (!is_white_space(decode(text.substr(0, length)))) break;
    text.remove_prefix(length);
  }
  while (!text.empty()) {
    std::size_t start = text.size() - 1;
    while (start > 0 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
    if (!is_white_space(decode(text.substr(start)))) break;
    text.remove_suffix(text.size() - start);
  }
  return text;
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

std::vector<Reference> ReferenceLists::joined() && {
  std::vector<Reference> all = std::move(calls);
  for (std::vector<Reference>* list : {&inheritance, &imports, &commonjs_imports, &type_refs, &reads, &property_reads,
                                       &writes, &query_bindings}) {
    all.insert(all.end(), std::make_move_iterator(list->begin()), std::make_move_iterator(list->end()));
  }
  return all;
}

void ReferenceCollector::visit(const Frame& at, const Frame* parent, const Frame* grandparent) {
  const Syntax& syntax = in_.syntax;
  switch (at.kind) {
    case Kind::Identifier:
      if (parent == nullptr) return;
      if (parent->kind == Kind::CallExpression && at.field == syntax.function) call_at_callee(at.node, TSNode{});
      identifier_read(at, *parent);
      return;
    case Kind::PropertyIdentifier:
      // The callee of a call on a member expression; the query cursor reaches it here.
      if (parent != nullptr && grandparent != nullptr && at.field == syntax.property &&
          parent->kind == Kind::MemberExpression && parent->field == syntax.function &&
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
    case Kind::CallExpression:
      commonjs_import(at.node, parent);
      if (in_.rules != nullptr) query_bindings(at.node);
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
      return;
    case Kind::AssignmentExpression:
    case Kind::AugmentedAssignmentExpression:
      write(at.node);
      return;
    default:
      return;
  }
}

// A callee found by the call query. The self query flags calls on `this`; the receiver query
// qualifies calls on an identifier by its text (left alone when that text is not valid UTF-8).
void ReferenceCollector::call_at_callee(TSNode callee, TSNode member) {
  const std::string_view name = node_text(callee, in_.source);
  if (name.size() < kMinNameBytes || name == "require") return;
  push_ref(lists.calls, name, callee, in_.path, RefRole::Call);
  if (ts_node_is_null(member)) return;
  TSNode object = Syntax::child(member, in_.syntax.object);
  if (ts_node_is_null(object)) return;
  Reference& ref = lists.calls.back();
  switch (in_.syntax.kind(object)) {
    case Kind::This:
      ref.self_receiver = true;
      return;
    case Kind::Identifier:
      if (auto receiver = node_text_if_valid(object, in_.source)) ref.qualifier = std::string(*receiver);
      return;
    default:
      return;
  }
}

void ReferenceCollector::inheritance_of_interface(TSNode node) {
  TSNode clause = first_child_of_kind(scratch_, in_.syntax, node, Kind::ExtendsTypeClause);
  if (ts_node_is_null(clause)) return;
  for_each_named_child(clause, [&](TSNode type, TSFieldId) {
    if (!is_type_name_kind(in_.syntax.kind(type))) return;
    push_ref(lists.inheritance, simple_type_name(node_text(type, in_.source), "."), type, in_.path,
             RefRole::IsImplementation);
  });
}

void ReferenceCollector::inheritance_of_class(TSNode node) {
  TSNode heritage = first_child_of_kind(scratch_, in_.syntax, node, Kind::ClassHeritage);
  if (ts_node_is_null(heritage)) return;
  for_each_child(heritage, [&](TSNode clause, TSFieldId) {
    switch (in_.syntax.kind(clause)) {
      case Kind::ExtendsClause: {
        TSNode value = Syntax::child(clause, in_.syntax.value);
        if (ts_node_is_null(value)) return;
        push_ref(lists.inheritance, simple_type_name(node_text(value, in_.source), "."), value, in_.path,
                 RefRole::IsImplementation);
        return;
      }
      case Kind::ImplementsClause:
        for_each_named_child(clause, [&](TSNode type, TSFieldId) {
          if (!is_type_name_kind(in_.syntax.kind(type))) return;
          push_ref(lists.inheritance, simple_type_name(node_text(type, in_.source), "."), type, in_.path,
                   RefRole::IsImplementation);
        });
        return;
      default:
        return;
    }
  });
}

// The default import and the named imports, each under its exported name; namespace imports,
// string-named imports and aliases give nothing of their own.
void ReferenceCollector::es_import(TSNode statement) {
  TSNode source_node = Syntax::child(statement, in_.syntax.source);
  const std::string specifier = ts_node_is_null(source_node) ? std::string() : cleaned_specifier(source_node, in_.source);
  TSNode clause = first_child_of_kind(scratch_, in_.syntax, statement, Kind::ImportClause);
  if (ts_node_is_null(clause)) return;
  for_each_child(clause, [&](TSNode child, TSFieldId) {
    switch (in_.syntax.kind(child)) {
      case Kind::Identifier:
        push_import_ref(lists.imports, node_text(child, in_.source), child, in_.path, in_.module_id, specifier);
        return;
      case Kind::NamedImports:
        for_each_child(child, [&](TSNode specifier_node, TSFieldId) {
          if (in_.syntax.kind(specifier_node) != Kind::ImportSpecifier) return;
          TSNode name = Syntax::child(specifier_node, in_.syntax.name);
          if (ts_node_is_null(name) || in_.syntax.kind(name) != Kind::Identifier) return;
          push_import_ref(lists.imports, node_text(name, in_.source), name, in_.path, in_.module_id, specifier);
        });
        return;
      default:
        return;
    }
  });
}

// require("m"): the names it binds in a declarator, else the last segment of the specifier.
void ReferenceCollector::commonjs_import(TSNode call, const Frame* parent) {
  TSNode function = Syntax::child(call, in_.syntax.function);
  if (ts_node_is_null(function) || in_.syntax.kind(function) != Kind::Identifier ||
      node_text(function, in_.source) != "require") {
    return;
  }
  TSNode arguments = Syntax::child(call, in_.syntax.arguments);
  if (ts_node_is_null(arguments)) return;
  TSNode first = ts_node_named_child(arguments, 0);
  if (ts_node_is_null(first) || in_.syntax.kind(first) != Kind::String) return;
  const std::string specifier = cleaned_specifier(first, in_.source);

  if (parent != nullptr && parent->kind == Kind::VariableDeclarator) {
    TSNode name = Syntax::child(parent->node, in_.syntax.name);
    if (ts_node_is_null(name)) return;
    switch (in_.syntax.kind(name)) {
      case Kind::Identifier:
        push_import_ref(lists.commonjs_imports, node_text(name, in_.source), name, in_.path, in_.module_id,
                        specifier);
        return;
      case Kind::ObjectPattern:
        for_each_named_child(name, [&](TSNode entry, TSFieldId) {
          if (in_.syntax.kind(entry) != Kind::ShorthandPropertyIdentifierPattern) return;
          push_import_ref(lists.commonjs_imports, node_text(entry, in_.source), entry, in_.path, in_.module_id,
                          specifier);
        });
        return;
      default:
        break;  // an array pattern binds like a bare require
    }
  }
  const std::size_t slash = specifier.rfind('/');
  std::string_view segment = std::string_view(specifier).substr(slash == std::string::npos ? 0 : slash + 1);
  segment = trim_white_space(segment);
  if (!segment.empty()) {
    push_import_ref(lists.commonjs_imports, segment, call, in_.path, in_.module_id, specifier);
  }
}

void ReferenceCollector::type_references(const Frame& at) {
  TSFieldId field = in_.syntax.type;
  TypeRefContext context = TypeRefContext::Field;
  switch (at.kind) {
    case Kind::ArrowFunction:
    case Kind::MethodDefinition:
    case Kind::FunctionSignature:
    case Kind::FunctionDeclaration:
      field = in_.syntax.return_type;
      context = TypeRefContext::ReturnType;
      break;
    case Kind::RequiredParameter:
    case Kind::OptionalParameter:
      context = TypeRefContext::ParameterType;
      break;
    default:
      break;
  }
  TSNode annotation = Syntax::child(at.node, field);
  if (ts_node_is_null(annotation)) return;

  // The type's structure, depth first in source order, on an explicit stack: a type can be
  // nested as deeply as any expression.
  struct Pending {
    TSNode node;
    TypeRefContext context;
  };
  std::vector<Pending> stack;
  auto push_named_children = [&](TSNode node, TypeRefContext ctx) {
    const std::size_t first = stack.size();
    each_child(scratch_, node, [&](TSNode child, TSFieldId) {
      if (ts_node_is_named(child)) stack.push_back({child, ctx});
    });
    std::reverse(stack.begin() + static_cast<std::ptrdiff_t>(first), stack.end());
  };
  push_named_children(annotation, context);
  while (!stack.empty()) {
    const Pending item = stack.back();
    stack.pop_back();
    switch (in_.syntax.kind(item.node)) {
      case Kind::TypeIdentifier:
        push_type_ref(lists.type_refs, node_text(item.node, in_.source), item.node, in_.path, item.context);
        break;
      case Kind::TypeAnnotation:
      case Kind::UnionType:
      case Kind::IntersectionType:
      case Kind::ParenthesizedType:
        push_named_children(item.node, item.context);
        break;
      case Kind::GenericType: {
        TSNode arguments = Syntax::child(item.node, in_.syntax.type_arguments);
        if (!ts_node_is_null(arguments)) push_named_children(arguments, TypeRefContext::GenericArg);
        TSNode name = Syntax::child(item.node, in_.syntax.name);
        if (!ts_node_is_null(name)) stack.push_back({name, item.context});
        break;
      }
      case Kind::ArrayType:
      case Kind::ReadonlyType:
        push_named_children(item.node, TypeRefContext::Other);
        break;
      case Kind::NestedTypeIdentifier: {
        // ns.Foo refers to Foo: its "name" child, with the context in force.
        TSNode name = Syntax::child(item.node, in_.syntax.name);
        if (!ts_node_is_null(name) && in_.syntax.kind(name) == Kind::TypeIdentifier) {
          push_type_ref(lists.type_refs, node_text(name, in_.source), name, in_.path, item.context);
        }
        break;
      }
      default:
        break;  // predefined, literal, object, function, tuple and query types name nothing here
    }
  }
}

void ReferenceCollector::identifier_read(const Frame& at, const Frame& parent) {
  const std::string_view name = node_text(at.node, in_.source);
  if (name.size() < kMinNameBytes) return;
  const Syntax& syntax = in_.syntax;
  switch (parent.kind) {
    case Kind::ImportClause:
    case Kind::ImportSpecifier:
      return;
    case Kind::Pair:
      if (at.field == syntax.key) return;
      break;
    case Kind::CallExpression:
      if (at.field == syntax.function) return;
      break;
    case Kind::ClassDeclaration:
    case Kind::MethodDefinition:
    case Kind::FunctionDeclaration:
    case Kind::GeneratorFunctionDeclaration:
    case Kind::FunctionExpression:
    case Kind::GeneratorFunction:
    case Kind::FunctionSignature:
    case Kind::VariableDeclarator:
      if (at.field == syntax.name) return;
      break;
    case Kind::RequiredParameter:
    case Kind::OptionalParameter:
      if (at.field == syntax.pattern) return;
      break;
    case Kind::AssignmentExpression:
    case Kind::AugmentedAssignmentExpression:
      if (at.field == syntax.left) return;
      break;
    default:
      break;
  }
  push_ref(lists.reads, name, at.node, in_.path, RefRole::Read);
}

void ReferenceCollector::property_read(const Frame& at, const Frame* parent) {
  TSNode property = Syntax::child(at.node, in_.syntax.property);
  if (ts_node_is_null(property) || in_.syntax.kind(property) != Kind::PropertyIdentifier) return;
  if (parent != nullptr && parent->kind == Kind::CallExpression && at.field == in_.syntax.function) return;
  const std::string_view name = node_text(property, in_.source);
  if (name.size() < kMinNameBytes) return;
  push_ref(lists.property_reads, name, property, in_.path, RefRole::Read);
  TSNode object = Syntax::child(at.node, in_.syntax.object);
  if (ts_node_is_null(object)) return;
  Reference& ref = lists.property_reads.back();
  switch (in_.syntax.kind(object)) {
    case Kind::This:
      ref.self_receiver = true;
      return;
    case Kind::Identifier:
      ref.qualifier = std::string(node_text(object, in_.source));
      return;
    default:
      return;
  }
}

void ReferenceCollector::write(TSNode assignment) {
  TSNode left = Syntax::child(assignment, in_.syntax.left);
  if (ts_node_is_null(left) || in_.syntax.kind(left) != Kind::Identifier) return;
  const std::string_view name = node_text(left, in_.source);
  if (name.size() >= kMinNameBytes) push_ref(lists.writes, name, left, in_.path, RefRole::Write);
}

// A call whose callee text (the member expression as written) equals a rule's construct:
// the rule's argument is parsed as SQL, once per matching rule.
void ReferenceCollector::query_bindings(TSNode call) {
  TSNode function = Syntax::child(call, in_.syntax.function);
  if (ts_node_is_null(function) || in_.syntax.kind(function) != Kind::MemberExpression) return;
  const std::uint32_t start = ts_node_start_byte(function);
  const std::uint32_t end = ts_node_end_byte(function);
  const std::string_view raw =
      end <= in_.source.size() && start <= end ? in_.source.substr(start, end - start) : std::string_view();
  std::optional<std::string_view> callee;  // validated only when a rule could match
  for (const QueryBindingRule& rule : in_.rules->rules) {
    if (rule.lang != in_.lang) continue;
    // Equal bytes of a valid construct are valid text, so most calls never validate their callee.
    if (rule.construct.size() != raw.size() && rule.construct != kInvalidUtf8) continue;
    if (!callee) callee = node_text(function, in_.source);
    if (*callee != rule.construct) continue;
    TSNode arguments = Syntax::child(call, in_.syntax.arguments);
    if (ts_node_is_null(arguments)) continue;
    if (rule.sql_arg >= ts_node_named_child_count(arguments)) continue;
    TSNode argument = ts_node_named_child(arguments, static_cast<std::uint32_t>(rule.sql_arg));
    emit_embedded_sql_refs(argument, "string_fragment", in_.source, in_.path, lists.query_bindings);
  }
}

}  // namespace vornik::extract::ecmascript

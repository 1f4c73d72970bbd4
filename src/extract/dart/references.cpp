// Dart references: calls of a name, of a member and of a member of `this` (what the call and self
// queries match), supertypes of classes and mixins, imports with their show and prefix rules,
// declared types of fields, variables, parameters and returns, reads and writes.
#include "extract/dart/walk.hpp"
#include "extract/frame/walk.hpp"
#include "extract/frame/walker.hpp"
#include "extract/ts.hpp"

#include <algorithm>
#include <array>

namespace vornik::extract::dart {

using graph::RefRole;
using graph::TypeRefContext;

namespace {

// Core types that give no type reference.
constexpr std::array<std::string_view, 8> kSkippedTypes{"int",    "num",    "bool",   "Never",
                                                        "double", "String", "Object", "dynamic"};

bool is_skipped_type(std::string_view name) {
  return std::find(kSkippedTypes.begin(), kSkippedTypes.end(), name) != kSkippedTypes.end();
}

bool is_member_access(Kind kind) {
  return kind == Kind::MemberExpression || kind == Kind::NullAwareMemberExpression ||
         kind == Kind::CascadeMemberExpression || kind == Kind::CascadeNullAwareMemberExpression;
}

// Declarations whose `name` identifier declares rather than reads.
bool is_named_declaration(Kind kind) {
  switch (kind) {
    case Kind::ClassDeclaration:
    case Kind::MixinDeclaration:
    case Kind::ExtensionDeclaration:
    case Kind::ExtensionTypeDeclaration:
    case Kind::EnumDeclaration:
    case Kind::FunctionSignature:
    case Kind::GetterSignature:
    case Kind::SetterSignature:
    case Kind::ConstructorSignature:
    case Kind::TypedIdentifier:
    case Kind::InitializedIdentifier:
      return true;
    default:
      return false;
  }
}

}  // namespace

void Walker::visit_references(Frame& self, const Frame* parent, const Frame* grandparent) {
  if (parent != nullptr && parent->in_import) self.in_import = true;
  switch (self.kind) {
    case Kind::Identifier:
      if (parent == nullptr) return;
      add_call(self, *parent, grandparent);
      add_read(self, *parent, grandparent);
      return;
    case Kind::ClassDeclaration:
      if (const std::optional<TSNode> clause = frame::field_child(self.node, syntax_.superclass))
        type_identifiers_in(*clause);
      if (const std::optional<TSNode> clause = frame::field_child(self.node, syntax_.interfaces))
        type_identifiers_in(*clause);
      return;
    case Kind::MixinDeclaration:
      mixin_inheritance(self.node);
      return;
    case Kind::ImportOrExport:
      if (!self.in_import) read_imports(self.node);
      self.in_import = true;  // the import pass does not look below
      return;
    case Kind::AssignmentExpression:
      add_write(self);
      return;
    case Kind::Declaration:
    case Kind::TopLevelVariableDeclaration:
      first_type(self.node, TypeRefContext::Field);
      return;
    case Kind::FormalParameter:
      first_type(self.node, TypeRefContext::ParameterType);
      return;
    case Kind::MethodDeclaration: {
      const std::optional<TSNode> signature = frame::field_child(self.node, syntax_.signature);
      if (!signature) return;
      const std::optional<TSNode> function =
          frame::first_child_of_kind(syntax_.kinds, *signature, Kind::FunctionSignature);
      if (!function) return;
      if (const std::optional<TSNode> type = frame::field_child(*function, syntax_.return_type))
        type_leaf(*type, TypeRefContext::ReturnType);
      return;
    }
    case Kind::FunctionDeclaration: {
      const std::optional<TSNode> signature = frame::field_child(self.node, syntax_.signature);
      if (!signature) return;
      if (const std::optional<TSNode> type = frame::field_child(*signature, syntax_.return_type))
        type_leaf(*type, TypeRefContext::ReturnType);
      return;
    }
    default:
      return;
  }
}

// Whether `self` is the child `parent` holds under `field`: the first child of that field, as
// `Point.named` names three children `name`. Only one field is ever given to any child these
// passes look at, so a child under another field is not it.
bool Walker::is_field(const Frame& self, TSNode parent, TSFieldId field) const {
  if (self.field != field) return false;
  const std::optional<TSNode> child = frame::field_child(parent, field);
  return child && ts_node_eq(*child, self.node);
}

// --- calls -----------------------------------------------------------------------------------

// A call is recorded where the query cursor completes its match, at the callee, so calls come
// in the callees' document order. `super.f()` matches no pattern: `super` is an anonymous token
// and only `this` is named in the query.
void Walker::add_call(const Frame& self, const Frame& parent, const Frame* grandparent) {
  if (parent.kind == Kind::CallExpression) {
    if (self.field == syntax_.function) push_call(self.node);
    return;
  }
  if (parent.kind != Kind::MemberExpression || self.field != syntax_.property || parent.field != syntax_.function ||
      grandparent == nullptr || grandparent->kind != Kind::CallExpression)
    return;
  const std::optional<TSNode> object = frame::field_child(parent.node, syntax_.object);
  if (!object) return;
  if (ts_node_is_named(*object)) {
    push_call(self.node, object);
  } else if (syntax_.kind(*object) == Kind::This) {
    if (push_call(self.node)) out_.calls.back().self_receiver = true;
  }
}

// --- inheritance -----------------------------------------------------------------------------

// Every type_identifier of a supertype clause, type arguments and `with` mixins included.
void Walker::type_identifiers_in(TSNode clause) {
  ts::Cursor cursor(clause);
  for (;;) {
    const TSNode node = cursor.node();
    if (syntax_.kind(node) == Kind::TypeIdentifier) {
      push_ref(out_.inheritance, text_.text(node), node, path_, RefRole::IsImplementation);
    } else if (cursor.to_first_child()) {
      continue;
    }
    while (!cursor.to_next_sibling()) {
      if (!cursor.to_parent()) return;
    }
  }
}

// The types between a mixin's `on` and its body are direct children of the declaration.
void Walker::mixin_inheritance(TSNode mixin) {
  bool after_on = false;
  bool in_body = false;
  for_each_child(mixin, [&](TSNode child, TSFieldId) {
    if (in_body) return;
    switch (syntax_.kind(child)) {
      case Kind::On:
        after_on = true;
        return;
      case Kind::Type:
        if (after_on) type_identifiers_in(child);
        return;
      case Kind::ClassBody:
        in_body = true;
        return;
      default:
        return;
    }
  });
  if (const std::optional<TSNode> clause = frame::field_child(mixin, syntax_.interfaces)) type_identifiers_in(*clause);
}

// --- imports ---------------------------------------------------------------------------------

void Walker::read_imports(TSNode import_or_export) {
  for_each_child(import_or_export, [&](TSNode import, TSFieldId) {
    if (syntax_.kind(import) != Kind::LibraryImport) return;  // exports give nothing
    for_each_child(import, [&](TSNode specification, TSFieldId) {
      if (syntax_.kind(specification) == Kind::ImportSpecification) read_import(specification);
    });
  });
}

// The shown names when there is a show combinator, else the prefix, each with the import path;
// a plain import or one that only hides names gives nothing.
void Walker::read_import(TSNode specification) {
  const std::optional<TSNode> uri = frame::field_child(specification, syntax_.uri);
  if (!uri) return;
  std::optional<TSNode> literal;
  {
    ts::Cursor cursor(*uri);
    for (;;) {
      if (syntax_.kind(cursor.node()) == Kind::StringLiteral) {
        literal = cursor.node();
        break;
      }
      if (cursor.to_first_child()) continue;
      bool more = true;
      while (more && !cursor.to_next_sibling()) more = cursor.to_parent();
      if (!more) break;
    }
  }
  if (!literal) return;
  std::string_view import_path = text_.text(*literal);
  // Only plain quotes come off: a raw string r'x' keeps its prefix and quotes.
  if (import_path.size() >= 2 && (import_path.front() == '"' || import_path.front() == '\'') &&
      import_path.back() == import_path.front()) {
    import_path = import_path.substr(1, import_path.size() - 2);
  }

  std::optional<TSNode> prefix;
  std::vector<TSNode> shown;
  bool show_seen = false;
  for_each_child(specification, [&](TSNode child, TSFieldId) {
    const Kind kind = syntax_.kind(child);
    if (kind == Kind::Identifier) {
      prefix = child;
      return;
    }
    if (kind != Kind::Combinator) return;
    std::optional<Kind> keyword;
    for_each_child(child, [&](TSNode part, TSFieldId) {
      const Kind part_kind = syntax_.kind(part);
      if (!keyword && (part_kind == Kind::Show || part_kind == Kind::Hide)) keyword = part_kind;
    });
    if (keyword != Kind::Show) return;
    show_seen = true;
    for_each_child(child, [&](TSNode name, TSFieldId) {
      if (syntax_.kind(name) == Kind::Identifier) shown.push_back(name);
    });
  });
  if (show_seen) {
    for (const TSNode name : shown)
      push_import_ref(out_.imports, text_.text(name), name, path_, module_id_text_, import_path);
  } else if (prefix) {
    push_import_ref(out_.imports, text_.text(*prefix), *prefix, path_, module_id_text_, import_path);
  }
}

// --- type references -------------------------------------------------------------------------

void Walker::first_type(TSNode node, TypeRefContext context) {
  if (const std::optional<TSNode> type = frame::first_child_of_kind(syntax_.kinds, node, Kind::Type))
    type_leaf(*type, context);
}

// A `type` passes to its named children; a type_identifier names itself unless it is a core
// type; anything else (type arguments, function and record types) gives the simple name of its
// whole text, which is empty for type arguments.
void Walker::type_leaf(TSNode type, TypeRefContext context) {
  std::vector<TSNode>& stack = type_stack_;
  drain_stack(stack, type, [&](const TSNode& node) {
    switch (syntax_.kind(node)) {
      case Kind::Type:
        push_named_children(stack, node);
        break;
      case Kind::TypeIdentifier: {
        const std::string_view name = text_.text(node);
        if (!is_skipped_type(name)) push_type_ref(out_.types, name, node, path_, context);
        break;
      }
      case Kind::VoidType:
        break;
      default:
        push_type_ref(out_.types, simple_type_name(text_.text(node), "."), node, path_, context);
        break;
    }
  });
}

// --- reads and writes ------------------------------------------------------------------------

void Walker::add_read(const Frame& self, const Frame& parent, const Frame* grandparent) {
  const std::string_view name = text_.text(self.node);
  if (!long_enough(name)) return;
  switch (parent.kind) {
    case Kind::Combinator:
    case Kind::ImportSpecification:
      return;
    case Kind::CallExpression:
      if (is_field(self, parent.node, syntax_.function)) return;
      break;
    case Kind::AssignableExpression:
      // The one identifier of an assignment's left side is written, not read.
      if (grandparent != nullptr && grandparent->kind == Kind::AssignmentExpression &&
          grandparent->lone_target == self.node.id)
        return;
      break;
    default:
      if (is_member_access(parent.kind)) {
        if (is_field(self, parent.node, syntax_.property)) return;
      } else if (is_named_declaration(parent.kind)) {
        if (is_field(self, parent.node, syntax_.name)) return;
      }
      break;
  }
  push_ref(out_.reads, name, self.node, path_, RefRole::Read);
}

// The left side of an assignment (compound ones included) writes its one identifier child:
// `count = 0`, `this.count = 0`, `items[0] = 1`, `a.b.city = x`; `obj.field = 1` has two and
// writes nothing.
void Walker::add_write(Frame& self) {
  const std::optional<TSNode> left = frame::field_child(self.node, syntax_.left);
  if (!left) return;
  std::optional<TSNode> lone;
  std::size_t identifiers = 0;
  for_each_child(*left, [&](TSNode child, TSFieldId) {
    if (syntax_.kind(child) != Kind::Identifier) return;
    ++identifiers;
    lone = child;
  });
  if (identifiers != 1) return;
  self.lone_target = lone->id;
  const std::string_view name = text_.text(*lone);
  if (long_enough(name)) push_ref(out_.writes, name, *lone, path_, RefRole::Write);
}

}  // namespace vornik::extract::dart

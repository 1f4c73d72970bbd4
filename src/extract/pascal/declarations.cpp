// Pascal declarations: namespaces from the unit or program heading (else the path), the types of
// a unit's interface section with their fields, methods and enumeration values, and the
// procedure bodies of an implementation section or a program.
#include <array>

#include "extract/frame/walk.hpp"
#include "extract/grammars.hpp"
#include "extract/pascal/passes.hpp"

namespace vornik::extract::pascal {

using symbol::Descriptor;
using graph::Symbol;
using graph::SymbolKind;
using graph::Visibility;

namespace {

// Walks the root's units and programs once and pushes symbols into the caller's vector. A running
// descriptor count is kept across all symbols; once it passes the per-file limit, nothing more is
// added and run reports false.
class DeclarationWalk {
 public:
  // The namespaces are turned into descriptors once here. They are the owner of every top-level
  // type and procedure.
  DeclarationWalk(const Syntax& syntax, const ExtractContext& ctx, const frame::SourceText& text,
                  std::span<const std::string> namespaces, std::vector<Symbol>& symbols)
      : syntax_(syntax), ctx_(ctx), text_(text), namespaces_(frame::namespace_descriptors(namespaces)),
        symbols_(symbols) {}

  /// False once the file's identifiers hold too many descriptors.
  bool run(TSNode root) {
    // Only the root's direct children are looked at. Within a unit, sections are handled in child
    // order, so symbols follow the order in which the implementation and interface sections
    // appear.
    for_each_child(root, [&](TSNode child, TSFieldId) {
      // Once over the limit, the remaining children are skipped; push refuses too, so no symbol
      // past the limit is added.
      if (!within_limit_) return;
      switch (syntax_.kind(child)) {
        case Kind::Unit:
          for_each_child(child, [&](TSNode section, TSFieldId) {
            const Kind kind = syntax_.kind(section);
            if (kind == Kind::Implementation) collect_impl_procs(section);
            if (kind == Kind::Interface) collect_interface_types(section);
          });
          return;
        case Kind::Program:
          // A program has no interface section, so only the procedure bodies directly under it are
          // taken.
          collect_impl_procs(child);
          return;
        default:
          return;
      }
    });
    return within_limit_;
  }

 private:
  void push(TSNode node, std::string name, SymbolKind kind, Visibility visibility,
            const std::vector<Descriptor>& owner, Descriptor own, std::string_view signature_text,
            std::string_view stops) {
    // Each symbol costs its owner chain plus its own descriptor. For example, a field of TFoo
    // under namespace Unit1 costs 3 (Unit1, TFoo, the field). The count is raised before the
    // check, so the symbol that crosses the limit is not pushed.
    if (!within_limit_) return;
    descriptors_made_ += owner.size() + 1;
    if (descriptors_made_ > frame::kMaxDescriptorsPerFile) {
      within_limit_ = false;
      return;
    }
    symbols_.push_back(make_symbol(ctx_, node, std::move(name), kind, visibility,
                                   frame::descriptors_under(owner, std::move(own)),
                                   one_line_signature(signature_text, stops)));
  }

  // The text of the node's `name` child; none when it has none or it is MISSING or empty.
  std::optional<std::string> name_of(TSNode node) const { return text_.name_under(node, syntax_.name); }

  void collect_interface_types(TSNode interface) {
    for_each_child(interface, [&](TSNode types, TSFieldId) {
      if (syntax_.kind(types) != Kind::DeclTypes) return;
      for_each_child(types, [&](TSNode type, TSFieldId) {
        if (syntax_.kind(type) == Kind::DeclType) declare_type(type);
      });
    });
  }

  // Interface types become Class, Struct, Interface or Enum symbols, and enumerations, classes and
  // interfaces then have their children collected under the type's full descriptor path.
  void declare_type(TSNode node) {
    std::optional<std::string> name = name_of(node);
    const std::optional<TSNode> type = frame::field_child(node, syntax_.type);
    if (!name || !type) return;
    TSNode inner = *type;
    // The type field may wrap the real declaration in a `type` node; its first named child is the
    // declClass, declIntf or declEnum node that decides the kind.
    if (syntax_.kind(inner) == Kind::Type && ts_node_named_child_count(inner) > 0)
      inner = ts_node_named_child(inner, 0);
    // Any other form of type stays a Class.
    SymbolKind kind = SymbolKind::Class;
    switch (syntax_.kind(inner)) {
      case Kind::DeclClass:
        // A declClass holding a `record` keyword is a record, so it becomes a Struct.
        if (frame::first_child_of_kind(syntax_.kinds, inner, Kind::KRecord)) kind = SymbolKind::Struct;
        break;
      case Kind::DeclIntf:
        kind = SymbolKind::Interface;
        break;
      case Kind::DeclEnum:
        kind = SymbolKind::Enum;
        break;
      default:
        break;
    }
    Descriptor own = Descriptor::type(*name);
    // own is passed by copy here because it is moved into type_path on the next line; swapping the
    // two lines would push a moved-from descriptor.
    push(node, std::move(*name), kind, Visibility::Public, namespaces_, own, text_.text(node), "{;");
    const std::vector<Descriptor> type_path = frame::descriptors_under(namespaces_, std::move(own));
    switch (syntax_.kind(inner)) {
      case Kind::DeclEnum:
        return collect_enum_values(inner, type_path);
      case Kind::DeclClass:
      case Kind::DeclIntf:
        // Members before any visibility section are Public.
        return collect_members_in(inner, type_path, Visibility::Public);
      default:
        return;
    }
  }

  void collect_enum_values(TSNode declaration, const std::vector<Descriptor>& owner) {
    for_each_child(declaration, [&](TSNode value, TSFieldId) {
      if (syntax_.kind(value) != Kind::DeclEnumValue) return;
      std::optional<std::string> name = name_of(value);
      if (!name) return;
      Descriptor own = Descriptor::term(*name);
      push(value, std::move(*name), SymbolKind::Const, Visibility::Public, owner, std::move(own), text_.text(value),
           "{;,");
    });
  }

  // A visibility section holds members only, so this goes one level deeper at most.
  void collect_members_in(TSNode node, const std::vector<Descriptor>& owner, Visibility visibility) {
    // Only direct children are scanned. Fields and procedures become symbols, and a visibility
    // section recurses once with its own visibility.
    for_each_child(node, [&](TSNode member, TSFieldId) {
      switch (syntax_.kind(member)) {
        case Kind::DeclField: {
          std::optional<std::string> name = name_of(member);
          if (!name) return;
          Descriptor own = Descriptor::term(*name);
          // Fields are Static symbols with a term descriptor, like enumeration values.
          push(member, std::move(*name), SymbolKind::Static, visibility, owner, std::move(own), text_.text(member),
               "{;");
          return;
        }
        case Kind::DeclProc: {
          std::optional<std::string> name = name_of(member);
          if (!name) return;
          if (name->find('.') != std::string::npos) return;  // a method-resolution clause
          // Methods get a method descriptor and keep the visibility of the section they are in.
          Descriptor own = Descriptor::method(*name);
          push(member, std::move(*name), SymbolKind::Method, visibility, owner, std::move(own), text_.text(member),
               "{;");
          return;
        }
        case Kind::DeclSection:
          collect_members_in(member, owner, section_visibility(member));
          return;
        default:
          return;
      }
    });
  }

  // The last visibility keyword in the section wins, and `published` counts as public. `strict`
  // only matters when no keyword is seen, so `strict private` gives Private, `strict protected`
  // gives Protected, and `strict` alone gives Private.
  Visibility section_visibility(TSNode section) const {
    std::string_view word;
    bool strict = false;
    for_each_child(section, [&](TSNode child, TSFieldId) {
      switch (syntax_.kind(child)) {
        case Kind::KPrivate:
          word = "private";
          break;
        case Kind::KProtected:
          word = "protected";
          break;
        case Kind::KPublic:
        case Kind::KPublished:
          word = "public";
          break;
        case Kind::KStrict:
          strict = true;
          break;
        default:
          break;
      }
    });
    if (word == "public") return Visibility::Public;
    if (word == "private") return Visibility::Private;
    if (word == "protected") return Visibility::Protected;
    // A section with neither a visibility word nor `strict` falls back to Public.
    return strict ? Visibility::Private : Visibility::Public;
  }

  // Procedure bodies with a plain name; `TFoo.Bar` method bodies make nothing.
  void collect_impl_procs(TSNode node) {
    for_each_child(node, [&](TSNode child, TSFieldId) {
      if (syntax_.kind(child) != Kind::DefProc) return;
      // Only bodies whose header field is a declProc count.
      const std::optional<TSNode> header = frame::field_child(child, syntax_.header);
      if (!header || syntax_.kind(*header) != Kind::DeclProc) return;
      const std::optional<TSNode> name = frame::field_child(*header, syntax_.name);
      // The name must be a plain identifier node; a dotted `TFoo.Bar` name is a different node, so
      // the body is skipped.
      if (!name || syntax_.kind(*name) != Kind::Identifier) return;
      const std::optional<std::string_view> name_text = text_.name(*name);
      if (!name_text) return;
      std::string text(*name_text);
      Descriptor own = Descriptor::method(text);
      // The signature comes from the header alone, stopped at ";", so the body's text never
      // reaches it.
      push(child, std::move(text), SymbolKind::Function, Visibility::Public, namespaces_, std::move(own),
           text_.text(*header), ";");
    });
  }

  const Syntax& syntax_;
  const ExtractContext& ctx_;
  const frame::SourceText& text_;
  const std::vector<Descriptor> namespaces_;
  std::vector<Symbol>& symbols_;
  // This is shared across all pushes of the file, whether from the interface or the
  // implementation.
  std::uint64_t descriptors_made_ = 0;
  bool within_limit_ = true;
};

}  // namespace

// Each node kind the passes compare against is looked up once here by its grammar name, and the
// field ids are looked up the same way.
Syntax::Syntax(const TSLanguage* language)
    : kinds(language, {{"unit", Kind::Unit},
                       {"program", Kind::Program},
                       {"interface", Kind::Interface},
                       {"implementation", Kind::Implementation},
                       {"moduleName", Kind::ModuleName},
                       {"declUses", Kind::DeclUses},
                       {"declTypes", Kind::DeclTypes},
                       {"declType", Kind::DeclType},
                       {"declClass", Kind::DeclClass},
                       {"declIntf", Kind::DeclIntf},
                       {"declEnum", Kind::DeclEnum},
                       {"declEnumValue", Kind::DeclEnumValue},
                       {"declField", Kind::DeclField},
                       {"declProc", Kind::DeclProc},
                       {"declSection", Kind::DeclSection},
                       {"defProc", Kind::DefProc},
                       {"declArg", Kind::DeclArg},
                       {"declVar", Kind::DeclVar},
                       {"declConst", Kind::DeclConst},
                       {"declLabel", Kind::DeclLabel},
                       {"kRecord", Kind::KRecord},
                       {"kPrivate", Kind::KPrivate},
                       {"kProtected", Kind::KProtected},
                       {"kPublic", Kind::KPublic},
                       {"kPublished", Kind::KPublished},
                       {"kStrict", Kind::KStrict},
                       {"identifier", Kind::Identifier},
                       {"type", Kind::Type},
                       {"typeref", Kind::Typeref},
                       {"varAssignDef", Kind::VarAssignDef},
                       {"varDef", Kind::VarDef},
                       {"exprCall", Kind::ExprCall},
                       {"exprDot", Kind::ExprDot},
                       {"assignment", Kind::Assignment},
                       {"block", Kind::Block}}),
      body(frame::field_id(language, "body")),
      entity(frame::field_id(language, "entity")),
      header(frame::field_id(language, "header")),
      lhs(frame::field_id(language, "lhs")),
      name(frame::field_id(language, "name")),
      rhs(frame::field_id(language, "rhs")),
      type(frame::field_id(language, "type")) {}

// The table is built on the first call, and later calls return the same instance.
const Syntax& syntax() {
  static const Syntax syntax(tree_sitter_pascal());
  return syntax;
}

// The first identifier under the moduleName of the first unit or program heading gives a single
// namespace. Without a heading, the path is used instead, with the Pascal suffixes and a "src/"
// folder cut off.
std::vector<std::string> namespaces(const Input& in) {
  std::optional<TSNode> heading;
  for_each_child(in.root, [&](TSNode file, TSFieldId) {
    const Kind kind = in.syntax.kind(file);
    // Once a heading has been found, later units or programs are ignored.
    if (heading || (kind != Kind::Unit && kind != Kind::Program)) return;
    for_each_child(file, [&](TSNode module_name, TSFieldId) {
      if (heading || in.syntax.kind(module_name) != Kind::ModuleName) return;
      heading = frame::first_child_of_kind(in.syntax.kinds, module_name, Kind::Identifier);
    });
  });
  if (heading) return {std::string(node_text(*heading, in.source()))};
  constexpr std::array<std::string_view, 4> kSuffixes = {".pas", ".dpr", ".dpk", ".lpr"};
  constexpr std::array<std::string_view, 1> kFolders = {"src/"};
  return frame::path_namespaces(in.path(), kSuffixes, kFolders);
}

Result<void> collect_declarations(const Input& in, std::span<const std::string> namespaces,
                                  std::vector<Symbol>& symbols) {
  // On false, the symbols pushed before the limit stay in the vector, and the error names the
  // file's path.
  if (!DeclarationWalk(in.syntax, in.ctx, in.text, namespaces, symbols).run(in.root))
    return std::unexpected(frame::too_many_descriptors(in.ctx.path));
  return {};
}

}  // namespace vornik::extract::pascal

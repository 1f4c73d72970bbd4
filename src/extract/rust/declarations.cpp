// Rust declarations: the module path of a file, one symbol per top-level item and per member of
// a struct, enum, trait or inherent impl, and the entry points of top-level functions.
#include <array>

#include "extract/frame/namespaces.hpp"
#include "extract/frame/walk.hpp"
#include "extract/rust/passes.hpp"

namespace vornik::extract::rust {

using symbol::Descriptor;

namespace {

using graph::EntryPoint;
using graph::Symbol;
using graph::SymbolKind;
using graph::Visibility;

// Route entry points come from these names: an attribute's last path segment must equal one of
// them exactly. For example `#[get("/users")]` and `#[actix_web::get(...)]` both give route "get".
constexpr std::array<std::string_view, 10> kRouteNames = {"get",   "put",   "post",   "head",    "patch",
                                                          "route", "trace", "delete", "options", "connect"};

// Item rows: how a root child becomes a symbol.
struct ItemRow {
  SymbolKind kind;
  std::string_view name_kind;  // the kind of the first direct child holding the name
  // Builds the item's own descriptor from its name; item_descriptors appends it after the file's
  // namespace descriptors.
  Descriptor (*descriptor)(std::string);
};

// Impl items and every kind not listed get no row, so add_item handles impls before asking and
// skips the rest.
std::optional<ItemRow> item_row(Kind kind) {
  switch (kind) {
    case Kind::FunctionItem: return ItemRow{SymbolKind::Function, "identifier", [](std::string n) { return Descriptor::method(std::move(n)); }};
    case Kind::StructItem: return ItemRow{SymbolKind::Struct, "type_identifier", &Descriptor::type};
    case Kind::EnumItem: return ItemRow{SymbolKind::Enum, "type_identifier", &Descriptor::type};
    case Kind::TraitItem: return ItemRow{SymbolKind::Trait, "type_identifier", &Descriptor::type};
    case Kind::TypeItem: return ItemRow{SymbolKind::TypeAlias, "type_identifier", &Descriptor::type};
    case Kind::ConstItem: return ItemRow{SymbolKind::Const, "identifier", &Descriptor::term};
    case Kind::StaticItem: return ItemRow{SymbolKind::Static, "identifier", &Descriptor::term};
    case Kind::ModItem: return ItemRow{SymbolKind::Module, "identifier", &Descriptor::namespace_};
    default: return std::nullopt;
  }
}

std::string signature_of(TSNode node, std::string_view source) {
  return one_line_signature(node_text(node, source), "{");
}

// The namespaces come first and the item's own descriptor last. For example, namespaces {"net",
// "http"} and a struct Client give three descriptors ending with the type descriptor for Client.
std::vector<Descriptor> item_descriptors(std::span<const std::string> namespaces, Descriptor own) {
  std::vector<Descriptor> descriptors = frame::namespace_descriptors(namespaces);
  descriptors.push_back(std::move(own));
  return descriptors;
}

// The route attributes above a function, in source order; the attribute's arguments are not read.
std::vector<EntryPoint> entry_points_for_rust(const Syntax& syntax, std::string_view name,
                                              std::span<const TSNode> attributes, std::string_view source) {
  std::vector<EntryPoint> entry_points;
  // The name alone decides: any top-level function called main gets the main entry point, ahead of
  // any route entry points.
  if (name == "main") entry_points.push_back(EntryPoint::main());
  for (TSNode item : attributes) {
    // Each attribute item must have a named first child of kind Attribute, whose own first named
    // child is the path; anything else is skipped.
    if (ts_node_named_child_count(item) == 0) continue;
    const TSNode attribute = ts_node_named_child(item, 0);
    if (syntax.kind(attribute) != Kind::Attribute || ts_node_named_child_count(attribute) == 0) continue;
    const TSNode path = ts_node_named_child(attribute, 0);
    std::string_view route;
    // A plain identifier gives its own text; a scoped path gives its name field, the last segment.
    // Any other form leaves route empty, which matches no route name.
    switch (syntax.kind(path)) {
      case Kind::Identifier:
        route = node_text(path, source);
        break;
      case Kind::ScopedIdentifier:
        if (std::optional<TSNode> last = field_child(path, syntax.name)) route = node_text(*last, source);
        break;
      default:
        break;
    }
    // The route names are distinct, so each attribute adds at most one route entry point.
    for (std::string_view known : kRouteNames) {
      if (route == known) entry_points.push_back(EntryPoint::http_route(std::string(route)));
    }
  }
  return entry_points;
}

}  // namespace

// Uses frame::path_namespaces with the ".rs" suffix and the "src/" folder. A trailing "mod" part
// is then dropped, so a mod.rs file takes its folder's namespace. A lone "lib" or "main" is
// cleared, so the crate's root file has no namespace.
std::vector<std::string> rust_namespaces(std::string_view path) {
  constexpr std::string_view kSuffixes[] = {".rs"};
  constexpr std::string_view kFolders[] = {"src/"};
  std::vector<std::string> parts = frame::path_namespaces(path, kSuffixes, kFolders);
  if (!parts.empty() && parts.back() == "mod") parts.pop_back();
  if (parts.size() == 1 && (parts[0] == "lib" || parts[0] == "main")) parts.clear();
  return parts;
}

// A missing modifier gives Private and exactly "pub" gives Public. Restricted forms such as
// "pub(crate)" or "pub(super)" give Internal, and any other text falls back to Private.
Visibility read_visibility(const Syntax& syntax, TSNode node, std::string_view source) {
  std::optional<TSNode> modifier = find_child(syntax, node, Kind::VisibilityModifier);
  if (!modifier) return Visibility::Private;
  const std::string_view text = node_text(*modifier, source);
  if (text == "pub") return Visibility::Public;
  if (text.size() >= 4 && text.starts_with("pub(")) return Visibility::Internal;
  return Visibility::Private;
}

// The impl's type field is reduced with simple_type_name using "::". An impl without a type field
// gives the owner name "impl".
std::string impl_type_name(const Syntax& syntax, TSNode impl, std::string_view source) {
  std::optional<TSNode> type = field_child(impl, syntax.type);
  if (!type) return "impl";
  return std::string(simple_type_name(node_text(*type, source), "::"));
}

namespace {

// The symbols of one file's items and their members, appended in source order.
class ItemMaker {
 public:
  // Holds references only; the input and the caller's symbol vector must outlive the maker.
  ItemMaker(const Input& in, std::span<const std::string> namespaces, std::vector<Symbol>& symbols)
      : syntax_(in.syntax), ctx_(in.ctx), namespaces_(namespaces), symbols_(symbols) {}

  void add_item(TSNode item, std::span<const TSNode> attributes) {
    const Kind kind = syntax_.kind(item);
    // An impl is a trait impl when it has a trait field. A bodiless impl has no members to scan.
    if (kind == Kind::ImplItem) {
      // Trait impls make nothing; an inherent impl has members but no symbol of its own.
      if (field_child(item, syntax_.trait) || !field_child(item, syntax_.body)) return;
      scan_members(item, kind, impl_type_name(syntax_, item, ctx_.source));
      return;
    }
    std::optional<ItemRow> row = item_row(kind);
    if (!row) return;
    // A `mod name;` without a body gives no symbol.
    if (kind == Kind::ModItem && !field_child(item, syntax_.body)) return;
    std::optional<std::string> name = child_text(item, row->name_kind, ctx_.source);
    if (!name || name->empty()) return;  // a MISSING name names nothing
    // Copied before name is moved into the symbol, because the entry points and the member
    // descriptors still need it.
    const std::string owner = *name;
    Descriptor own = row->descriptor(*name);
    // This reference stays valid only until the next push into symbols_. It is last used on the
    // entry-points line, before scan_members appends members.
    Symbol& symbol = symbols_.emplace_back(make_symbol(
        ctx_, item, std::move(*name), row->kind, read_visibility(syntax_, item, ctx_.source),
        item_descriptors(namespaces_, std::move(own)), signature_of(item, ctx_.source)));
    if (kind == Kind::FunctionItem) symbol.entry_points = entry_points_for_rust(syntax_, owner, attributes, ctx_.source);
    // Members are appended directly after their container, which keeps the symbols in source
    // order.
    if (kind == Kind::StructItem || kind == Kind::EnumItem || kind == Kind::TraitItem) scan_members(item, kind, owner);
  }

 private:
  // Members get descriptors through member_descriptors, with the owner's name between the
  // namespaces and their own descriptor.
  void add_member(TSNode member, std::optional<std::string> name, SymbolKind kind,
                  Descriptor (*descriptor)(std::string), Visibility visibility, std::string_view owner) {
    if (!name || name->empty()) return;  // a MISSING name names nothing
    Descriptor own = descriptor(*name);
    symbols_.push_back(make_symbol(ctx_, member, std::move(*name), kind, visibility,
                                   member_descriptors(namespaces_, owner, std::move(own)),
                                   signature_of(member, ctx_.source)));
  }

  // The members are the direct children of the container's "body" field.
  void scan_members(TSNode container, Kind container_kind, std::string_view owner) {
    std::optional<TSNode> body = field_child(container, syntax_.body);
    if (!body) return;
    const auto method = [](std::string n) { return Descriptor::method(std::move(n)); };
    const std::string_view source = ctx_.source;
    for_each_named_child_node(*body, [&](TSNode member) {
      const Kind kind = syntax_.kind(member);
      // The container kind decides which member kinds count. Struct fields and enum variants take
      // their "name" field. Trait consts and functions are Public without reading a modifier. Impl
      // consts and methods read their own visibility.
      switch (container_kind) {
        case Kind::StructItem:
          if (kind == Kind::FieldDeclaration)
            add_member(member, field_text(member, "name", source), SymbolKind::Field, &Descriptor::term,
                       read_visibility(syntax_, member, source), owner);
          break;
        case Kind::EnumItem:
          if (kind == Kind::EnumVariant)
            add_member(member, field_text(member, "name", source), SymbolKind::Variant, &Descriptor::term,
                       read_visibility(syntax_, member, source), owner);
          break;
        case Kind::TraitItem:
          if (kind == Kind::ConstItem) {
            add_member(member, child_text(member, "identifier", source), SymbolKind::Const, &Descriptor::term,
                       Visibility::Public, owner);
          } else if (kind == Kind::FunctionItem || kind == Kind::FunctionSignatureItem) {
            add_member(member, child_text(member, "identifier", source), SymbolKind::Method, method,
                       Visibility::Public, owner);
          }
          break;
        case Kind::ImplItem:
          if (kind == Kind::ConstItem) {
            add_member(member, child_text(member, "identifier", source), SymbolKind::Const, &Descriptor::term,
                       read_visibility(syntax_, member, source), owner);
          } else if (kind == Kind::FunctionItem) {
            add_member(member, child_text(member, "identifier", source), SymbolKind::Method, method,
                       read_visibility(syntax_, member, source), owner);
          }
          break;
        default:
          break;
      }
    });
  }

  const Syntax& syntax_;
  const ExtractContext& ctx_;
  std::span<const std::string> namespaces_;
  std::vector<Symbol>& symbols_;
};

}  // namespace

// Returns success in every shown path. Symbols are appended to whatever the vector already holds.
Result<void> collect_declarations(const Input& in, std::span<const std::string> namespaces,
                                  std::vector<Symbol>& symbols) {
  ItemMaker maker(in, namespaces, symbols);
  // Each root child arrives with the attribute nodes that precede it, which add_item uses for a
  // function's entry points.
  for_each_root_item(in, [&](TSNode item, std::span<const TSNode> attributes) { maker.add_item(item, attributes); });
  return {};
}

}  // namespace vornik::extract::rust

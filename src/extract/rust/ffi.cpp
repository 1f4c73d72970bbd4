// Rust FFI exports: top-level functions marked by an export attribute, one export per marking
// rule, named by the attribute's name argument or else by the function.
#include <algorithm>
#include <array>

#include "extract/rust/passes.hpp"
#include "core/unicode_tables.hpp"

namespace vornik::extract::rust {
namespace {

using graph::FfiAbi;

struct FfiExportRule {
  std::array<std::string_view, 2> markers;          // empty entries are unused
  std::array<std::string_view, 2> name_attributes;  // likewise
  FfiAbi abi;
};

// The order of the exports a function gets.
constexpr std::array<FfiExportRule, 4> kFfiExportRules = {{
    {{"no_mangle", "export_name"}, {"export_name", ""}, FfiAbi::C},
    {{"pyfunction", ""}, {"pyfunction", "pyo3"}, FfiAbi::Python},
    {{"wasm_bindgen", ""}, {"wasm_bindgen", ""}, FfiAbi::Wasm},
    {{"napi", ""}, {"napi", ""}, FfiAbi::NodeApi},
}};

// The start of the last UTF-8 character of a non-empty text.
std::size_t last_char_start(std::string_view text) {
  std::size_t at = text.size() - 1;
  while (at > 0 && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) --at;
  return at;
}

// Trims Unicode white space at both ends.
std::string_view trim(std::string_view text) {
  while (!text.empty()) {
    std::size_t length = 0;
    std::optional<char32_t> c = unicode::decode_utf8(text, length);
    if (!c || !unicode::is_white_space(*c)) break;
    text.remove_prefix(length);
  }
  while (!text.empty()) {
    const std::size_t at = last_char_start(text);
    std::size_t length = 0;
    std::optional<char32_t> c = unicode::decode_utf8(text.substr(at), length);
    if (!c || length != text.size() - at || !unicode::is_white_space(*c)) break;
    text.remove_suffix(text.size() - at);
  }
  return text;
}

// The text between "#[" and the final "]", trimmed; none for any other form.
std::optional<std::string_view> inner_text(std::string_view attribute) {
  attribute = trim(attribute);
  if (attribute.size() < 3 || !attribute.starts_with("#[") || !attribute.ends_with("]")) return std::nullopt;
  return trim(attribute.substr(2, attribute.size() - 3));
}

// The text before the first '=', trimmed, when there is a '='.
std::optional<std::string_view> assignment_key(std::string_view text) {
  const std::size_t eq = text.find('=');
  if (eq == std::string_view::npos) return std::nullopt;
  return trim(text.substr(0, eq));
}

// t begins with `name` directly followed by '('.
bool is_call_of(std::string_view t, std::string_view name) {
  return t.size() > name.size() && t.starts_with(name) && t[name.size()] == '(';
}

// The text between the first '(' and the final ')', when the first '(' is not the last byte
// and the text ends with ')'.
std::optional<std::string_view> parenthesised(std::string_view t) {
  const std::size_t open = t.find('(');
  if (open == std::string_view::npos || open + 1 == t.size() || !t.ends_with(")")) return std::nullopt;
  return t.substr(open + 1, t.size() - open - 2);
}

// Calls `fn(piece)` for each piece of `text` split on ','; stops when fn returns true.
template <class Fn>
bool any_piece(std::string_view text, Fn&& fn) {
  for (;;) {
    const std::size_t comma = text.find(',');
    if (fn(text.substr(0, comma))) return true;
    if (comma == std::string_view::npos) return false;
    text.remove_prefix(comma + 1);
  }
}

bool marker_matches(std::string_view t, std::string_view marker) {
  if (t == marker) return true;
  if (std::optional<std::string_view> key = assignment_key(t); key && *key == marker) return true;
  if (t.size() >= 8 && t.starts_with("unsafe(") && t.ends_with(")") && trim(t.substr(7, t.size() - 8)) == marker)
    return true;
  return is_call_of(t, marker);
}

bool name_attribute_matches(std::string_view t, std::string_view name) {
  if (std::optional<std::string_view> key = assignment_key(t); key && *key == name) return true;
  if (is_call_of(t, name)) return true;
  std::optional<std::string_view> inside = parenthesised(t);
  if (!inside) return false;
  return any_piece(*inside, [&](std::string_view piece) {
    std::optional<std::string_view> key = assignment_key(piece);
    return key && *key == name;
  });
}

// The quoted value of the first assignment in the attribute, without its quotes.
std::optional<std::string_view> extract_name(std::string_view t) {
  std::optional<std::string_view> value;
  if (t.find('(') != std::string_view::npos) {
    std::optional<std::string_view> inside = parenthesised(t);
    if (!inside) return std::nullopt;
    any_piece(*inside, [&](std::string_view piece) {
      const std::size_t eq = piece.find('=');
      if (eq == std::string_view::npos) return false;
      value = trim(piece.substr(eq + 1));
      return true;
    });
  } else if (const std::size_t eq = t.find('='); eq != std::string_view::npos) {
    value = trim(t.substr(eq + 1));
  }
  if (!value || value->size() < 2 || !value->starts_with('"') || !value->ends_with('"')) return std::nullopt;
  return value->substr(1, value->size() - 2);
}

template <std::size_t N>
bool any_of(const std::array<std::string_view, N>& names, auto&& matches) {
  for (std::string_view name : names) {
    if (!name.empty() && matches(name)) return true;
  }
  return false;
}

// The exports of one function, one per rule its attributes mark it for.
void collect_exports(const graph::Symbol& function, std::span<const TSNode> attributes, std::string_view source,
                     std::vector<graph::FfiExport>& exports) {
  std::vector<std::optional<std::string_view>> inner;  // per attribute, in source order
  inner.reserve(attributes.size());
  for (TSNode attribute : attributes) inner.push_back(inner_text(node_text(attribute, source)));

  for (const FfiExportRule& rule : kFfiExportRules) {
    const bool marked = std::ranges::any_of(inner, [&](const std::optional<std::string_view>& t) {
      return t && any_of(rule.markers, [&](std::string_view marker) { return marker_matches(*t, marker); });
    });
    if (!marked) continue;
    std::string_view export_name = function.name;
    for (const std::optional<std::string_view>& t : inner) {
      if (!t || !any_of(rule.name_attributes, [&](std::string_view name) { return name_attribute_matches(*t, name); }))
        continue;
      if (std::optional<std::string_view> name = extract_name(*t)) {
        export_name = *name;
        break;
      }
    }
    const FfiAbi abi = export_name.size() >= 5 && export_name.starts_with("Java_") ? FfiAbi::Jni : rule.abi;
    exports.push_back(graph::FfiExport{function.id, abi, std::string(export_name)});
  }
}

}  // namespace

std::vector<graph::FfiExport> ffi_exports(const Input& in, std::span<const graph::Symbol> symbols) {
  std::vector<graph::FfiExport> exports;
  // Symbols come in the order of the root children they stand for, so one index walks along:
  // a function's symbol is the one starting at its byte (a nameless function has none).
  std::size_t next = 0;
  for_each_root_item(in, [&](TSNode item, std::span<const TSNode> attributes) {
    if (attributes.empty() || in.syntax.kind(item) != Kind::FunctionItem) return;
    const std::uint64_t start = ts_node_start_byte(item);
    while (next < symbols.size() && symbols[next].span.start < start) ++next;
    if (next < symbols.size() && symbols[next].span.start == start && symbols[next].kind == graph::SymbolKind::Function)
      collect_exports(symbols[next], attributes, in.source(), exports);
  });
  return exports;
}

}  // namespace vornik::extract::rust

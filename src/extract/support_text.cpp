// Node text, symbols and one-line signatures.
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "extract/frame/walk.hpp"
#include "extract/support.hpp"
#include "extract/ts.hpp"
#include "core/per_thread.hpp"
#include "core/unicode_tables.hpp"

namespace vornik::extract {

using symbol::Descriptor;
using graph::Symbol;
using graph::SymbolKind;
using graph::Visibility;

bool is_valid_utf8(std::string_view text) noexcept {
  constexpr std::uint64_t kHighBits = 0x8080808080808080ull;
  std::size_t i = 0;
  while (i < text.size()) {
    // Source is mostly ASCII: eight bytes with no high bit set pass at once.
    if (std::uint64_t word = 0; i + sizeof word <= text.size()) {
      std::memcpy(&word, text.data() + i, sizeof word);
      if ((word & kHighBits) == 0) {
        i += sizeof word;
        continue;
      }
    }
    if (static_cast<unsigned char>(text[i]) < 0x80) {
      ++i;
      continue;
    }
    std::size_t length = 1;
    if (!unicode::decode_utf8(text.substr(i), length)) return false;
    i += length;
  }
  return true;
}

namespace {

bool is_opening(char32_t c) { return c == '(' || c == '[' || c == '{'; }
bool is_closing(char32_t c) { return c == ')' || c == ']' || c == '}'; }

// The white space characters below 0x80: tab to carriage return, and space.
bool is_ascii_white_space(unsigned char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// Whether `piece` is ASCII words already joined by single spaces, as most signatures are.
bool is_joined_ascii(std::string_view piece) {
  bool after_white = true;  // at the start, white space would be leading
  for (const char c : piece) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x80) return false;
    const bool white = is_ascii_white_space(byte);
    if (white && (byte != ' ' || after_white)) return false;
    after_white = white;
  }
  return !after_white || piece.empty();
}

// Words of `piece` (runs of non-white-space characters) joined by single spaces.
std::string join_words(std::string_view piece) {
  // Trailing white space joins nothing; an ASCII byte is never part of a longer character.
  while (!piece.empty() && is_ascii_white_space(static_cast<unsigned char>(piece.back()))) piece.remove_suffix(1);
  if (is_joined_ascii(piece)) return std::string(piece);
  std::string out;
  out.reserve(piece.size());
  bool pending_space = false;
  std::size_t i = 0;
  while (i < piece.size()) {
    const auto byte = static_cast<unsigned char>(piece[i]);
    std::size_t length = 1;
    bool white = false;
    if (byte < 0x80) {
      // Plain ASCII needs no decoding: a word's run of such bytes is copied at once.
      white = is_ascii_white_space(byte);
      if (!white) {
        while (i + length < piece.size()) {
          const auto next = static_cast<unsigned char>(piece[i + length]);
          if (next >= 0x80 || is_ascii_white_space(next)) break;
          ++length;
        }
      }
    } else {
      std::optional<char32_t> c = unicode::decode_utf8(piece.substr(i), length);
      white = c && unicode::is_white_space(*c);
    }
    if (white) {
      pending_space = !out.empty();
    } else {
      if (pending_space) out += ' ';
      pending_space = false;
      out.append(piece.substr(i, length));
    }
    i += length;
  }
  return out;
}

}  // namespace

std::string_view trim_white_space(std::string_view text) {
  // An ASCII byte is a character of its own, never part of a longer one: ASCII is decided without
  // decoding, from either end.
  std::size_t start = 0;
  while (start < text.size()) {
    const auto byte = static_cast<unsigned char>(text[start]);
    if (byte < 0x80) {
      if (!is_ascii_white_space(byte)) break;
      ++start;
      continue;
    }
    std::size_t length = 1;
    std::optional<char32_t> c = unicode::decode_utf8(text.substr(start), length);
    if (!c || !unicode::is_white_space(*c)) break;
    start += length;
  }
  std::size_t end = text.size();
  while (end > start && static_cast<unsigned char>(text[end - 1]) < 0x80 &&
         is_ascii_white_space(static_cast<unsigned char>(text[end - 1]))) {
    --end;
  }
  if (end == start || static_cast<unsigned char>(text[end - 1]) < 0x80) return text.substr(start, end - start);
  // A longer character (or a malformed byte) is last: characters are only found from the front.
  const std::string_view head = text.substr(0, end);
  end = start;
  std::size_t i = start;
  while (i < head.size()) {
    std::size_t length = 1;
    std::optional<char32_t> c = unicode::decode_utf8(head.substr(i), length);
    i += length;
    if (!c || !unicode::is_white_space(*c)) end = i;
  }
  return text.substr(start, end - start);
}

namespace {

// The innermost ValidSourceScope's text, of each thread.
memory::PerThread<std::string_view>& known_valid_sources() noexcept {
  static memory::PerThread<std::string_view> sources;
  return sources;
}

bool in_known_valid_source(std::string_view text) noexcept {
  const std::string_view* known = known_valid_sources().if_made();
  if (known == nullptr) return false;
  const std::string_view known_valid_source = *known;
  const auto begin = reinterpret_cast<std::uintptr_t>(known_valid_source.data());
  const auto at = reinterpret_cast<std::uintptr_t>(text.data());
  return begin != 0 && at >= begin && at - begin <= known_valid_source.size() &&
         text.size() <= known_valid_source.size() - (at - begin);
}

}  // namespace

ValidSourceScope::ValidSourceScope(std::string_view valid_source) noexcept : outer_(known_valid_sources().in_call()) {
  known_valid_sources().in_call() = valid_source;
}

ValidSourceScope::~ValidSourceScope() { known_valid_sources().in_call() = outer_; }

std::optional<std::string_view> node_text_if_valid(TSNode node, std::string_view source) {
  const std::size_t start = std::min<std::size_t>(ts_node_start_byte(node), source.size());
  const std::size_t end = std::clamp<std::size_t>(ts_node_end_byte(node), start, source.size());
  std::string_view text = source.substr(start, end - start);
  if (!in_known_valid_source(text) && !is_valid_utf8(text)) return std::nullopt;
  return text;
}

std::string_view node_text(TSNode node, std::string_view source) {
  return node_text_if_valid(node, source).value_or(kInvalidUtf8);
}

std::optional<std::string_view> name_text(TSNode node, std::string_view source) {
  if (ts_node_is_null(node) || ts_node_is_missing(node)) return std::nullopt;
  const std::string_view text = node_text(node, source);
  if (text.empty()) return std::nullopt;
  return text;
}

std::optional<std::string> field_text(TSNode node, std::string_view field, std::string_view source) {
  TSNode child = ts_node_child_by_field_name(node, field.data(), static_cast<std::uint32_t>(field.size()));
  if (ts_node_is_null(child)) return std::nullopt;
  return std::string(node_text(child, source));
}

std::optional<TSNode> child_of_kind(TSNode node, std::string_view kind) {
  return first_child_where(node, [&](TSNode child) { return std::string_view(ts_node_type(child)) == kind; });
}

std::optional<std::string> child_text(TSNode node, std::string_view kind, std::string_view source) {
  std::optional<TSNode> child = child_of_kind(node, kind);
  if (!child) return std::nullopt;
  return std::string(node_text(*child, source));
}

bool is_field_of(TSNode node, TSNode parent, std::string_view field) {
  if (ts_node_is_null(parent)) return false;
  TSNode child = ts_node_child_by_field_name(parent, field.data(), static_cast<std::uint32_t>(field.size()));
  return !ts_node_is_null(child) && ts_node_eq(child, node);
}

Symbol make_symbol(const ExtractContext& ctx, TSNode node, std::string name, SymbolKind kind, Visibility visibility,
                   std::vector<Descriptor> descriptors, std::string signature) {
  Symbol symbol;
  symbol.id = symbol::SymbolId::global(ctx.lang.as_str(), std::move(descriptors));
  symbol.name = std::move(name);
  symbol.kind = kind;
  symbol.visibility = visibility;
  symbol.file = shared_path(ctx.path);
  symbol.line = ts_node_start_point(node).row + 1;
  symbol.span = {ts_node_start_byte(node), ts_node_end_byte(node)};
  symbol.signature = std::move(signature);
  return symbol;
}

std::string module_name(std::span<const std::string> namespaces, std::string_view path) {
  if (!namespaces.empty()) return namespaces.back();
  const std::size_t slash = path.rfind('/');
  std::string_view file_name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  // A leading dot stays (".tflint.hcl" is ".tflint", ".rs" is ".rs"): an empty name would leave
  // the module's identifier without descriptors, a display string that does not read back.
  return std::string(file_name.substr(0, file_name.find('.', 1)));
}

Symbol module_symbol(Language lang, std::span<const std::string> namespaces, std::string_view path,
                     std::uint64_t source_len) {
  std::string name = module_name(namespaces, path);
  std::vector<Descriptor> descriptors;
  if (!namespaces.empty()) {
    descriptors.reserve(namespaces.size());
    for (const std::string& part : namespaces) descriptors.push_back(Descriptor::namespace_(part));
  } else if (!name.empty()) {
    descriptors.push_back(Descriptor::namespace_(name));
  }
  Symbol symbol;
  symbol.id = symbol::SymbolId::global(lang.as_str(), std::move(descriptors));
  symbol.name = std::move(name);
  symbol.kind = SymbolKind::Module;
  symbol.visibility = Visibility::Public;
  symbol.file = shared_path(path);
  symbol.line = 1;
  symbol.span = {0, source_len};
  return symbol;
}

std::vector<Descriptor> member_descriptors(std::span<const std::string> namespaces, std::string_view owner,
                                           Descriptor member) {
  std::vector<Descriptor> descriptors;
  descriptors.reserve(namespaces.size() + 2);
  for (const std::string& part : namespaces) descriptors.push_back(Descriptor::namespace_(part));
  descriptors.push_back(Descriptor::type(std::string(owner)));
  descriptors.push_back(std::move(member));
  return descriptors;
}

std::string one_line_signature(std::string_view text, std::string_view stops) {
  // Stops and brackets are all ASCII, and every byte of a longer character (valid or not) is
  // 0x80 or above: such bytes are stepped over one at a time, with no decoding.
  std::uint64_t stop_bits[2] = {0, 0};  // one bit per ASCII stop character
  for (const char stop : stops) {
    const auto byte = static_cast<unsigned char>(stop);
    if (byte < 0x80) stop_bits[byte >> 6] |= std::uint64_t{1} << (byte & 63);
  }
  std::int32_t depth = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte >= 0x80) continue;
    if (depth == 0 && ((stop_bits[byte >> 6] >> (byte & 63)) & 1) != 0) return join_words(text.substr(0, i));
    const char c = static_cast<char>(byte);
    // Wrapping arithmetic: a text can hold more brackets than a 32-bit counter.
    if (is_opening(c)) depth = static_cast<std::int32_t>(static_cast<std::uint32_t>(depth) + 1u);
    if (is_closing(c)) depth = static_cast<std::int32_t>(static_cast<std::uint32_t>(depth) - 1u);
  }
  return join_words(text.substr(0, text.find('\n')));
}

std::string_view simple_type_name(std::string_view text, std::string_view separator) {
  text = text.substr(0, text.find('<'));
  // An empty separator is found at the very end, leaving nothing.
  const std::size_t at = text.rfind(separator);
  if (at != std::string_view::npos) text = text.substr(at + separator.size());
  return trim_white_space(text);
}

bool is_static(TSNode node, std::string_view source) {
  bool found = false;
  for_each_child(node, [&](TSNode child, TSFieldId) {
    if (!found && std::string_view(ts_node_type(child)) == "storage_class_specifier" &&
        node_text(child, source) == "static") {
      found = true;
    }
  });
  return found;
}

}  // namespace vornik::extract

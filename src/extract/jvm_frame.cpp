// Namespaces from paths, the query-text check and the assembly of a front end's facts.
#include "extract/jvm_frame.hpp"

#include "extract/ts_query.hpp"
#include "unicode_tables.hpp"

namespace vornik::extract::frame {

// Splits on the separator and drops empty parts, so "a//b/" gives ["a", "b"] and an empty text
// gives no parts. The loop runs while start <= size, so a final part that reaches the end is still
// taken; at start == size the slice is empty and is skipped.
std::vector<std::string> split_name(std::string_view text, char separator) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find(separator, start);
    if (end == std::string_view::npos) end = text.size();
    if (end > start) parts.emplace_back(text.substr(start, end - start));
    start = end + 1;
  }
  return parts;
}

// Strips at most one suffix and one leading folder, each the first in its list that matches, then
// splits the rest on '/'. With suffix ".java" and folder "src/", "src/com/x/A.java" becomes
// "com/x/A" and then ["com", "x", "A"], so the file's own stem stays as the last part.
std::vector<std::string> path_namespaces(std::string_view path, std::span<const std::string_view> suffixes,
                                         std::span<const std::string_view> folders) {
  for (std::string_view suffix : suffixes) {
    if (path.ends_with(suffix)) {
      path.remove_suffix(suffix.size());
      break;
    }
  }
  for (std::string_view folder : folders) {
    if (path.starts_with(folder)) {
      path.remove_prefix(folder.size());
      break;
    }
  }
  return split_name(path, '/');
}

std::vector<Descriptor> namespace_descriptors(std::span<const std::string> namespaces) {
  std::vector<Descriptor> descriptors;
  // Reserves two slots past the namespaces, so a caller can append up to two more descriptors
  // without a reallocation.
  descriptors.reserve(namespaces.size() + 2);
  for (const std::string& name : namespaces) descriptors.push_back(Descriptor::namespace_(name));
  return descriptors;
}

// These three errors each name the path and the per-file limit that the facts would have passed.
VornikError too_many_descriptors(std::string_view path) {
  return VornikError::malformed_facts(std::string(path), "symbol identifiers would hold more than " +
                                                             std::to_string(kMaxDescriptorsPerFile) + " descriptors");
}

VornikError too_much_qualifier_text(std::string_view path) {
  return VornikError::malformed_facts(std::string(path), "qualifiers would hold more than " +
                                                             std::to_string(kMaxQualifierBytesPerFile) + " bytes");
}

VornikError too_much_symbol_text(std::string_view path) {
  return VornikError::malformed_facts(std::string(path), "symbols would hold more than " +
                                                             std::to_string(kMaxSymbolBytesPerFile) + " bytes of text");
}

SourceText::SourceText(std::string_view source) : source_(source) {
  // On valid UTF-8 both tables stay empty, and text() then returns every slice unchecked.
  if (is_valid_utf8(source)) return;
  // A slice decodes on its own exactly when it starts and ends between characters and holds no
  // byte where decoding the whole source fails: decoding resynchronises one byte at a time.
  bad_before_.assign(source.size() + 1, 0);
  inside_char_.assign(source.size() + 1, false);
  // bad_before_[i] counts the undecodable bytes before offset i. For "a", 0xFF, "b" it becomes [0,
  // 0, 1, 1], so the slice [0, 1) passes and [0, 3) fails.
  std::uint32_t bad = 0;
  std::size_t i = 0;
  while (i < source.size()) {
    bad_before_[i] = bad;
    std::size_t length = 1;
    // ASCII bytes skip decoding and keep a length of 1. A byte that fails to decode is counted and
    // stepped over alone, which mirrors the resynchronisation.
    if (static_cast<unsigned char>(source[i]) >= 0x80 && !unicode::decode_utf8(source.substr(i), length)) {
      ++bad;
      ++i;
      continue;
    }
    // The continuation bytes take the character's count and are marked inside_char_, so a slice
    // that starts or ends on one of them is rejected.
    for (std::size_t k = 1; k < length; ++k) {
      bad_before_[i + k] = bad;
      inside_char_[i + k] = true;
    }
    i += length;
  }
  // This entry is the sentinel for an end offset equal to the source size; it is why both tables
  // hold size + 1 entries.
  bad_before_[source.size()] = bad;
}

std::string_view SourceText::text(TSNode node) const {
  const std::uint32_t start = ts_node_start_byte(node);
  const std::uint32_t end = ts_node_end_byte(node);
  const std::string_view slice = source_.substr(start, end - start);
  if (bad_before_.empty()) return slice;
  // The slice is rejected when it starts or ends inside a character, or when the bad-byte count
  // differs between its ends, which means it holds a bad byte.
  if (inside_char_[start] || inside_char_[end] || bad_before_[end] != bad_before_[start]) return kInvalidUtf8;
  return slice;
}

std::optional<std::string_view> SourceText::name(TSNode node) const {
  // A MISSING node, or one whose text is empty, yields no name.
  if (ts_node_is_missing(node)) return std::nullopt;
  const std::string_view name = text(node);
  if (name.empty()) return std::nullopt;
  return name;
}

TSFieldId field_id(const TSLanguage* language, std::string_view name) {
  return ts_language_field_id_for_name(language, name.data(), static_cast<std::uint32_t>(name.size()));
}

// Compiles each query in turn and returns the first failure. Every query needs an @callee capture;
// only SelfMarkerWithText and ReceiverMarker also require @receiver.
Result<void> check_queries(const TSLanguage* grammar, Language lang, std::initializer_list<QueryCheck> queries) {
  const std::string tag(lang.as_str());
  for (const QueryCheck& check : queries) {
    Result<ts::Query> query = compile_query(grammar, check.text, lang);
    if (!query) return std::unexpected(std::move(query.error()));
    if (!capture_id(query->get(), "callee")) return std::unexpected(VornikError::invalid_query(tag, "missing @callee capture"));
    const bool has_receiver = capture_id(query->get(), "receiver").has_value();
    switch (check.use) {
      case QueryUse::Calls:
      case QueryUse::SelfMarker:
        break;
      case QueryUse::SelfMarkerWithText:
        if (!has_receiver) {
          return std::unexpected(
              VornikError::invalid_query(tag, "expected_receiver_text set but query has no @receiver capture"));
        }
        break;
      case QueryUse::ReceiverMarker:
        if (!has_receiver) return std::unexpected(VornikError::invalid_query(tag, "missing @receiver capture"));
        break;
    }
  }
  return {};
}

graph::FileFacts finish_facts(Language lang, std::string_view path, std::vector<Symbol> symbols,
                              std::vector<Reference> references, std::vector<Scope> scopes,
                              std::span<PendingBinding> locals, std::vector<Binding> definitions) {
  // Scopes are attached to the references before anything else reads them.
  attach_reference_scopes(references, scopes);
  std::vector<Binding> bindings;
  // With no locals, the ScopeIndex is never built; the definitions and imports are still appended
  // below.
  if (!locals.empty()) {
    const ScopeIndex index(scopes);
    bindings.reserve(locals.size() + definitions.size());
    for (PendingBinding& local : locals) {
      if (local.name.empty()) continue;  // a MISSING name node binds nothing
      // Each local takes the innermost scope around its introduction point, and 0 when none
      // encloses it.
      const std::optional<std::uint64_t> scope = index.innermost(local.intro);
      // A local flagged unless_in_module_scope is dropped when it lands in scope 0 or in no scope
      // at all.
      if (local.unless_in_module_scope && scope.value_or(0) == 0) continue;
      bindings.push_back(Binding{scope.value_or(0), std::move(local.name), local.intro, local.kind,
                                 graph::BindingTarget::local(), std::move(local.type_name)});
    }
  }
  // The bindings end up ordered as locals first, then definitions, then import bindings.
  append(bindings, std::move(definitions));
  append(bindings, import_bindings(references, scopes));

  graph::FileFacts facts;
  facts.file = std::string(path);
  facts.lang = std::string(lang.as_str());
  facts.symbols = std::move(symbols);
  facts.references = std::move(references);
  facts.scopes = std::move(scopes);
  facts.bindings = std::move(bindings);
  return facts;
}

}  // namespace vornik::extract::frame

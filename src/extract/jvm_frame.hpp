// What the Java, Kotlin, Scala and C# front ends share besides the support helpers: namespaces
// from a path, node kinds by grammar symbol, one pre-order walk with mutable ancestor frames,
// the check of the call and marker query texts, and the last steps of every front end (reference
// scopes, the three groups of bindings, the facts record).
//
// A front end parses with ts::parse_file, makes its symbols, then feeds every reference, scope
// and binding pass from one walk_frames over the tree, each pass keeping its own list so the
// result reads as if the passes had run one after another.
#pragma once

#include <tree_sitter/api.h>

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <iterator>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "error.hpp"
#include "extract/scope_index.hpp"
#include "extract/support.hpp"
#include "graph/types.hpp"
#include "lang.hpp"

namespace vornik::extract::frame {

// --- namespaces ------------------------------------------------------------------------------

/// The namespaces a path gives: the first of `suffixes` the path ends with is cut (at most one),
/// then the first of `folders` it starts with (at most one, only at the very start); the rest is
/// split at '/' and empty parts are dropped. Comparisons are byte for byte.
std::vector<std::string> path_namespaces(std::string_view path, std::span<const std::string_view> suffixes,
                                         std::span<const std::string_view> folders);

/// `text` split at every `separator`, empty parts dropped.
std::vector<std::string> split_name(std::string_view text, char separator);

/// One Namespace descriptor per namespace, in order.
std::vector<Descriptor> namespace_descriptors(std::span<const std::string> namespaces);

/// Every identifier holds its whole descriptor path, so symbols nested n deep cost n² descriptors
/// in all. A front end counts what its symbols hold and, past this many in one file, ends with
/// too_many_descriptors instead of exhausting memory; no real source comes near it.
inline constexpr std::uint64_t kMaxDescriptorsPerFile = std::uint64_t{1} << 24;

/// The MalformedFacts error of a file whose identifiers would exceed kMaxDescriptorsPerFile.
VornikError too_many_descriptors(std::string_view path);

/// Qualifiers hold their receiver's whole text, so a chain of n member calls costs n² bytes in
/// all. Front ends that qualify by the full receiver count those bytes and, past this many in one
/// file, end with too_much_qualifier_text; no real source comes near it.
inline constexpr std::uint64_t kMaxQualifierBytesPerFile = std::uint64_t{1} << 27;

/// The MalformedFacts error of a file whose qualifiers would exceed kMaxQualifierBytesPerFile.
VornikError too_much_qualifier_text(std::string_view path);

/// Symbols repeat text: each member's identifier holds its owner's name, and the targets of one
/// statement share its signature. Front ends where such copies can overlap count the bytes their
/// symbols hold and, past this many in one file, end with too_much_symbol_text; no real source
/// comes near it.
inline constexpr std::uint64_t kMaxSymbolBytesPerFile = std::uint64_t{1} << 28;

/// The MalformedFacts error of a file whose symbols would exceed kMaxSymbolBytesPerFile.
VornikError too_much_symbol_text(std::string_view path);

/// Counts what a file's symbols hold (descriptors, and the bytes of their names, signatures and
/// descriptor names) against the per-file limits above.
class SymbolBudget {
 public:
  /// Adds one symbol; false once the file is past either limit.
  bool charge(std::uint64_t descriptors, std::uint64_t bytes) {
    descriptors_ += descriptors;
    bytes_ += bytes;
    return within();
  }
  bool within() const { return descriptors_ <= kMaxDescriptorsPerFile && bytes_ <= kMaxSymbolBytesPerFile; }
  /// The error of the limit the file went past; only when !within().
  VornikError error(std::string_view path) const {
    return descriptors_ > kMaxDescriptorsPerFile ? too_many_descriptors(path) : too_much_symbol_text(path);
  }

 private:
  std::uint64_t descriptors_ = 0;
  std::uint64_t bytes_ = 0;
};

// --- node text -------------------------------------------------------------------------------

/// node_text for nodes of any size: whether a slice is valid UTF-8 is answered from one pass over
/// the source, so a type nested deep inside others is not re-read for each of its owners.
class SourceText {
 public:
  explicit SourceText(std::string_view source);
  /// The same text as node_text(node, source).
  std::string_view text(TSNode node) const;
  /// The text of a node that names something, as name_text: none when the node is MISSING or
  /// empty.
  std::optional<std::string_view> name(TSNode node) const;

 private:
  std::string_view source_;
  // Both empty when the whole source is valid. bad_before_[i]: bytes before i where decoding
  // fails; inside_char_[i]: byte i continues a valid multi-byte character.
  std::vector<std::uint32_t> bad_before_;
  std::vector<bool> inside_char_;
};

// --- grammar tables --------------------------------------------------------------------------

/// The id of the field called `name`, or 0 when the grammar has none.
TSFieldId field_id(const TSLanguage* language, std::string_view name);

/// The child of `node` under `field`, or none (also when `field` is 0).
inline std::optional<TSNode> field_child(TSNode node, TSFieldId field) {
  if (field == 0) return std::nullopt;
  const TSNode child = ts_node_child_by_field_id(node, field);
  if (ts_node_is_null(child)) return std::nullopt;
  return child;
}

/// The text of the child under `field` when it names something (name_text); none when there is
/// no such child or it is MISSING or empty.
inline std::optional<std::string_view> field_name(TSNode node, TSFieldId field, std::string_view source) {
  const std::optional<TSNode> child = field_child(node, field);
  return child ? name_text(*child, source) : std::nullopt;
}

/// Node kinds by grammar symbol, so walks compare small integers instead of kind names.
/// `Kind{}` stands for every kind the table does not name.
template <class Kind>
class KindTable {
 public:
  struct Entry {
    std::string_view name;
    Kind kind;
    bool named = true;  // false for an anonymous token such as "this"
  };

  KindTable(const TSLanguage* language, std::initializer_list<Entry> entries) {
    // Aliases have symbols of their own; every symbol whose name and namedness fit is mapped.
    const std::uint32_t count = ts_language_symbol_count(language);
    kinds_.assign(count, Kind{});
    for (std::uint32_t symbol = 0; symbol < count; ++symbol) {
      const char* raw = ts_language_symbol_name(language, static_cast<TSSymbol>(symbol));
      if (raw == nullptr) continue;
      const std::string_view name(raw, std::strlen(raw));
      const TSSymbolType type = ts_language_symbol_type(language, static_cast<TSSymbol>(symbol));
      for (const Entry& entry : entries) {
        if (entry.name != name) continue;
        if (entry.named ? type == TSSymbolTypeRegular : type == TSSymbolTypeAnonymous) {
          kinds_[symbol] = entry.kind;
          break;
        }
      }
    }
  }

  Kind kind(TSNode node) const noexcept {
    const TSSymbol symbol = ts_node_symbol(node);
    return symbol < kinds_.size() ? kinds_[symbol] : Kind{};
  }

 private:
  std::vector<Kind> kinds_;
};

/// The first direct child (named or anonymous) whose kind is `kind`, or none.
template <class Kind>
std::optional<TSNode> first_child_of_kind(const KindTable<Kind>& kinds, TSNode node, Kind kind) {
  ts::Cursor cursor(node);
  if (!cursor.to_first_child()) return std::nullopt;
  do {
    if (kinds.kind(cursor.node()) == kind) return cursor.node();
  } while (cursor.to_next_sibling());
  return std::nullopt;
}

// --- the walk --------------------------------------------------------------------------------

/// Visits every node under `root` (the root included) in pre-order with one tree cursor and no
/// recursion, except anonymous leaves (punctuation and keywords), which no pass looks at on its
/// own; a pass that needs one asks its parent for it. `visit(TSNode node, TSFieldId field,
/// std::vector<Frame>& ancestors)` returns the node's own frame; `ancestors.back()` is the
/// parent's frame (the list is empty at the root) and may be changed, e.g. to note what an
/// earlier sibling was. `field` is the field the node hangs under in its parent, 0 when none.
template <class Frame, class Visit>
void walk_frames(TSNode root, Visit&& visit) {
  ts::Cursor cursor(root);
  std::vector<Frame> ancestors;
  for (;;) {
    const TSNode node = cursor.node();
    if (ts_node_is_named(node) || ts_node_child_count(node) > 0) {
      Frame frame = visit(node, cursor.field_id(), ancestors);
      if (cursor.to_first_child()) {
        ancestors.push_back(std::move(frame));
        continue;
      }
    }
    while (!cursor.to_next_sibling()) {
      if (ancestors.empty() || !cursor.to_parent()) return;
      ancestors.pop_back();
    }
  }
}

// --- queries ---------------------------------------------------------------------------------

/// What a query text is run by, which decides the captures it needs.
enum class QueryUse : std::uint8_t {
  Calls,                // collect_call_references: "callee"
  SelfMarker,           // mark_self_receiver_calls without a receiver text: "callee"
  SelfMarkerWithText,   // mark_self_receiver_calls with a receiver text: "callee", "receiver"
  ReceiverMarker,       // mark_receiver_qualifier_calls: "callee", "receiver"
};

struct QueryCheck {
  std::string_view text;
  QueryUse use;
};

/// Compiles each query for `grammar` in order and checks its captures as the query helpers do;
/// the first failure is their InvalidQuery error tagged with `lang`. Front ends that find the
/// queries' matches with their own walk call this so the error path stays the helpers'.
[[nodiscard]] Result<void> check_queries(const TSLanguage* grammar, Language lang,
                                         std::initializer_list<QueryCheck> queries);

// --- bindings and the result -----------------------------------------------------------------

/// A local or parameter binding found by the walk, before the scope list is finished.
struct PendingBinding {
  std::string name;
  std::uint64_t intro = 0;
  graph::BindingKind kind = graph::BindingKind::Local;
  std::optional<std::string> type_name;
  bool unless_in_module_scope = false;  // dropped when its innermost scope is scope 0
};

/// The file's facts from the lists the passes built: every reference gets its innermost scope,
/// and the bindings are the local ones with a name (each in its innermost scope, else 0), then
/// `definitions`, then one Import binding per Import reference. `ffi_exports` stays empty.
graph::FileFacts finish_facts(Language lang, std::string_view path, std::vector<Symbol> symbols,
                              std::vector<Reference> references, std::vector<Scope> scopes,
                              std::span<PendingBinding> locals, std::vector<Binding> definitions);

/// Appends `part` to `whole`, moving its elements.
template <class T>
void append(std::vector<T>& whole, std::vector<T>&& part) {
  if (whole.empty()) {
    whole = std::move(part);
    return;
  }
  whole.insert(whole.end(), std::make_move_iterator(part.begin()), std::make_move_iterator(part.end()));
}

}  // namespace vornik::extract::frame

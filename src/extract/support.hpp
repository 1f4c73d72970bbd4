// The operations every language front end builds its facts with: node text, symbols and
// signatures, references, bindings, scopes, and the query-driven call references.
//
// All are pure functions of their arguments. Node text that is not valid UTF-8 reads as
// "<invalid utf8>".
#pragma once

#include <tree_sitter/api.h>

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.hpp"
#include "extract/scope_index.hpp"
#include "graph/types.hpp"
#include "core/lang.hpp"
#include "symbol/descriptor.hpp"

namespace vornik::extract {

/// The replacement text of a node whose bytes are not valid UTF-8.
inline constexpr std::string_view kInvalidUtf8 = "<invalid utf8>";

/// What a front end lends to make_symbol: the whole source, the path as received, the language.
struct ExtractContext {
  std::string_view source;
  std::string_view path;
  Language lang;
};

// --- node text --------------------------------------------------------------------------

/// While one lives on this thread, `valid_source` is known to be valid UTF-8, and node_text and
/// node_text_if_valid take slices inside it as valid without reading them: a node starts and ends
/// between characters, so its slice of a valid text is valid. Made by the frame's SourceText,
/// which reads the whole source once. Scopes nest; the innermost is the one asked.
class ValidSourceScope {
 public:
  explicit ValidSourceScope(std::string_view valid_source) noexcept;
  ~ValidSourceScope();
  ValidSourceScope(const ValidSourceScope&) = delete;
  ValidSourceScope& operator=(const ValidSourceScope&) = delete;

 private:
  std::string_view outer_;
};

/// The source slice of `node` (a view, no copy), or "<invalid utf8>" when it is not valid UTF-8.
std::string_view node_text(TSNode node, std::string_view source);
/// The source slice of `node` when it is valid UTF-8; none otherwise.
std::optional<std::string_view> node_text_if_valid(TSNode node, std::string_view source);
/// The text of a node that names something; none when the node is null, a MISSING node (a
/// zero-width token error recovery inserted) or empty, since such a node names nothing.
std::optional<std::string_view> name_text(TSNode node, std::string_view source);
/// Whether `text` is well-formed UTF-8 (no surrogates, overlong forms or values past U+10FFFF).
bool is_valid_utf8(std::string_view text) noexcept;
/// A copy of the text of `node`'s child under `field`; none when there is no such child.
std::optional<std::string> field_text(TSNode node, std::string_view field, std::string_view source);
/// A copy of the text of the first direct child (named or anonymous) of exactly `kind`; none when none.
std::optional<std::string> child_text(TSNode node, std::string_view kind, std::string_view source);
/// The first direct child (named or anonymous) of exactly `kind`; none when there is none.
std::optional<TSNode> child_of_kind(TSNode node, std::string_view kind);
/// Whether `node` is the very child `parent` holds under `field` (parent may be a null node).
bool is_field_of(TSNode node, TSNode parent, std::string_view field);

// --- symbols and signatures -------------------------------------------------------------

/// A symbol with a global identifier of the context's language, line and span from `node`,
/// no entry points; the name, descriptors and signature are taken over.
graph::Symbol make_symbol(const ExtractContext& ctx, TSNode node, std::string name, graph::SymbolKind kind,
                          graph::Visibility visibility, std::vector<symbol::Descriptor> descriptors,
                          std::string signature);
/// The last namespace; without namespaces the file name (after the last '/') up to its first '.'
/// after its first character, so that a name beginning with '.' keeps that dot.
std::string module_name(std::span<const std::string> namespaces, std::string_view path);
/// The file's Module symbol: Public, line 1, span 0..source_len, one Namespace descriptor per
/// namespace (or one holding the module name, or none when that is empty too: a path with no
/// file name).
graph::Symbol module_symbol(Language lang, std::span<const std::string> namespaces, std::string_view path,
                            std::uint64_t source_len);
/// One Namespace per namespace, then Type(owner), then `member` (taken over).
std::vector<symbol::Descriptor> member_descriptors(std::span<const std::string> namespaces, std::string_view owner,
                                                   symbol::Descriptor member);
/// The declaration cut at the first stop character at bracket depth 0 (else its first line),
/// white-space runs collapsed to one space and trimmed. `stops`: ASCII stop characters, e.g. ":" or "{;".
std::string one_line_signature(std::string_view text, std::string_view stops);
/// The text without Unicode white space at either end (a view); undecodable bytes count as text.
std::string_view trim_white_space(std::string_view text);
/// The text before its first '<', after the last `separator`, trimmed of Unicode white space (a view).
std::string_view simple_type_name(std::string_view text, std::string_view separator);
/// Whether a direct child of kind "storage_class_specifier" has exactly the text "static".
bool is_static(TSNode node, std::string_view source);

// --- references ---------------------------------------------------------------------------

/// `path` as the text every record of one file shares: the thread's last one when equal, so a
/// file's symbols and references hold one copy of it between them.
const graph::SharedText& shared_path(std::string_view path);
/// The occurrence of `node`: path, start row + 1, start column in bytes, start byte.
graph::Occurrence node_occurrence(std::string_view path, TSNode node);
/// Appends a reference of `role` at `node`; nothing when `name` is empty (no length rule here).
void push_ref(std::vector<graph::Reference>& refs, std::string_view name, TSNode node, std::string_view path,
              graph::RefRole role);
/// Appends a TypeRef with context `ctx` at `node`; nothing when `name` is empty.
void push_type_ref(std::vector<graph::Reference>& refs, std::string_view name, TSNode node, std::string_view path,
                   graph::TypeRefContext ctx);
/// Appends an Import at `node`: source_module always set (even empty), from_path none when empty;
/// nothing when `name` is empty.
void push_import_ref(std::vector<graph::Reference>& refs, std::string_view name, TSNode node, std::string_view path,
                     std::string_view source_module, std::string_view from_path);

// --- bindings and scopes -----------------------------------------------------------------

/// One Definition binding per symbol, in scope 0, introduced at the symbol's span start.
std::vector<graph::Binding> definition_bindings(std::span<const graph::Symbol> symbols);
/// One Import binding per Import reference, in the innermost scope of its byte (else 0),
/// targeting its from_path (the empty text when none).
std::vector<graph::Binding> import_bindings(std::span<const graph::Reference> refs,
                                            std::span<const graph::Scope> scopes);
/// import_bindings against an index of the finished scope list.
std::vector<graph::Binding> import_bindings(std::span<const graph::Reference> refs, const ScopeIndex& scopes);
/// Appends import_bindings(refs, scopes) to `bindings`.
void append_import_bindings(std::vector<graph::Binding>& bindings, std::span<const graph::Reference> refs,
                            const ScopeIndex& scopes);
/// Appends a Local-target binding in the innermost scope of `offset` (else 0); nothing when
/// `name` is empty (a MISSING name node binds nothing). Build the
/// ScopeIndex once from the finished scope list: ScopeIndex index(scopes).
void push_typed_binding(std::vector<graph::Binding>& bindings, std::string name, std::uint64_t offset,
                        graph::BindingKind kind, const ScopeIndex& scopes, std::optional<std::string> type_name);
/// The innermost scope containing `offset` (smallest span; equal spans: the later one); none
/// when none does. One linear pass: for many offsets use ScopeIndex.
std::optional<std::uint64_t> innermost_scope(std::uint64_t offset, std::span<const graph::Scope> scopes);
/// Sets every reference's scope to the innermost scope of its occurrence byte, or none.
void attach_reference_scopes(std::vector<graph::Reference>& refs, std::span<const graph::Scope> scopes);
/// attach_reference_scopes against an index of the finished scope list.
void attach_reference_scopes(std::vector<graph::Reference>& refs, const ScopeIndex& scopes);

// --- query-driven call references --------------------------------------------------------

/// One Call reference per "callee" capture (texts under 3 bytes dropped), matches in cursor
/// order, with the match's "qualifier" text and "self_receiver" flag. InvalidQuery (tagged with
/// `lang`) when the query does not compile or has no "callee" capture.
[[nodiscard]] Result<std::vector<graph::Reference>> collect_call_references(TSNode root, const TSLanguage* grammar,
                                                                            std::string_view query_text, Language lang,
                                                                            std::string_view source,
                                                                            std::string_view path);
/// Gives the Call reference at each "callee" capture the match's first "receiver" text as
/// qualifier. InvalidQuery when the query fails to compile or lacks "callee" or "receiver".
[[nodiscard]] Result<void> mark_receiver_qualifier_calls(TSNode root, const TSLanguage* grammar,
                                                         std::string_view query_text, Language lang,
                                                         std::string_view source, std::vector<graph::Reference>& refs);
/// Flags the Call reference at each "callee" capture as self_receiver and drops its qualifier;
/// with `expected_receiver`, only in matches whose first "receiver" text equals it.
[[nodiscard]] Result<void> mark_self_receiver_calls(TSNode root, const TSLanguage* grammar,
                                                    std::string_view query_text, Language lang,
                                                    std::string_view source, std::vector<graph::Reference>& refs,
                                                    std::optional<std::string_view> expected_receiver);

}  // namespace vornik::extract

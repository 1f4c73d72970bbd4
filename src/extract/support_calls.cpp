// Call references found by a tree-sitter query, and the markers that qualify them by receiver.
#include <unordered_map>

#include "extract/support.hpp"
#include "extract/ts.hpp"
#include "extract/ts_query.hpp"

namespace vornik::extract {

using graph::RefRole;
using graph::Reference;

namespace {

Result<std::uint32_t> required_capture(const TSQuery* query, std::string_view name, Language lang,
                                       std::string_view message) {
  if (std::optional<std::uint32_t> id = capture_id(query, name)) return *id;
  return std::unexpected(VornikError::invalid_query(std::string(lang.as_str()), std::string(message)));
}

// Returns the node of the match's first capture with index `id`. None when the query has no such
// capture (`id` empty) or this match did not fill it.
std::optional<TSNode> first_capture(const TSQueryMatch& match, std::optional<std::uint32_t> id) {
  if (!id) return std::nullopt;
  for (std::uint16_t i = 0; i < match.capture_count; ++i) {
    if (match.captures[i].index == *id) return match.captures[i].node;
  }
  return std::nullopt;
}

// The position of the Call reference at each occurrence byte; the later of two at one byte wins.
std::unordered_map<std::uint64_t, std::size_t> calls_by_byte(const std::vector<Reference>& refs) {
  // Keys are the occurrence start bytes written by node_occurrence, so a capture node's start byte
  // finds its reference. insert_or_assign keeps the last Call at a byte: Calls at positions 2 and
  // 5 sharing byte 40 map 40 to 5. References of other roles are left out.
  std::unordered_map<std::uint64_t, std::size_t> index;
  for (std::size_t i = 0; i < refs.size(); ++i) {
    if (refs[i].role == RefRole::Call) index.insert_or_assign(refs[i].occ.byte, i);
  }
  return index;
}

// Calls `mark(reference)` for the located Call reference of every callee capture of `match`.
template <class Mark>
void mark_callees(const TSQueryMatch& match, std::uint32_t callee, const std::unordered_map<std::uint64_t, std::size_t>& index,
                  std::vector<Reference>& refs, Mark&& mark) {
  // The stored positions stay valid only because `mark` edits fields in place. Adding or removing
  // references inside `mark` would leave the index pointing at wrong entries. A callee capture
  // with no Call at its start byte is passed over.
  for (std::uint16_t i = 0; i < match.capture_count; ++i) {
    if (match.captures[i].index != callee) continue;
    auto found = index.find(ts_node_start_byte(match.captures[i].node));
    if (found != index.end()) mark(refs[found->second]);
  }
}

}  // namespace

Result<std::vector<Reference>> collect_call_references(TSNode root, const TSLanguage* grammar,
                                                       std::string_view query_text, Language lang,
                                                       std::string_view source, std::string_view path) {
  Result<ts::Query> query = compile_query(grammar, query_text, lang);
  if (!query) return std::unexpected(query.error());
  // The callee capture is required; qualifier and self_receiver are optional and only looked up.
  Result<std::uint32_t> callee = required_capture(query->get(), "callee", lang, "missing @callee capture");
  if (!callee) return std::unexpected(callee.error());
  const std::optional<std::uint32_t> qualifier = capture_id(query->get(), "qualifier");
  const std::optional<std::uint32_t> self_receiver = capture_id(query->get(), "self_receiver");

  std::vector<Reference> refs;
  for_each_match(root, query->get(), [&](const TSQueryMatch& match) {
    // One qualifier text and one self flag per match, shared by every callee capture in that
    // match. node_text turns invalid UTF-8 into "<invalid utf8>", so such a qualifier is still
    // set.
    std::optional<std::string> qualifier_text;
    if (std::optional<TSNode> node = first_capture(match, qualifier)) qualifier_text = std::string(node_text(*node, source));
    // Only whether a self_receiver capture exists in the match counts; its text is never read.
    const bool is_self = first_capture(match, self_receiver).has_value();
    for (std::uint16_t i = 0; i < match.capture_count; ++i) {
      if (match.captures[i].index != *callee) continue;
      const TSNode node = match.captures[i].node;
      const std::string_view name = node_text(node, source);
      // Counts bytes, not characters: "f" and "go" are dropped, while "run" and the 14-byte
      // invalid-UTF-8 placeholder are kept.
      if (name.size() < 3) continue;
      Reference& ref = refs.emplace_back();
      ref.name = std::string(name);
      ref.occ = node_occurrence(path, node);
      ref.role = RefRole::Call;
      ref.qualifier = qualifier_text;
      ref.self_receiver = is_self;
    }
  });
  return refs;
}

Result<void> mark_receiver_qualifier_calls(TSNode root, const TSLanguage* grammar, std::string_view query_text,
                                           Language lang, std::string_view source, std::vector<Reference>& refs) {
  Result<ts::Query> query = compile_query(grammar, query_text, lang);
  if (!query) return std::unexpected(query.error());
  Result<std::uint32_t> callee = required_capture(query->get(), "callee", lang, "missing @callee capture");
  if (!callee) return std::unexpected(callee.error());
  Result<std::uint32_t> receiver = required_capture(query->get(), "receiver", lang, "missing @receiver capture");
  if (!receiver) return std::unexpected(receiver.error());

  // Built once, before any match is marked; marking changes only the qualifier, so the bytes the
  // index was built from stay put.
  const auto index = calls_by_byte(refs);
  for_each_match(root, query->get(), [&](const TSQueryMatch& match) {
    // Only the first receiver capture counts. Receiver text that is not valid UTF-8 skips the
    // whole match instead of writing a placeholder qualifier.
    std::optional<TSNode> receiver_node = first_capture(match, *receiver);
    if (!receiver_node) return;
    std::optional<std::string_view> text = node_text_if_valid(*receiver_node, source);
    if (!text) return;
    mark_callees(match, *callee, index, refs, [&](Reference& ref) { ref.qualifier = std::string(*text); });
  });
  return {};
}

Result<void> mark_self_receiver_calls(TSNode root, const TSLanguage* grammar, std::string_view query_text,
                                      Language lang, std::string_view source, std::vector<Reference>& refs,
                                      std::optional<std::string_view> expected_receiver) {
  Result<ts::Query> query = compile_query(grammar, query_text, lang);
  if (!query) return std::unexpected(query.error());
  Result<std::uint32_t> callee = required_capture(query->get(), "callee", lang, "missing @callee capture");
  if (!callee) return std::unexpected(callee.error());
  // Optional here, unlike mark_receiver_qualifier_calls. It becomes required only when
  // `expected_receiver` is given, checked just below.
  const std::optional<std::uint32_t> receiver = capture_id(query->get(), "receiver");
  if (expected_receiver && !receiver) {
    return std::unexpected(VornikError::invalid_query(std::string(lang.as_str()),
                                                      "expected_receiver_text set but query has no @receiver capture"));
  }

  const auto index = calls_by_byte(refs);
  for_each_match(root, query->get(), [&](const TSQueryMatch& match) {
    // Without `expected_receiver`, every located callee of every match is marked. With it, the
    // first receiver's valid UTF-8 text must equal it exactly; otherwise the match is skipped.
    if (expected_receiver) {
      std::optional<TSNode> receiver_node = first_capture(match, receiver);
      if (!receiver_node) return;
      std::optional<std::string_view> text = node_text_if_valid(*receiver_node, source);
      if (!text || *text != *expected_receiver) return;
    }
    // A self call keeps no qualifier, so any qualifier set earlier is cleared along with setting
    // the flag.
    mark_callees(match, *callee, index, refs, [](Reference& ref) {
      ref.self_receiver = true;
      ref.qualifier.reset();
    });
  });
  return {};
}

}  // namespace vornik::extract

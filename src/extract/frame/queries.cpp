// Compiling the query texts and checking their captures as the query helpers do.
#include "extract/frame/queries.hpp"

#include <string>

#include "extract/ts.hpp"
#include "extract/ts_query.hpp"

namespace vornik::extract::frame {

Result<void> check_queries(const TSLanguage* grammar, Language lang, std::span<const QueryCheck> queries) {
  // The language name is copied into a string once and serves as the tag of every error below.
  const std::string tag(lang.as_str());
  for (const QueryCheck& check : queries) {
    // Each text is compiled afresh, and the compiled query is destroyed at the end of its
    // iteration; only whether it compiled and carries its captures is kept.
    Result<ts::Query> query = compile_query(grammar, check.text, lang);
    if (!query) return std::unexpected(std::move(query.error()));
    // TypeCaptures and AssociatedCalls need no @callee; every other use must have it before its
    // own check in the switch.
    const bool needs_callee = check.use != QueryUse::TypeCaptures && check.use != QueryUse::AssociatedCalls;
    if (needs_callee && !capture_id(query->get(), "callee"))
      return std::unexpected(VornikError::invalid_query(tag, "missing @callee capture"));
    // This is looked up for every query, though only SelfMarkerWithText and ReceiverMarker read
    // it.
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
      case QueryUse::TypeCaptures:
        break;
      case QueryUse::AssociatedCalls:
        if (!capture_id(query->get(), "subject"))
          return std::unexpected(VornikError::invalid_query(tag, "missing @subject capture"));
        break;
    }
  }
  // Reached only when every query compiled and carried its captures; an empty list passes as well.
  return {};
}

}  // namespace vornik::extract::frame

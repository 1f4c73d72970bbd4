// The check of a front end's query texts, for front ends whose walk finds what the queries match.
#pragma once

#include <tree_sitter/api.h>

#include <atomic>
#include <cstdint>
#include <initializer_list>
#include <mutex>
#include <span>
#include <string_view>

#include "core/error.hpp"
#include "core/lang.hpp"

namespace vornik::extract::frame {

/// What a query text is run by, which decides the captures it needs.
enum class QueryUse : std::uint8_t {
  Calls,                // collect_call_references: "callee"
  SelfMarker,           // mark_self_receiver_calls without a receiver text: "callee"
  SelfMarkerWithText,   // mark_self_receiver_calls with a receiver text: "callee", "receiver"
  ReceiverMarker,       // mark_receiver_qualifier_calls: "callee", "receiver"
  TypeCaptures,         // captures the types a walk reads: no capture needed
  AssociatedCalls,      // the subject of a path call: "subject"
};

struct QueryCheck {
  std::string_view text;
  QueryUse use;
};

/// Compiles each query for `grammar` in order and checks its captures as the query helpers do;
/// the first failure is their InvalidQuery error tagged with `lang`. Front ends that find the
/// queries' matches with their own walk call this so the error path stays the helpers'.
[[nodiscard]] Result<void> check_queries(const TSLanguage* grammar, Language lang,
                                         std::span<const QueryCheck> queries);
[[nodiscard]] inline Result<void> check_queries(const TSLanguage* grammar, Language lang,
                                                std::initializer_list<QueryCheck> queries) {
  return check_queries(grammar, lang, std::span<const QueryCheck>(queries.begin(), queries.size()));
}

/// Whether a front end's fixed query texts compile, asked until one check passes. A check that
/// fails, for want of memory to compile in, is that caller's error only: the next caller checks
/// again, so a call that ran out of memory leaves nothing behind it.
///
///   static QueriesCheckedOnce checked;
///   if (Result<void> ok = checked.check([] { return check_queries(...); }); !ok) return ...;
class QueriesCheckedOnce {
 public:
  template <class Check>
  [[nodiscard]] Result<void> check(Check&& run_check) {
    if (passed_.load(std::memory_order_acquire)) return {};
    const std::lock_guard lock(mutex_);
    if (passed_.load(std::memory_order_relaxed)) return {};
    Result<void> checked = run_check();
    if (checked) passed_.store(true, std::memory_order_release);
    return checked;
  }

 private:
  std::atomic<bool> passed_{false};
  std::mutex mutex_;
};

}  // namespace vornik::extract::frame

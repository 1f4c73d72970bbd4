// Checking a front end's walk against the tree-sitter queries its calls stand for: the walk
// must find exactly the calls the queries find, in their order and alike in every field.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "extract/support.hpp"
#include "extract/ts.hpp"
#include "front_ends/fixture.hpp"

namespace vornik::extract::front_end_testing {

using graph::RefRole;

/// A query run after the call query, in order: one flags self calls (`Self`, only those whose
/// receiver is `expected_receiver` when given), the other qualifies calls by their receiver.
struct CallMark {
  enum class Kind { Self, Receiver } kind;
  std::string_view query;
  std::optional<std::string_view> expected_receiver = std::nullopt;
};

/// The queries of one language and the grammar and path they run with.
struct CallQueries {
  const TSLanguage* grammar;
  Language language;
  std::string_view path;
  std::string_view call_query;
  std::vector<CallMark> marks = {};
};

/// Expects the Call references of `facts` (extracted from `source`) to be the ones the queries find.
inline void expect_calls_match_queries(const FileFacts& facts, std::string_view source, const CallQueries& queries) {
  std::vector<graph::Reference> walked;
  for (const graph::Reference& ref : facts.references)
    if (ref.role == RefRole::Call) walked.push_back(ref);

  auto parsed = ts::parse_file(queries.grammar, source, queries.path);
  ASSERT_TRUE(parsed);
  auto queried = collect_call_references(parsed->root(), parsed->language(), queries.call_query, queries.language,
                                         source, queries.path);
  ASSERT_TRUE(queried);
  for (const CallMark& mark : queries.marks) {
    if (mark.kind == CallMark::Kind::Self) {
      ASSERT_TRUE(mark_self_receiver_calls(parsed->root(), parsed->language(), mark.query, queries.language, source,
                                           *queried, mark.expected_receiver));
    } else {
      ASSERT_TRUE(mark_receiver_qualifier_calls(parsed->root(), parsed->language(), mark.query, queries.language,
                                                source, *queried));
    }
  }
  ASSERT_EQ(walked.size(), queried->size());
  for (std::size_t i = 0; i < walked.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(describe(walked[i]), describe((*queried)[i]));
  }
}

}  // namespace vornik::extract::front_end_testing

// Real Dart code: every file of a corpus (by default tests/data/dart/, a sample of dart-lang/core;
// VORNIK_DART_CORPUS names another) gives facts, and its calls are exactly what the call and self
// queries find.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "extract/dart/passes.hpp"
#include "extract/grammars.hpp"
#include "extract/support.hpp"
#include "extract/ts.hpp"
#include "front_ends/fixture.hpp"

namespace vornik::extract {
namespace {

std::filesystem::path corpus_root() {
  const char* variable = std::getenv("VORNIK_DART_CORPUS");
  return variable != nullptr ? std::filesystem::path(variable) : std::filesystem::path(VORNIK_TEST_DATA) / "dart";
}

TEST(DartCorpus, EveryFileGivesFactsAndTheQueriesCalls) {
  const std::filesystem::path root = corpus_root();
  ASSERT_TRUE(std::filesystem::is_directory(root)) << "no Dart corpus at " << root;
  std::size_t files = 0;
  std::size_t symbols = 0;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
    if (!entry.is_regular_file() || entry.path().extension() != ".dart") continue;
    ++files;
    std::ifstream in(entry.path(), std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    const std::string source = std::move(text).str();
    const std::string path = std::filesystem::relative(entry.path(), root).string();
    SCOPED_TRACE(path);

    Result<graph::FileFacts> facts = extract_file_with_bindings(Language::Dart, source, path, {});
    ASSERT_TRUE(facts) << facts.error().text();
    symbols += facts->symbols.size();

    std::vector<graph::Reference> walked;
    for (const graph::Reference& ref : facts->references)
      if (ref.role == graph::RefRole::Call) walked.push_back(ref);
    auto parsed = ts::parse_file(tree_sitter_dart(), source, path);
    ASSERT_TRUE(parsed);
    auto queried =
        collect_call_references(parsed->root(), parsed->language(), dart::kCallQuery, Language::Dart, source, path);
    ASSERT_TRUE(queried);
    ASSERT_TRUE(mark_self_receiver_calls(parsed->root(), parsed->language(), dart::kSelfQuery, Language::Dart, source,
                                         *queried, std::nullopt));
    ASSERT_EQ(walked.size(), queried->size());
    for (std::size_t i = 0; i < walked.size(); ++i)
      ASSERT_EQ(front_end_testing::describe(walked[i]), front_end_testing::describe((*queried)[i])) << "call " << i;
  }
  EXPECT_GT(files, 0u);
  EXPECT_GT(symbols, 2 * files);  // modules and more: declarations were found
}

}  // namespace
}  // namespace vornik::extract

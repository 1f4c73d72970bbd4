// The parser's blocks stay with the thread and the call that made them: a heap whose blocks were
// freed elsewhere would keep all its chunks mapped for ever, as a free on another thread is left
// alone (core/memory_blocks.hpp). This is where that rule is held.
#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/memory_blocks.hpp"
#include "extract/dispatch.hpp"
#include "extract/ts.hpp"

namespace vornik::extract {
namespace {

TEST(ThreadHeaps, EveryCallFreesItsParserBlocksOnItsOwnThread) {
  const std::vector<std::pair<Language, std::string>> files = {
      {Language::Python, "import os\nclass A(B):\n    def run(self):\n        return helper(self.x)\n"},
      {Language::Go, "package a\nimport \"fmt\"\nfunc Run(t T) { x := t.Go(); fmt.Println(x) }\n"},
      {Language::Sql, "CREATE TABLE users (id INT);\nSELECT id FROM users;\n"},
      {Language::Svelte, "<script>\nfunction main() { helper(1); }\n</script>\n<p>{main()}</p>\n"},
  };
  const BindingRules rules = BindingRules::with_defaults();
  const std::size_t strays_before = memory::strays();
  std::vector<graph::FileFacts> kept;  // facts outlive their threads
  std::vector<std::thread> threads;
  std::mutex keeping;
  for (int thread = 0; thread < 4; ++thread) {
    threads.emplace_back([&] {
      for (const auto& [lang, text] : files) {
        Result<graph::FileFacts> facts = extract_file_with_bindings(lang, text, "f", rules);
        ASSERT_TRUE(facts);
        EXPECT_EQ(ts::runtime_blocks_in_use(), 0u);
        const std::lock_guard guard(keeping);
        kept.push_back(std::move(*facts));
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  kept.clear();
  EXPECT_EQ(memory::strays(), strays_before);
}

}  // namespace
}  // namespace vornik::extract

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "core/memory_blocks.hpp"
#include "core/memory_room.hpp"
#include "extract/dispatch.hpp"
#include "extract/frame/spare_lists.hpp"

namespace vornik::extract {
namespace {

using frame::give_back;
using frame::spare_reference_list;
using References = std::vector<graph::Reference>;

// Runs `body` on a thread of its own.
template <class Body>
void on_fresh_thread(Body body) {
  std::thread(body).join();
}

References list_with_room(std::size_t room) {
  References list;
  list.reserve(room);
  list.emplace_back().name = "left over";
  return list;
}

// Takes every list kept, so that a test starts with none (the process keeps them, not the thread).
void take_all() {
  while (spare_reference_list().capacity() > 0) {
  }
}

// Large lists dropped as memory is short land in the cache of large mappings: one giving back
// must leave that empty too, whatever order the givers were added in.
TEST(SpareReferenceLists, OneGivingBackLeavesNothingKept) {
  take_all();
  memory::give_back();
  for (int i = 0; i < 4; ++i) give_back(list_with_room((std::size_t{1} << 20) / sizeof(graph::Reference)));
  ASSERT_GT(spare_reference_list().capacity(), 0u);
  memory::give_back();
  EXPECT_EQ(spare_reference_list().capacity(), 0u);
  EXPECT_EQ(memory::kept_bytes(), 0u);
}

TEST(SpareReferenceLists, GiveBackTheirRoomEmptyUpToTheLimits) {
  take_all();
  on_fresh_thread([] {
    EXPECT_EQ(spare_reference_list().capacity(), 0u);

    give_back(list_with_room(100));
    References again = spare_reference_list();
    EXPECT_TRUE(again.empty());
    EXPECT_GE(again.capacity(), 100u);
    EXPECT_EQ(spare_reference_list().capacity(), 0u);

    // A list larger than the kept room goes back to the allocator.
    give_back(list_with_room(frame::kKeptReferenceBytes / sizeof(graph::Reference) + 1));
    EXPECT_EQ(spare_reference_list().capacity(), 0u);

    // Eight lists are kept, the ninth is freed.
    for (int i = 0; i < 9; ++i) give_back(list_with_room(10));
    for (int i = 0; i < 8; ++i) EXPECT_GE(spare_reference_list().capacity(), 10u) << i;
    EXPECT_EQ(spare_reference_list().capacity(), 0u);
  });
  // Kept by the process: a list one thread gave back serves another.
  on_fresh_thread([] { give_back(list_with_room(100)); });
  EXPECT_GE(spare_reference_list().capacity(), 100u);
}

// Memory short: the lists kept go back to the system with what the C library holds free.
TEST(SpareReferenceLists, AreDroppedWhenMemoryIsGivenBack) {
  take_all();
  give_back(list_with_room(100));
  memory::give_back();
  EXPECT_EQ(spare_reference_list().capacity(), 0u);
}

struct Sample {
  Language lang;
  std::string path;
  std::string source;
};

std::string repeated(const std::string& unit, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += unit;
  return out;
}

// Facts do not depend on what earlier files left in the spare lists: each file after a large one
// (of another language too) gives what it gives on a fresh thread.
TEST(SpareReferenceLists, LeaveLaterFilesFactsAsTheyAre) {
  const std::vector<Sample> samples = {
      {Language::Python, "a.py", "import os\nclass A(B):\n    def run(self):\n        x = self.go(os.path)\n"
                                 "        return helper(x)\n"},
      {Language::Java, "A.java", "import a.b.C;\nclass A extends B { int run(C c) { int x = c.go(); return x; } }\n"},
      {Language::Go, "a.go", "package a\nimport \"fmt\"\nfunc Run(t T) { x := t.Go(); fmt.Println(x) }\n"},
      {Language::TypeScript, "a.ts", "import { q } from './q';\nclass A extends B { run(x: T) { return q(x); } }\n"},
  };
  const BindingRules rules = BindingRules::with_defaults();
  std::vector<graph::FileFacts> alone;
  for (const Sample& sample : samples) {
    on_fresh_thread([&] {
      Result<graph::FileFacts> facts = extract_file_with_bindings(sample.lang, sample.source, sample.path, rules);
      ASSERT_TRUE(facts) << sample.path;
      alone.push_back(std::move(*facts));
    });
  }
  ASSERT_EQ(alone.size(), samples.size());
  on_fresh_thread([&] {
    for (const Sample& large : samples) {
      for (std::size_t i = 0; i < samples.size(); ++i) {
        ASSERT_TRUE(extract_file_with_bindings(large.lang, repeated(large.source, 200), large.path, rules));
        Result<graph::FileFacts> facts = extract_file_with_bindings(samples[i].lang, samples[i].source,
                                                                    samples[i].path, rules);
        ASSERT_TRUE(facts);
        EXPECT_EQ(*facts, alone[i]) << samples[i].path << " after a large " << large.path;
      }
    }
  });
}

}  // namespace
}  // namespace vornik::extract

// What tree-sitter-bash 0.25.1 (grammars/Cargo.toml) cannot read, as the README's list says: more
// than one heredoc on a command. These pin what error recovery keeps, so that a grammar that reads
// them shows here (and the README changes).
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "front_ends/fixture.hpp"

namespace vornik::extract {
namespace {

using front_end_testing::names_of;
using front_end_testing::repeated;
using front_end_testing::Rows;
using graph::RefRole;

graph::FileFacts extract_file(std::string_view source) {
  return front_end_testing::extract(Language::Shell, source, "run.sh");
}

// `cat <<A <<B <<C`, its bodies (each a line that is a call when read as code), then `lines`
// lines of `fill` (or of `fill` and 96 more letters).
std::string three_heredocs(std::size_t lines, bool long_lines = false) {
  const std::string line = long_lines ? "fill" + std::string(96, 'x') + "\n" : "fill\n";
  return "cat <<A <<B <<C\none\nA\ntwo\nB\nthree\nC\n" + repeated(line, lines);
}

struct HeredocCase {
  const char* what;
  std::string source;
  bool rest_lost;  // the text from the heredoc on is one parse error
};

// Read one after the other, the later bodies are code (`two` is a call). With three heredocs, a `}`
// soon after them (about 15 short lines from the command, counting both) makes the rest of the
// file one parse error, whatever holds the `}`; a later one does not, nor does a quoted word after
// the first.
TEST(ShellGrammarLimits, HeredocsOnOneCommand) {
  const std::vector<HeredocCase> cases = {
      {"two heredocs, a function after", "cat <<A <<B\none\nA\ntwo\nB\nafter() { :; }\nlast\n", false},
      {"commands, if, while and ( ) after",
       three_heredocs(0) + "echo x\nif true; then last; fi\nwhile true; do last; done\n( last )\n", false},
      {"a function after", three_heredocs(0) + "after() { :; }\nlast\n", true},
      {"a function 7 lines after", three_heredocs(7) + "after() { :; }\nlast\n", true},
      {"a function 8 lines after", three_heredocs(8) + "after() { :; }\nlast\n", false},
      {"a function a long line after", three_heredocs(1, true) + "after() { :; }\nlast\n", true},
      {"a function 2 long lines after", three_heredocs(2, true) + "after() { :; }\nlast\n", false},
      {"a group after", three_heredocs(0) + "{ echo x; }\nlast\n", true},
      {"an expansion after", three_heredocs(0) + "echo ${x}\nlast\n", true},
      {"a brace expansion after", three_heredocs(0) + "echo {a,b}\nlast\n", true},
      {"a function around, 7 lines after", "before() { :; }\nf() {\n" + three_heredocs(7) + "}\nlast\n", true},
      {"a function around, 8 lines after", "before() { :; }\nf() {\n" + three_heredocs(8) + "}\nlast\n", false},
      {"the last word quoted", "cat <<A <<B <<'C'\none\nA\ntwo\nB\nthree\nC\nafter() { :; }\nlast\n", false},
  };
  for (const HeredocCase& c : cases) {
    SCOPED_TRACE(c.what);
    const graph::FileFacts facts = extract_file(c.source);
    const Rows calls = names_of(facts, RefRole::Call);
    const bool has_before = c.source.starts_with("before");
    if (c.rest_lost) {
      EXPECT_EQ(calls, (Rows{"cat"}));
      EXPECT_EQ(facts.symbols.size(), has_before ? 2u : 1u);  // the Module symbol, and before()
    } else {
      EXPECT_NE(std::find(calls.begin(), calls.end(), "two"), calls.end());
      EXPECT_EQ(calls.back(), "last");
    }
  }
}

}  // namespace
}  // namespace vornik::extract

// Shell namespaces, functions, calls, reads, writes, scopes and bindings through the driver.
#include <gtest/gtest.h>

#include "extract/grammars.hpp"
#include "extract/shell/passes.hpp"
#include "extract/ts.hpp"
#include "front_ends/fixture.hpp"

namespace vornik::extract {
namespace {

using graph::BindingKind;
using graph::RefRole;
using front_end_testing::offset_of;
using front_end_testing::binding_rows;
using front_end_testing::names_of;
using front_end_testing::refs_of;
using front_end_testing::Rows;
using front_end_testing::scope_rows;

// Every test here goes through this wrapper, which reads the source as Shell under run.sh unless
// given a path.
graph::FileFacts extract(std::string_view source, std::string_view path = "run.sh") {
  return front_end_testing::extract(Language::Shell, source, path);
}

TEST(ShellFrontEnd, AFunctionAndItsCall) {
  const std::string source = "deploy() { local target=$1; echo $target; }\ndeploy prod\n";
  // The path also names the module: scripts/deploy.sh yields the module symbol deploy and the
  // namespace deploy/ in the function's identifier.
  const graph::FileFacts facts = extract(source, "scripts/deploy.sh");
  ASSERT_EQ(facts.symbols.size(), 2u);
  const graph::Symbol& deploy = facts.symbols[0];
  EXPECT_EQ(deploy.name, "deploy");
  EXPECT_EQ(deploy.kind, graph::SymbolKind::Function);
  EXPECT_EQ(deploy.visibility, graph::Visibility::Unknown);
  EXPECT_EQ(deploy.id.to_scip_string(), "vornik . . . deploy/deploy().");
  // The signature stops before the body braces.
  EXPECT_EQ(deploy.signature, "deploy()");
  EXPECT_EQ(facts.symbols[1].kind, graph::SymbolKind::Module);
  EXPECT_EQ(facts.symbols[1].name, "deploy");
  // The rows are grouped by role, not by source order: calls, then reads, then writes.
  EXPECT_EQ(front_end_testing::roles_and_names(facts), (Rows{"Call echo", "Call deploy", "Read target", "Write target"}));
  // The module spans all 56 bytes. The function's 44-byte line ends at byte 43, so its scope
  // [0,43) stops just before the newline.
  EXPECT_EQ(scope_rows(facts), (Rows{"0 Module [0,56) -", "1 Function [0,43) 0"}));
  EXPECT_EQ(binding_rows(facts, BindingKind::Local), (Rows{"Local target@17 s1"}));
  ASSERT_EQ(facts.bindings.size(), 2u);
  // The second binding is the Definition for deploy, recorded after the Local target.
  EXPECT_EQ(facts.bindings[1].kind, BindingKind::Definition);
}

TEST(ShellFunctions, OnlyAtTheTopWithTheirSignatures) {
  const std::string source =
      "function build { make; }\n"
      "serve() ( exec server )\n"
      "if true; then setup() { :; }; fi\n"
      "outer() { inner() { :; }; }\n";
  const graph::FileFacts facts = extract(source);
  Rows symbols;
  for (const graph::Symbol& symbol : facts.symbols) symbols.push_back(symbol.name + " |" + symbol.signature + "|");
  // The function keyword form keeps only "function build". The subshell-bodied serve keeps its
  // whole text. setup, which sits inside the if, and inner, which sits inside outer, are not
  // symbols. The module symbol run from run.sh has an empty signature.
  EXPECT_EQ(symbols, (Rows{"build |function build|", "serve |serve() ( exec server )|", "outer |outer()|", "run ||"}));
  // Every function opens a scope, wherever it stands; a nested one lies in its owner's.
  EXPECT_EQ(scope_rows(facts),
            (Rows{"0 Module [0," + std::to_string(source.size()) + ") -", "1 Function [0,24) 0", "2 Function [25,48) 0",
                  "3 Function [" + std::to_string(offset_of(source, "setup")) + "," + std::to_string(offset_of(source, "; fi")) + ") 0",
                  "4 Function [" + std::to_string(offset_of(source, "outer")) + "," + std::to_string(source.size() - 1) + ") 0",
                  "5 Function [" + std::to_string(offset_of(source, "inner")) + "," + std::to_string(offset_of(source, "; }\n", 1)) +
                      ") 4"}));
}

struct ReferenceCase {
  std::string name, source;
  Rows references;  // "Role name" in list order
};
class ShellReferences : public testing::TestWithParam<ReferenceCase> {};

TEST_P(ShellReferences, FollowTheirNodes) {
  const ReferenceCase& c = GetParam();
  EXPECT_EQ(front_end_testing::roles_and_names(extract(c.source)), c.references);
}

// The expected rows show which commands are dropped: the two-letter ls and cd give no Call. The
// special parameters $1, $@ and $? give no Read, and neither does ${#list[@]}. Assignments give no
// Write for x=1 or arr[1]=x. The command names local, declare and unset are not calls, and
// declare's other without a value writes nothing.
INSTANTIATE_TEST_SUITE_P(
    Cases, ShellReferences,
    testing::Values(
        ReferenceCase{"short_commands_dropped", "ls -l\ncd /tmp\ngrep -q x f\n", {"Call grep"}},
        ReferenceCase{"command_not_a_word", "$cmd args\n\"$run\" x\n", {"Read cmd", "Read run"}},
        ReferenceCase{"expansions", "echo ${HOME} $HOME ${#list[@]} $1 $@ $?\n", {"Call echo", "Read HOME", "Read HOME"}},
        ReferenceCase{"assignments", "name=value\nx=1\narr[1]=x\nexport PATH=/bin\nFOO=bar run_it\n",
                      {"Call run_it", "Write name", "Write PATH", "Write FOO"}},
        ReferenceCase{"substitutions", "out=$(git log | head)\n", {"Call git", "Call head", "Write out"}},
        ReferenceCase{"declarations_not_calls", "local total=0\ndeclare -a items=(a b) other\nunset items\n",
                      {"Write total", "Write items"}}),
    [](const auto& info) { return info.param.name; });

// The walk must find exactly what the call query finds, in its order.
TEST(ShellCalls, MatchTheQuery) {
  const std::string source =
      "run_a $(run_b \"$(run_c)\") | run_d && { run_e; } || f() { run_f; }\nVAR=1 run_g `run_h`\n";
  std::vector<graph::Reference> walked;
  for (const graph::Reference& ref : extract(source).references)
    if (ref.role == RefRole::Call) walked.push_back(ref);
  // The file is parsed a second time with tree_sitter_bash so that the query runs on its own tree,
  // apart from the driver's walk.
  auto parsed = ts::parse_file(tree_sitter_bash(), source, "run.sh");
  ASSERT_TRUE(parsed);
  auto queried =
      collect_call_references(parsed->root(), parsed->language(), shell::kCallQuery, Language::Shell, source, "run.sh");
  ASSERT_TRUE(queried);
  // The sizes are asserted equal first so that the loop below never indexes past the end of
  // queried.
  ASSERT_EQ(walked.size(), queried->size());
  for (std::size_t i = 0; i < walked.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(front_end_testing::describe(walked[i]), front_end_testing::describe((*queried)[i]));
  }
}

TEST(ShellBindings, OnlyInsideFunctions) {
  const std::string source =
      "for f in *.txt; do cat $f; done\n"
      "export GLOBAL=1\n"
      "work() {\n"
      "  for f in *.txt; do cat $f; done\n"
      "  local a=1 b c=2\n"
      "  x=1\n"
      "  read line\n"
      "  for ((i=0; i<3; i++)); do :; done\n"
      "}\n";
  const graph::FileFacts facts = extract(source);
  // The top-level for and the export bind nothing. Inside work, the loop variable f binds at its
  // second occurrence in the source. Only the local names that have a value bind, so b is skipped.
  // The plain assignment x=1, read line and the arithmetic for's i bind nothing.
  EXPECT_EQ(binding_rows(facts, BindingKind::Local),
            (Rows{"Local f@" + std::to_string(offset_of(source, "f in", 1)) + " s1",
                  "Local a@" + std::to_string(offset_of(source, "a=1")) + " s1",
                  "Local c@" + std::to_string(offset_of(source, "c=2")) + " s1"}));
  // Neither $f use produces a Read row.
  EXPECT_EQ(names_of(facts, RefRole::Read), Rows{});
}

}  // namespace
}  // namespace vornik::extract

// Solidity scopes and bindings through the driver: contracts, functions and blocks open scopes
// (only their bodies are walked), parameters bind wherever they stand, locals only inside a
// function or block.
#include <gtest/gtest.h>

#include "front_ends/fixture.hpp"

namespace vornik::extract {
namespace {

using graph::BindingKind;
using front_end_testing::offset_of;
using front_end_testing::binding_rows;
using front_end_testing::Rows;
using front_end_testing::scope_rows;

// Every test builds its facts this way, so the offsets in the expected rows are byte positions in
// the source string as given.
graph::FileFacts extract(std::string_view source) {
  return front_end_testing::extract(Language::Solidity, source, "A.sol");
}

// The span runs from the first `from` to just past the first `to` at or after it; e.g. for
// "ab{x}}" with "{" and "}", start is 2, "}" is found at 4, and the result is "[2,5)", so `to`
// must be text whose first match after `from` ends the scope.
std::string span(std::string_view source, std::string_view from, std::string_view to) {
  const std::uint64_t start = offset_of(source, from);
  return "[" + std::to_string(start) + "," + std::to_string(source.find(to, start) + to.size()) + ")";
}

// Contracts, libraries and interfaces open Type scopes under the module; a modifier and a bodiless
// interface function still open Function scopes, the latter ending at its ";".
TEST(SolidityScopes, ContainersFunctionsAndBlocks) {
  const std::string source =
      "contract C {\n"
      "  function f() public { if (ok) { run(); } { inner(); } }\n"
      "  modifier m() { _; }\n"
      "}\n"
      "library L { function g() internal {} }\n"
      "interface I { function h() external; }\n"
      "function free() { }\n";
  // Each row reads id, kind, span and parent id, with "-" for the module's absent parent; ids
  // follow document order, so every parent's id is lower than its children's.
  EXPECT_EQ(scope_rows(extract(source)),
            (Rows{"0 Module [0," + std::to_string(source.size()) + ") -",
                  "1 Type " + span(source, "contract C", "}\n}") + " 0",
                  // The body opens no Block of its own; blocks inside it do.
                  "2 Function " + span(source, "function f", "} }") + " 1",
                  "3 Block " + span(source, "{ run", "}") + " 2",
                  "4 Block " + span(source, "{ inner", "}") + " 2",
                  "5 Function " + span(source, "modifier m", "}") + " 1",
                  "6 Type " + span(source, "library L", "{} }") + " 0",
                  "7 Function " + span(source, "function g", "{}") + " 6",
                  "8 Type " + span(source, "interface I", "; }") + " 0",
                  "9 Function " + span(source, "function h", ";") + " 8",
                  "10 Function " + span(source, "function free", "{ }") + " 0"}));
}

// Scope ids here are 0 Module, 1 the contract, 2 pay, 3 the bare block and 4 the constructor.
TEST(SolidityBindings, ParametersAndLocals) {
  const std::string source =
      "contract C {\n"
      "  uint256 x = 1;\n"
      "  function pay(address to, Coin[] memory coins, uint a) external returns (Receipt r) {\n"
      "    uint256 y = 1;\n"
      "    (uint p, uint q) = (1, 2);\n"
      "    { uint z; }\n"
      "  }\n"
      "  constructor(uint init) {}\n"
      "  event E(uint ev);\n"
      "}\n";
  const graph::FileFacts facts = extract(source);
  // The return value r and the event's ev give no Param row, and init lands in s4 because the
  // nested block in pay takes id 3 first.
  EXPECT_EQ(binding_rows(facts, BindingKind::Param),
            (Rows{"Param to@" + std::to_string(offset_of(source, "to,")) + " s2",
                  "Param coins@" + std::to_string(offset_of(source, "coins")) + " s2",
                  "Param a@" + std::to_string(offset_of(source, "a) ")) + " s2",
                  "Param init@" + std::to_string(offset_of(source, "init)")) + " s4"}));
  // The state variable x lies in the contract's Type scope and binds nothing.
  EXPECT_EQ(binding_rows(facts, BindingKind::Local),
            (Rows{"Local y@" + std::to_string(offset_of(source, "y =")) + " s2",
                  "Local p@" + std::to_string(offset_of(source, "p,")) + " s2",
                  "Local q@" + std::to_string(offset_of(source, "q)")) + " s2",
                  "Local z@" + std::to_string(offset_of(source, "z;")) + " s3"}));
}

}  // namespace
}  // namespace vornik::extract

// Solidity references through the driver: calls (checked against the query they stand for),
// inheritance, imports, type references by context, reads and writes.
#include <gtest/gtest.h>

#include "extract/grammars.hpp"
#include "extract/solidity/passes.hpp"
#include "extract/support.hpp"
#include "front_ends/call_queries.hpp"
#include "front_ends/fixture.hpp"

namespace vornik::extract {
namespace {

using graph::RefRole;
using front_end_testing::names_of;
using front_end_testing::refs_of;
using front_end_testing::Rows;

// Every test here goes through this wrapper, which reads the source as Solidity under A.sol unless
// given a path.
graph::FileFacts extract(std::string_view source, std::string_view path = "A.sol") {
  return front_end_testing::extract(Language::Solidity, source, path);
}

// The walk must find exactly what the call query finds, in its order.
TEST(SolidityCalls, MatchTheQueryTheyStandFor) {
  // The source mixes nested arguments, member calls, chains, emit, revert, new, payable(...), an
  // indexed receiver, a call with {value: ...} options and short names, so the walk and the query
  // are compared on each form.
  const std::string source =
      "contract A {\n"
      "  function f() public {\n"
      "    outer(inner(deep()), token.transfer(first(), msg.sender), a.b.chain().next());\n"
      "    emit Moved(owner); revert Bad(1); new Thing(); payable(to).send(1);\n"
      "    xs[get()].run(); (bool ok, ) = addr.call{value: 1}(\"\"); f(); id(x);\n"
      "  }\n"
      "}\n";
  const graph::FileFacts facts = extract(source);
  // No marks are passed, so only the plain call query is compared.
  front_end_testing::expect_calls_match_queries(
      facts, source, {tree_sitter_solidity(), Language::Solidity, "A.sol", solidity::kCallQuery});
  // This lower bound keeps the comparison from passing on two empty lists.
  EXPECT_GE(front_end_testing::names_of(facts, RefRole::Call).size(), 10u);
}

TEST(SolidityReferences, InheritanceAndImports) {
  const std::string source =
      "import {Token, Vault as V} from \"./Token.sol\";\nimport \"./All.sol\";\nimport * as C from \"./C.sol\";\n"
      "contract Vault is Ownable, Lib.Base, Gen<T> {}\ninterface I is J {}\nlibrary L {}\n";
  const graph::FileFacts facts = extract(source);
  // Only the final name of a dotted or generic parent is recorded, so Lib.Base gives Base and
  // Gen<T> gives Gen. The library L, which has no parent, gives nothing.
  EXPECT_EQ(names_of(facts, RefRole::IsImplementation), (Rows{"Ownable", "Base", "Gen", "J"}));
  // Only the names inside braces are recorded, and under their original names: Vault as V gives
  // Vault@15, just past "import {Token, " (15 bytes). The plain import and the import * as C give
  // no row.
  EXPECT_EQ(refs_of(facts, RefRole::Import), (Rows{"Token@8", "Vault@15"}));
  EXPECT_EQ(front_end_testing::binding_rows(facts, graph::BindingKind::Import),
            (Rows{"Import Token@8 s0", "Import Vault@15 s0"}));
}

TEST(SolidityReferences, TypesByContext) {
  const std::string source =
      "contract C {\n"
      "  mapping(address => Account) accounts;\n"
      "  mapping(Key => mapping(uint => Item[])) nested;\n"
      "  struct S { Member m; }\n"
      "  event E(Evt e);\n"
      "  function pay(address to, Coin[] memory coins) external returns (Receipt r, Lib.Note) {\n"
      "    Local l;\n"
      "  }\n"
      "  modifier only(Role role) { _; }\n"
      "  function cb(function (Inner) external returns (Out) h) public {}\n"
      "}\n";
  const Rows rows = front_end_testing::type_ref_rows(extract(source));
  // Both mapping keys and values are Field types, and elementary types such as address and uint
  // give no row. Lib.Note keeps Note, and Coin[] keeps Coin. Event parameters, the local Local l
  // and the types inside a function type give nothing.
  EXPECT_EQ(rows, (Rows{"Account Field", "Key Field", "Item Field", "Member Field", "Coin ParameterType",
                        "Receipt ReturnType", "Note ReturnType", "Role ParameterType"}));
}

TEST(SolidityReferences, ReadsAndWrites) {
  const std::string source =
      "contract Vault {\n"
      "  uint256 total;\n"
      "  function pay(address recipient, uint256 amount) public {\n"
      "    token.transfer(recipient, amount);\n"
      "    balance += amount;\n"
      "    balances[owner] = 0;\n"
      "    Point memory p = Point({xpos: start, ypos: 2});\n"
      "    uint256 local = total;\n"
      "    obj.field = value;\n"
      "  }\n"
      "  event Moved(address sender);\n"
      "}\n";
  const graph::FileFacts facts = extract(source);
  // A contract's own name, the names of named call arguments (call_struct_argument) and event
  // parameters stand under nodes the read rules do not name, so they are reads.
  EXPECT_EQ(names_of(facts, RefRole::Read),
            (Rows{"Vault", "token", "recipient", "amount", "amount", "balances", "owner", "xpos", "start", "ypos",
                  "total", "obj", "value", "sender"}));
  // The compound assignment balance += amount writes balance. The indexed assignment to
  // balances[owner] and the member assignment to obj.field give no Write and appear only as reads
  // of balances, owner and obj.
  EXPECT_EQ(names_of(facts, RefRole::Write), (Rows{"balance"}));
}

}  // namespace
}  // namespace vornik::extract

// Solidity namespaces, symbols, kinds, visibility and signatures, through the driver.
#include <gtest/gtest.h>

#include "front_ends/fixture.hpp"

namespace vornik::extract {
namespace {

using front_end_testing::Rows;
using front_end_testing::symbol_id_rows;

graph::FileFacts extract(std::string_view source, std::string_view path = "Token.sol") {
  return front_end_testing::extract(Language::Solidity, source, path);
}

TEST(SoliditySymbols, ContainersMembersAndFileLevelDeclarations) {
  const std::string source =
      "pragma solidity ^0.8.0;\n"
      "contract Vault is Base {\n"
      "  uint256 public constant MAX = 10;\n"
      "  uint256 immutable owner;\n"
      "  uint256 total;\n"
      "  string public note = \"not a constant value\";\n"
      "  address private admin;\n"
      "  struct Pair { uint a; uint b; }\n"
      "  enum Color { Red, Green }\n"
      "  event Moved(address from);\n"
      "  error Bad(uint256 code);\n"
      "  type Price is uint256;\n"
      "  modifier onlyOwner() { _; }\n"
      "  constructor(uint x) { total = x; }\n"
      "  fallback() external {}\n"
      "  receive() external payable {}\n"
      "  function pay(uint a) external returns (uint) {}\n"
      "  function pay(address b) public {}\n"
      "  function hidden() private {}\n"
      "  function plain() {}\n"
      "}\n"
      "library Lib { function f() internal {} }\n"
      "interface IFace { function g() external; }\n"
      "function free(uint a) pure returns (uint) { return a; }\n"
      "uint256 constant TOP = 1;\n"
      "struct Top { uint q; }\n";
  EXPECT_EQ(symbol_id_rows(extract(source, "contracts/Vault.sol")),
            (Rows{"Class Vault Public vornik . . . contracts/Vault/Vault#",
                  "Const MAX Public vornik . . . contracts/Vault/Vault#MAX.",
                  "Const owner Internal vornik . . . contracts/Vault/Vault#owner.",
                  "Static total Internal vornik . . . contracts/Vault/Vault#total.",
                  // The word test sees "constant" in the initial value.
                  "Const note Public vornik . . . contracts/Vault/Vault#note.",
                  "Static admin Private vornik . . . contracts/Vault/Vault#admin.",
                  "Struct Pair Public vornik . . . contracts/Vault/Vault#Pair#",
                  "Static a Public vornik . . . contracts/Vault/Vault#Pair#a.",
                  "Static b Public vornik . . . contracts/Vault/Vault#Pair#b.",
                  "Enum Color Public vornik . . . contracts/Vault/Vault#Color#",
                  "Const Red Public vornik . . . contracts/Vault/Vault#Color#Red.",
                  "Const Green Public vornik . . . contracts/Vault/Vault#Color#Green.",
                  "Other Moved Public vornik . . . contracts/Vault/Vault#Moved.",
                  "Other Bad Public vornik . . . contracts/Vault/Vault#Bad.",
                  "TypeAlias Price Public vornik . . . contracts/Vault/Vault#Price#",
                  "Method onlyOwner Internal vornik . . . contracts/Vault/Vault#onlyOwner().",
                  "Method constructor Public vornik . . . contracts/Vault/Vault#constructor().",
                  "Method fallback Public vornik . . . contracts/Vault/Vault#fallback().",
                  "Method receive Public vornik . . . contracts/Vault/Vault#receive().",
                  "Method pay Public vornik . . . contracts/Vault/Vault#pay().",
                  "Method hidden Private vornik . . . contracts/Vault/Vault#hidden().",
                  "Method plain Internal vornik . . . contracts/Vault/Vault#plain().",
                  "Class Lib Public vornik . . . contracts/Vault/Lib#",
                  "Method f Internal vornik . . . contracts/Vault/Lib#f().",
                  "Interface IFace Public vornik . . . contracts/Vault/IFace#",
                  "Method g Public vornik . . . contracts/Vault/IFace#g().",
                  "Function free Internal vornik . . . contracts/Vault/free().",
                  "Const TOP Public vornik . . . contracts/Vault/TOP.",
                  "Struct Top Public vornik . . . contracts/Vault/Top#",
                  "Static q Public vornik . . . contracts/Vault/Top#q.",
                  "Module Vault Public vornik . . . contracts/Vault/"}));
}

TEST(SoliditySymbols, SignaturesStopAtTheBodyOrTheSemicolon) {
  const std::string source =
      "contract C {\n  function f(uint a,\n             uint b) public returns (uint) {\n    return a;\n  }\n"
      "  uint256 public total = 1;\n}\n";
  Rows signatures;
  for (const graph::Symbol& symbol : extract(source).symbols) signatures.push_back(symbol.signature);
  // The parameter list spread over two lines is joined with single spaces. The state variable's
  // signature keeps its initializer but not the semicolon. The module symbol's signature is empty.
  EXPECT_EQ(signatures, (Rows{"contract C", "function f(uint a, uint b) public returns (uint)",
                              "uint256 public total = 1", ""}));
}

}  // namespace
}  // namespace vornik::extract

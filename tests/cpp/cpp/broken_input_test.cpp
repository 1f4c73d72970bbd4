// Broken C++ input gives facts that pass validation.
#include <gtest/gtest.h>

#include "c/c_fixture.hpp"
#include "c/token_soup.hpp"

namespace vornik::extract {
namespace {

using namespace c_testing;

FileFacts extract_cpp(std::string_view source) { return extract(source, "lib/unit.cpp", Language::Cpp); }

// Whatever the parser makes of broken input, the facts pass validation (extract() checks).
TEST(CppBrokenInput, TokenSoupGivesValidFacts) {
  for (unsigned seed = 0; seed < 300; ++seed) {
    FileFacts facts = extract_cpp(token_soup(seed, 120));
    ASSERT_FALSE(facts.symbols.empty()) << seed;
  }
}

}  // namespace
}  // namespace vornik::extract

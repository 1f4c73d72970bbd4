// Ruby scopes and local bindings through the driver.
#include <gtest/gtest.h>

#include "front_ends/fixture.hpp"

namespace vornik::extract {
namespace {

using graph::BindingKind;
using front_end_testing::offset_of;
using front_end_testing::binding_rows;
using front_end_testing::Rows;
using front_end_testing::scope_rows;

// Every source here is extracted as Ruby under the name a.rb, so the rows below depend only on the
// source text.
graph::FileFacts extract(std::string_view source) { return front_end_testing::extract(Language::Ruby, source, "a.rb"); }

TEST(RubyScopes, TypesMethodsAndBlocks) {
  const std::string source =
      "class Foo < Struct.new(:a) { }\n"
      "  class << self\n"
      "    def make(x = ->(y) { y }) = x\n"
      "  end\n"
      "  def run\n"
      "    if ok then items.each do |i| i end end\n"
      "  end\n"
      "end\n"
      "class Bare; end\n"
      "module M\n  list.map { |v| v }\nend\n";
  // Rows read as scope index, kind, half-open byte range and parent index, with - for the file's
  // module; `class << self` starts its own Type at byte 33 under Foo, blocks become Function
  // scopes, and Bare, with nothing inside, still gets a Type.
  const graph::FileFacts facts = extract(source);
  // The superclass's block and the default value's lambda are not walked; `if` adds no scope.
  EXPECT_EQ(scope_rows(facts), (Rows{"0 Module [0,200) -", "1 Type [0,149) 0", "2 Type [33,86) 1",
                                     "3 Function [51,80) 2", "4 Function [89,145) 1", "5 Function [123,135) 4",
                                     "6 Type [150,165) 0", "7 Type [166,199) 0", "8 Function [186,195) 7"}));
}

TEST(RubyBindings, ParametersAndLocalsInMethodsAndBlocks) {
  const std::string source =
      "count = 0\n"
      "class K\n  size = 1\n  def add(a, b = 2, *rest, key: 1, **opts, &blk, (d1, d2))\n"
      "    sum = a\n    if a then more = 1 end\n    @ivar = 1; CONST = 2; total += 1\n"
      "    items.each { |item; shadow| kept = item }\n  end\n"
      "  def twice(x) = x * 2\nend\n";
  const graph::FileFacts facts = extract(source);
  // Offsets are of the needle's first occurrence, so each needle is picked to land on its binding:
  // a bare "a" would hit the a of class.
  auto at_ = [&](std::string_view needle) { return std::to_string(offset_of(source, needle)); };
  // Scope 2 is add, 3 the block and 4 twice; the destructured (d1, d2) gives no Param, while the
  // block-local shadow after the semicolon does.
  EXPECT_EQ(binding_rows(facts, BindingKind::Param),
            (Rows{"Param a@" + at_("a, b") + " s2", "Param b@" + at_("b = 2") + " s2",
                  "Param rest@" + at_("rest") + " s2", "Param key@" + at_("key") + " s2",
                  "Param opts@" + at_("opts") + " s2", "Param blk@" + at_("blk") + " s2",
                  "Param item@" + at_("item;") + " s3", "Param shadow@" + at_("shadow") + " s3",
                  "Param x@" + at_("x)") + " s4"}));
  // count and size outside a method, @ivar, CONST and the compound total += 1 give no Local; more
  // lands in scope 2 because if opens no scope.
  EXPECT_EQ(binding_rows(facts, BindingKind::Local),
            (Rows{"Local sum@" + at_("sum") + " s2", "Local more@" + at_("more") + " s2",
                  "Local kept@" + at_("kept") + " s3"}));
  // Locals and parameters first, in document order, then the definitions; no imports.
  Rows kinds;
  for (const graph::Binding& binding : facts.bindings) kinds.push_back(std::string(graph::name_of(binding.kind)));
  EXPECT_EQ(kinds, (Rows{"Param", "Param", "Param", "Param", "Param", "Param", "Local", "Local", "Param", "Param",
                         "Local", "Param", "Definition", "Definition", "Definition"}));
}

}  // namespace
}  // namespace vornik::extract

// Ruby references through the driver: calls with receivers (checked against the queries they
// stand for), inheritance, reads and writes.
#include <gtest/gtest.h>

#include "extract/grammars.hpp"
#include "extract/ruby/passes.hpp"
#include "extract/support.hpp"
#include "front_ends/call_queries.hpp"
#include "front_ends/fixture.hpp"

namespace vornik::extract {
namespace {

using front_end_testing::CallMark;
using graph::RefRole;
using front_end_testing::names_of;
using front_end_testing::refs_of;
using front_end_testing::Rows;

graph::FileFacts extract(std::string_view source) { return front_end_testing::extract(Language::Ruby, source, "a.rb"); }

/// "name q=<qualifier>" / "name self" of the Call references, in list order.
Rows calls_of(const graph::FileFacts& facts) {
  Rows rows;
  for (const graph::Reference& ref : facts.references) {
    if (ref.role != RefRole::Call) continue;
    std::string row = ref.name;
    if (ref.qualifier) row += " q=" + *ref.qualifier;
    if (ref.self_receiver) row += " self";
    rows.push_back(std::move(row));
  }
  return rows;
}

TEST(RubyCalls, CarryTheirReceiver) {
  const std::string source =
      "require 'json'\n"
      "user.profile.update(name)\n"
      "self.save; self.ab; Foo::Bar.create; Integer(\"3\"); go(1); obj&.meth; run\n"
      "items.each { |x| puts x }\n";
  EXPECT_EQ(calls_of(extract(source)),
            (Rows{"require", "profile q=user", "update q=user.profile", "save self", "create q=Foo::Bar", "meth q=obj",
                  "each q=items", "puts"}));
}

// A character past ASCII is read whole, under any locale: `#Ĥx` (U+0124, whose low byte is `$`)
// and `#ŀx` (U+0140, `@`) in a string are text, not interpolated variables, and `:Ā` (U+0100,
// low byte 0) is a symbol.
TEST(RubyCalls, NoneFromStringTextPastAscii) {
  EXPECT_EQ(calls_of(extract("x = :Ā\ny = \"#Ĥx\"\nz = \"#ŀx\"\nrun()\n")), (Rows{"run"}));
}

// The walk must find exactly what the call query and the self marker find, in their order.
TEST(RubyCalls, MatchTheQueriesTheyStandFor) {
  const std::string source =
      "class A < B\n"
      "  def f(x = make(1))\n"
      "    outer(inner(deep), self.mine(first), recv.meth(arg.other))\n"
      "    a.b.c.chain.next.last(Box.new(Inner.new)) { |y| self.inside(y.map { it.done }) }\n"
      "    foo.bar do |z| zed.call end.then.tap(&:show)\n"
      "    [one, two].each(&method(:visit))\n"
      "    @ivar.send(:x); Mod::Const.build; ->(q) { q.run }.call\n"
      "  end\n"
      "end\n"
      "x = \"#{inter.polated}\"\n";
  const graph::FileFacts facts = extract(source);
  front_end_testing::expect_calls_match_queries(
      facts, source,
      {tree_sitter_ruby(), Language::Ruby, "a.rb", ruby::kCallQuery,
       {{CallMark::Kind::Self, ruby::kSelfQuery}}});
}

TEST(RubyInheritance, SuperclassSimpleNameAnywhere) {
  const std::string source =
      "class User < Model; end\n"
      "class Job < Workers::Base; end\n"
      "module M; include Mixin; end\n"
      "def f; class Local < Parent; end; end\n"
      "class Plain; end\n"
      "Class.new(Skipped)\n";
  using front_end_testing::offset_of;
  // The reference sits at the superclass expression, a qualified one included.
  EXPECT_EQ(refs_of(extract(source), RefRole::IsImplementation),
            (Rows{"Model@" + std::to_string(offset_of(source, "Model")), "Base@" + std::to_string(offset_of(source, "Workers")),
                  "Parent@" + std::to_string(offset_of(source, "Parent"))}));
}

struct ReadWriteCase {
  std::string name, source;
  Rows reads, writes;
};
class RubyReadsWrites : public testing::TestWithParam<ReadWriteCase> {};

TEST_P(RubyReadsWrites, ByParentAndField) {
  const graph::FileFacts facts = extract(GetParam().source);
  EXPECT_EQ(names_of(facts, RefRole::Read), GetParam().reads);
  EXPECT_EQ(names_of(facts, RefRole::Write), GetParam().writes);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RubyReadsWrites,
    testing::Values(
        ReadWriteCase{"assignment", "def f\n  total = price * qty\nend\n", {"price", "qty"}, {"total"}},
        ReadWriteCase{"compound", "total += 1\n", {"total"}, {}},
        ReadWriteCase{"other_targets", "@count = 1; FOO = val; Foo::BAR = 2; one, two = pair; ab = 1\n",
                      {"val", "one", "two", "pair"}, {}},
        ReadWriteCase{"parameters_not_read",
                      "def add(a, first, *rest, key:, opt = dflt, **opts, &blk)\n  first + rest\nend\n",
                      {"dflt", "first", "rest"}, {}},
        ReadWriteCase{"block_parameters", "items.each { |item, (left, right)| item }\n",
                      {"items", "left", "right", "item"}, {}},
        ReadWriteCase{"receiver_and_arguments", "user.profile.update(name)\n", {"user", "name"}, {}},
        ReadWriteCase{"method_names", "def self.build(arg) = arg\ndef plain; end\n", {"arg"}, {}},
        ReadWriteCase{"chained_assignment", "def f\n  aaa = bbb = ccc\nend\n", {"ccc"}, {"aaa", "bbb"}}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace vornik::extract

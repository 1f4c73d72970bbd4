// PHP references through the driver: calls with receivers (checked against the queries they stand
// for), inheritance, imports, type references by context, reads and writes.
#include <gtest/gtest.h>

#include "extract/grammars.hpp"
#include "extract/php/passes.hpp"
#include "extract/support.hpp"
#include "front_ends/call_queries.hpp"
#include "front_ends/fixture.hpp"

namespace vornik::extract {
namespace {

using front_end_testing::CallMark;
using graph::RefRole;
using front_end_testing::offset_of;
using front_end_testing::names_of;
using front_end_testing::refs_of;
using front_end_testing::Rows;

// Returns the facts themselves rather than a Result, so these tests compare rows directly.
graph::FileFacts extract(std::string_view source) { return front_end_testing::extract(Language::Php, source, "a.php"); }

// Builds an expected row as name, `@`, the byte offset of `needle` in `source`, and an optional
// suffix. Needles are long enough to pick the intended occurrence; for example, "save(); foo"
// selects the second `save`.
std::string ref(std::string_view name, std::string_view source, std::string_view needle, std::string_view extra = {}) {
  return std::string(name) + "@" + std::to_string(offset_of(source, needle)) + std::string(extra);
}

TEST(PhpCalls, CarryTheirReceiver) {
  const std::string source =
      "<?php\n$repo->save($user); $this->boot(); $that->save(); foo()->bar(); go(); run();\n"
      "\\App\\foo(); Foo::bar(); $x?->foo(); $f(); new Foo(); $a->b->deep(); $o->$m();\n";
  // Only the listed calls give rows: `$repo` and `$that` become qualifiers, `$this` becomes the
  // self flag, and chained or nested receivers (`foo()->bar`, `$a->b->deep`) give no qualifier.
  // The two-byte `go`, qualified and static calls, nullsafe calls, variable callees, `new` and
  // dynamic method names give no row here.
  EXPECT_EQ(refs_of(extract(source), RefRole::Call),
            (Rows{ref("save", source, "save", " q=repo"), ref("boot", source, "boot", " self"),
                  ref("save", source, "save(); foo", " q=that"), ref("foo", source, "foo()->"),
                  ref("bar", source, "bar();"), ref("run", source, "run"), ref("deep", source, "deep")}));
}

// The walk must find exactly what the call query and the two markers find, in their order.
TEST(PhpCalls, MatchTheQueriesTheyStandFor) {
  // The source mixes inline HTML with a short echo tag, calls in default values, nested arguments,
  // chains, arrow functions, closures with `use`, variable-variable and subscript receivers, and a
  // static call followed by a method.
  const std::string source =
      "<p><?= title() ?></p><?php\n"
      "class A { function f($x = make()) {\n"
      "  outer(inner(deep()), $this->mine(first()), $recv->meth($arg->other()));\n"
      "  $a->b()->chain()->last(new Box(wrap()));\n"
      "  $fn = fn($y) => $y->call(helper($y));\n"
      "  $g = function() use ($z) { return $this->inside($z->map(fn() => done())); };\n"
      "  $$dyn->meth(); ${'x'}->name(); $list[0]->item(); self::stat()->after();\n"
      "} }\n";
  const graph::FileFacts facts = extract(source);
  // The walk's calls must equal those from `php::kCallQuery` once the receiver marks and the self
  // marks are applied; the self mark also takes `php::kSelfReceiver`.
  front_end_testing::expect_calls_match_queries(
      facts, source,
      {tree_sitter_php(), Language::Php, "a.php", php::kCallQuery,
       {{CallMark::Kind::Receiver, php::kReceiverQuery},
        {CallMark::Kind::Self, php::kSelfQuery, php::kSelfReceiver}}});
}

TEST(PhpInheritance, ExtendsAndImplementsOfClassesAndInterfaces) {
  const std::string source =
      "<?php\nclass A extends \\Base\\Model implements HasName, \\Countable {}\n"
      "interface I extends namespace\\J, K {}\n"
      "trait T {} enum E implements Skipped {} $o = new class extends AlsoSkipped {};\n"
      "function f() { class Local extends Inner {} }\n";
  // A qualified parent is named by its last segment but placed at the start of the whole name,
  // leading backslash or `namespace\` included. The trait, the enum's `implements` and the
  // anonymous class's `extends` give no rows, while a class declared inside a function still does.
  EXPECT_EQ(refs_of(extract(source), RefRole::IsImplementation),
            (Rows{ref("Model", source, "\\Base"), ref("HasName", source, "HasName"),
                  ref("Countable", source, "\\Countable"), ref("J", source, "namespace\\J"), ref("K", source, "K {"),
                  ref("Inner", source, "Inner")}));
}

TEST(PhpImports, FirstNameOfEachClause) {
  const std::string source =
      "<?php\nuse App\\Models\\User as U;\nuse Foo;\nuse A\\{B, C as D};\nuse function x\\y;\nuse const P\\Q;\n"
      "class K { use Tr; }\n";
  const graph::FileFacts facts = extract(source);
  // Each clause gives its last segment, placed at the start of its path. The grouped `use` gives
  // `B` and `C`, not the alias `D`, and the trait `use Tr;` inside the class gives no import.
  EXPECT_EQ(refs_of(facts, RefRole::Import),
            (Rows{ref("User", source, "App\\"), ref("Foo", source, "Foo"), ref("B", source, "B,"),
                  ref("C", source, "C as"), ref("y", source, "x\\y"), ref("Q", source, "P\\Q")}));
  // No module path: each binds with an empty one.
  EXPECT_EQ(front_end_testing::binding_rows(facts, graph::BindingKind::Import).size(), 6u);
  for (const graph::Binding& binding : facts.bindings) {
    if (binding.kind == graph::BindingKind::Import) {
      EXPECT_EQ(binding.target, graph::BindingTarget::import(""));
    }
  }
}

TEST(PhpTypes, ReturnTypeBeforeParametersThenFieldsAndPromotions) {
  const std::string source =
      "<?php\nfunction f(?Foo $a, int $b, A|B $c, (C&D)|null $d, ...$e): \\X\\Y {}\n"
      "class K {\n  private Repo|namespace\\Sub $r;\n  function __construct(private Svc $s, Arg ...$v) {}\n"
      "  function g(): static { return fn(Skip $q): Skipped => 1; }\n}\n"
      "try {} catch (Ex $ex) {}\n";
  // The return type `Y` comes first although it follows the parameters in the text. `int`, the
  // `(C&D)|null` group, the variadic's `Arg`, the arrow function's return type `Skipped` and the
  // catch type `Ex` give no rows, while `static` does and union members count one by one.
  EXPECT_EQ(refs_of(extract(source), RefRole::TypeRef),
            (Rows{ref("Y", source, "\\X\\Y", " ctx=ReturnType"), ref("Foo", source, "Foo", " ctx=ParameterType"),
                  ref("A", source, "A|B", " ctx=ParameterType"), ref("B", source, "B $c", " ctx=ParameterType"),
                  ref("Repo", source, "Repo", " ctx=Field"), ref("Sub", source, "namespace\\Sub", " ctx=Field"),
                  ref("Svc", source, "Svc", " ctx=ParameterType"), ref("static", source, "static", " ctx=ReturnType"),
                  ref("Skip", source, "Skip", " ctx=ParameterType")}));
}

// `name` becomes the test's name; `reads` and `writes` are the expected names for each role, in
// order.
struct ReadWriteCase {
  std::string name, source;
  Rows reads, writes;
};
class PhpReadsWrites : public testing::TestWithParam<ReadWriteCase> {};

TEST_P(PhpReadsWrites, ByParentAndField) {
  const graph::FileFacts facts = extract(GetParam().source);
  EXPECT_EQ(names_of(facts, RefRole::Read), GetParam().reads);
  EXPECT_EQ(names_of(facts, RefRole::Write), GetParam().writes);
}

// In these cases only a plain variable on the left of `=` is a write, and chained `=` writes every
// target. Compound assignments, subscripts, properties, destructuring, `=&` and foreach variables
// are reads, parameters and declared or promoted names give no read, and the two-byte `$id` gives
// nothing.
INSTANTIATE_TEST_SUITE_P(
    Cases, PhpReadsWrites,
    testing::Values(
        ReadWriteCase{"call_receiver_and_argument", "<?php $repo->save($user);", {"repo", "user"}, {}},
        ReadWriteCase{"this", "<?php $this->boot();", {"this"}, {}},
        ReadWriteCase{"short_names", "<?php $id; $ids;", {"ids"}, {}},
        ReadWriteCase{"assignment", "<?php $total = $total + $price;", {"total", "price"}, {"total"}},
        ReadWriteCase{"compound", "<?php $acc .= $x; $sum += $val;", {"acc", "sum", "val"}, {}},
        ReadWriteCase{"other_targets", "<?php $arr[1] = $one; $obj->p = $two; [$aaa, $bbb] = $pair; $ref =& $src;",
                      {"arr", "one", "obj", "two", "aaa", "bbb", "pair", "ref", "src"}, {}},
        ReadWriteCase{"foreach_value", "<?php foreach ($items as $item) { echo $item; }", {"items", "item"}, {}},
        ReadWriteCase{"foreach_pair", "<?php foreach ($map as $key => $value) {}", {"map", "key", "value"}, {}},
        ReadWriteCase{"parameters", "<?php function f($arg, ...$rest) { return $arg; }", {"arg"}, {}},
        ReadWriteCase{"promotion_and_property", "<?php class K { public $items; function __construct(private $repo) {} }",
                      {"items"}, {}},
        ReadWriteCase{"variable_variable", "<?php $$name = 1;", {"name"}, {}},
        ReadWriteCase{"nested_assignment", "<?php $aaa = $bbb = $ccc;", {"ccc"}, {"aaa", "bbb"}}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace vornik::extract

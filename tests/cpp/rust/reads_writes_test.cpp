// Rust calls, reads, field accesses and writes.
#include "rust/rust_facts.hpp"

namespace vornik::extract::rust_testing {
namespace {

using graph::RefRole;

struct UseCase {
  std::string name;
  std::string body;  // inside `fn f(val: u8) { ... }`
  std::vector<std::string> expected;  // "Role name ..." without bytes
};

// Keeps Call, Read and Write references and drops the byte position from each description.
// "price@24 x" becomes "price x". When no space follows, find_first_of gives npos and the erase
// runs to the end of the text.
std::vector<std::string> value_refs(const graph::FileFacts& facts) {
  std::vector<std::string> out;
  for (const graph::Reference& ref : facts.references) {
    if (ref.role != RefRole::Call && ref.role != RefRole::Read && ref.role != RefRole::Write) continue;
    std::string text = describe(ref);
    text.erase(text.find('@'), text.find_first_of(' ', text.find('@')) - text.find('@'));
    out.push_back(std::string(graph::name_of(ref.role)) + " " + text);
  }
  return out;
}

class RustValueRefs : public ::testing::TestWithParam<UseCase> {};

TEST_P(RustValueRefs, AreFound) {
  // Each body is wrapped in `fn f(val: u8) { ... }`.
  EXPECT_EQ(value_refs(extract("fn f(val: u8) { " + GetParam().body + " }")), GetParam().expected);
}

// These cases show that names of one or two characters (x, p, ab) give no reference, though a
// short qualifier such as `m` stays. Calls are listed before reads. A callee, a method name, a let
// or closure pattern and anything inside a macro are not reads.
INSTANTIATE_TEST_SUITE_P(
    Cases, RustValueRefs,
    ::testing::Values(
        UseCase{"operands", "let total = price * count;", {"Read price", "Read count"}},
        UseCase{"called_function_is_no_read", "let (first, rest) = split(list);",
                {"Call split", "Read first", "Read rest", "Read list"}},
        UseCase{"let_and_short", "let mut acc = 0; x = y;", {}},
        UseCase{"for_loop", "for item in items {}", {"Read item", "Read items"}},
        UseCase{"compound_write", "total += delta;", {"Read delta", "Write total"}},
        UseCase{"self_field_write", "self.count += 1;", {"Read count self"}},
        UseCase{"qualified_field", "config.timeout;", {"Read config", "Read timeout q=config"}},
        UseCase{"short_field", "p.x;", {}},
        UseCase{"method_callee_is_no_field_read", "self.items.push(v);", {"Call push", "Read items self"}},
        UseCase{"chain_outer_first", "outer.inner.leaf;", {"Read outer", "Read leaf", "Read inner q=outer"}},
        UseCase{"tuple_field", "pair.0;", {"Read pair"}},
        UseCase{"macro_contents_skipped", "vec![count, total.len()]; println!(\"{}\", value);", {}},
        UseCase{"calls_and_receivers",
                "self.run(); conn.exec(); m::load(); a::b::Type::make(); the.chain.go(); ab(); build(x)();",
                {"Call run self", "Call exec q=conn", "Call load q=m", "Call make q=a::b::Type", "Call build",
                 "Read conn", "Read the", "Read chain q=the"}},
        UseCase{"field_assignment_no_write", "s.field = 3; *ptr = 4; arr[0] = 5;",
                {"Read ptr", "Read arr", "Read field q=s"}},
        UseCase{"patterns_read_deeper", "match opt { Some(inner) => inner, _ => val };",
                {"Read opt", "Read Some", "Read inner", "Read inner", "Read val"}},
        UseCase{"struct_shorthand", "Point { xyz, abc: def };", {"Read xyz", "Read def"}},
        UseCase{"closure_params_not_read", "let f = |arg, mut other| arg;", {"Read arg"}},
        UseCase{"generic_method", "self.get::<u8>(); data.parse::<Item>();", {"Read data", "Read get self", "Read parse q=data"}}),
    [](const auto& info) { return info.param.name; });

TEST(RustValueRefs, DeclarationsAndUsesAreNoReads) {
  const graph::FileFacts facts = extract(
      "use std::io::Write;\nmod network;\nconst LIMIT: u8 = 1;\nstatic TABLE: u8 = 2;\nstruct Item;\ntrait Tr {}\n"
      "enum Kind {}\ntype Alias = u8;\nfn main() {}\n");
  // Item declarations and `use` paths produce no value references at all.
  EXPECT_EQ(value_refs(facts), std::vector<std::string>{});
}

TEST(RustValueRefs, PositionsAndPassOrder) {
  // all_refs lists every role. The call pass comes first, then reads in source order, then writes.
  // `total` in `total +=` is a Write, while its second occurrence, in `run(total)`, is the Read.
  constexpr std::string_view kSource = "fn f() { total += cfg.delta; run(total); }";
  const graph::FileFacts facts = extract(kSource);
  const std::vector<std::string> expected = {
      "Call " + at(kSource, "run", "run"),
      "Read " + at(kSource, "cfg", "cfg"),
      "Read " + at(kSource, "total", "total", 1),
      "Read " + at(kSource, "delta", "delta", 0, " q=cfg"),
      "Write " + at(kSource, "total", "total"),
  };
  EXPECT_EQ(all_refs(facts), expected);
}

}  // namespace
}  // namespace vornik::extract::rust_testing

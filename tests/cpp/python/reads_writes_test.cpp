// Python reads and writes of names: which identifiers count, and the 3-byte floor.
#include "python/facts.hpp"

namespace vornik::extract::testing {
namespace {

using graph::RefRole;

/// Names only: positions are checked where they matter.
std::vector<std::string> names_of(const graph::FileFacts& facts, RefRole role) {
  // Keeps extraction order and drops positions, so each comparison checks which names appear, how
  // often, and in what sequence.
  std::vector<std::string> out;
  for (const graph::Reference& ref : facts.references)
    if (ref.role == role) out.push_back(ref.name);
  return out;
}

// One parameterized case: a unique identifier-like name that becomes the gtest suffix, the Python
// source, and the expected read and write names in extraction order; an empty list means that role
// must not appear at all.
struct AccessCase {
  std::string name, source;
  std::vector<std::string> reads, writes;
};
class PythonAccess : public ::testing::TestWithParam<AccessCase> {};

TEST_P(PythonAccess, ReadsAndWrites) {
  const AccessCase& c = GetParam();
  const graph::FileFacts facts = extract(c.source);
  EXPECT_EQ(names_of(facts, RefRole::Read), c.reads);
  EXPECT_EQ(names_of(facts, RefRole::Write), c.writes);
}

// Some cases pin non-obvious choices: in a chained assignment only the rightmost name reads, an
// augmented, tuple or `with` target counts as a read rather than a write, lambda parameters read
// once per occurrence, and two-letter names give nothing in either role.
INSTANTIATE_TEST_SUITE_P(
    Cases, PythonAccess,
    ::testing::Values(
        AccessCase{"call_arguments_not_callee", "run(value)\n", {"value"}, {}},
        AccessCase{"attribute_object_not_member", "obj.attr.deep\n", {"obj"}, {}},
        AccessCase{"assignment", "total = count\n", {"count"}, {"total"}},
        AccessCase{"chained_outer_first", "aaa = bbb = ccc\n", {"ccc"}, {"aaa", "bbb"}},
        AccessCase{"short_names", "ab = cd\nab += cd\n", {}, {}},
        AccessCase{"definition_names_and_parameters",
                   "def func(param, typed: Kind, dflt=value, tdef: Kind = other, *args, **kwargs): pass\n",
                   {"value", "other"}, {}},
        AccessCase{"class_name_and_bases", "class Name(Base, metaclass=Meta): pass\n",
                   {"Base", "metaclass", "Meta"}, {}},
        AccessCase{"keyword_argument_name", "run(key=val)\n", {"key", "val"}, {}},
        AccessCase{"lambda_parameters", "fun = lambda item: item\n", {"item", "item"}, {"fun"}},
        AccessCase{"loop_target", "for item in items: pass\n", {"item", "items"}, {}},
        AccessCase{"augmented_target", "count += step\n", {"count", "step"}, {}},
        AccessCase{"tuple_target", "aaa, bbb = ccc\n", {"aaa", "bbb", "ccc"}, {}},
        AccessCase{"attribute_target", "obj.attr = val\n", {"obj", "val"}, {}},
        AccessCase{"with_target", "with opener as handle: pass\n", {"opener", "handle"}, {}},
        AccessCase{"global_names", "def f():\n    global counter\n", {"counter"}, {}},
        AccessCase{"decorator", "@cache\ndef f(): pass\n", {"cache"}, {}},
        AccessCase{"imports", "import os.path\nfrom abc import xyz as alias\n", {}, {}},
        AccessCase{"annotations", "def f(arg: Kind) -> Kind: pass\nval: Kind = 1\n", {}, {"val"}},
        // The grammar gives dotted annotations and `|` unions as expressions, whose names read.
        AccessCase{"expression_annotations", "val: mod.Kind | None = 1\n", {"mod"}, {"val"}},
        AccessCase{"walrus", "if (got := fetch()): pass\n", {"got"}, {}},
        AccessCase{"in_function_body", "def f():\n    result = compute(arg)\n    return result\n",
                   {"arg", "result"}, {"result"}}),
    [](const auto& info) { return info.param.name; });

TEST(PythonAccess, PositionedAtTheIdentifier) {
  constexpr std::string_view source = "x = 1\nresult = other\n";
  const graph::FileFacts facts = extract(source);
  EXPECT_EQ(refs_of(facts, RefRole::Write), std::vector<std::string>{"result@6"});
  EXPECT_EQ(refs_of(facts, RefRole::Read), std::vector<std::string>{"other@15"});
  // front() is the read only because reads are listed before writes; the ASSERT stops the test
  // before the occurrence fields are checked against the wrong reference.
  const graph::Reference& read = facts.references.front();  // reads come before writes
  ASSERT_EQ(read.role, RefRole::Read);
  EXPECT_EQ(read.occ.line, 2u);
  EXPECT_EQ(read.occ.col, 9u);
  // No path was passed to extract, and this is the file name the reference then carries.
  EXPECT_EQ(read.occ.file, "pkg/mod.py");
}

// The '\xff' byte inside the string is not valid UTF-8.
TEST(PythonAccess, TextThatIsNotUtf8ReadsAsReplacement) {
  // Stray bytes become error nodes of their own, so names stay valid; a definition holding
  // one reads as the replacement text.
  const std::string source = "def handler():\n    return '\xff'\nvalue = handler()\n";
  const graph::FileFacts facts = extract(source);
  // Three symbols: handler, value, and the module symbol that extraction appends last.
  ASSERT_EQ(facts.symbols.size(), 3u);
  EXPECT_EQ(facts.symbols[0].name, "handler");
  EXPECT_EQ(facts.symbols[0].signature, "<invalid utf8>");
  EXPECT_EQ(facts.symbols[1].signature, "value = handler()");
  // The bad byte spoils only the signature text: the call to handler is still recorded by name.
  EXPECT_EQ(names_of(facts, RefRole::Call), std::vector<std::string>{"handler"});
}

}  // namespace
}  // namespace vornik::extract::testing

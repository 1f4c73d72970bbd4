// HCL blocks, traversal references, the one scope and the bindings through the driver.
#include <gtest/gtest.h>

#include "front_ends/fixture.hpp"

namespace vornik::extract {
namespace {

using graph::RefRole;
using front_end_testing::refs_of;
using front_end_testing::Rows;
using front_end_testing::scope_rows;

graph::FileFacts extract(std::string_view source, std::string_view path = "main.tf") {
  return front_end_testing::extract(Language::Hcl, source, path);
}

/// "Kind name Visibility <display string> |signature|" per symbol.
Rows symbol_rows(const graph::FileFacts& facts) {
  Rows rows;
  for (const graph::Symbol& symbol : facts.symbols)
    rows.push_back(std::string(graph::name_of(symbol.kind)) + " " + symbol.name + " " +
                   std::string(graph::name_of(symbol.visibility)) + " " + symbol.id.to_scip_string() + " |" +
                   symbol.signature + "|");
  return rows;
}

TEST(HclFrontEnd, AResourceAndItsReference) {
  const std::string source = "resource \"aws_instance\" \"web\" {\n  ami = var.ami_id\n}\n";
  const graph::FileFacts facts = extract(source);
  EXPECT_EQ(symbol_rows(facts), (Rows{"Resource web Public vornik . . . aws_instance/web# |resource \"aws_instance\" \"web\"|",
                                      "Module main Public vornik . . . main/ ||"}));
  EXPECT_EQ(refs_of(facts, RefRole::TypeRef), (Rows{"ami_id@40 q=var"}));
  ASSERT_EQ(facts.references.size(), 1u);
  EXPECT_EQ(facts.references[0].scope, 0u);
  EXPECT_FALSE(facts.references[0].type_ref_ctx);
  EXPECT_EQ(scope_rows(facts), (Rows{"0 Module [0," + std::to_string(source.size()) + ") -"}));
  EXPECT_EQ(front_end_testing::binding_rows(facts, graph::BindingKind::Definition), (Rows{"Definition web@0 s0"}));
  EXPECT_EQ(facts.bindings.size(), 1u);
}

TEST(HclBlocks, ResourceDataAndModuleAtTheTop) {
  const std::string source =
      "data \"aws_ami\" \"ubuntu\" { most_recent = true }\n"
      "module \"vpc\" { source = \"./vpc\" }\n"
      "resource aws_instance bare {}\n"
      "resource \"one_label\" {}\n"
      "variable \"region\" {}\n"
      "output \"id\" { value = 1 }\n"
      "resource \"a\" \"b\" \"extra\" { resource \"nested\" \"no\" {} }\n"
      "top = 1\n";
  EXPECT_EQ(symbol_rows(extract(source, "infra/network.tf")),
            (Rows{"Resource ubuntu Public vornik . . . data/aws_ami/ubuntu# |data \"aws_ami\" \"ubuntu\"|",
                  "Module vpc Public vornik . . . module/vpc# |module \"vpc\"|",
                  "Resource bare Public vornik . . . aws_instance/bare# |resource aws_instance bare|",
                  "Resource b Public vornik . . . a/b# |resource \"a\" \"b\" \"extra\"|",
                  "Module network Public vornik . . . network/ ||"}));
}

/// "name q=qualifier" per reference.
Rows reference_rows(const graph::FileFacts& facts) {
  Rows rows;
  for (const graph::Reference& ref : facts.references) rows.push_back(ref.name + " q=" + ref.qualifier.value_or("-"));
  return rows;
}

struct TraversalCase {
  std::string name, expression;
  Rows references;  // "name q=qualifier"
};
class HclTraversals : public testing::TestWithParam<TraversalCase> {};

TEST_P(HclTraversals, NameTheirFirstStep) {
  const TraversalCase& c = GetParam();
  EXPECT_EQ(reference_rows(extract("x = " + c.expression + "\n")), c.references);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HclTraversals,
    testing::Values(TraversalCase{"variable", "var.region", {"region q=var"}},
                    TraversalCase{"resource_attribute", "aws_instance.web.id", {"web q=aws_instance"}},
                    TraversalCase{"data_source", "data.aws_ami.ubuntu.id", {"aws_ami q=data"}},
                    TraversalCase{"call_arguments", "length(var.subnets)", {"subnets q=var"}},
                    TraversalCase{"template", "\"${local.name}-x\"", {"name q=local"}},
                    TraversalCase{"index_not_walked", "aws_instance.web[count.index].id", {"web q=aws_instance"}},
                    TraversalCase{"bare_name", "count", {}},
                    TraversalCase{"index_first", "list[var.i]", {"i q=var"}},
                    TraversalCase{"short_names", "a.b", {"b q=a"}},
                    TraversalCase{"object", "{ key = module.vpc.vpc_id }", {"vpc q=module"}}),
    [](const auto& info) { return info.param.name; });

// A file of one bare object declares nothing: its Module symbol is all.
TEST(HclFrontEnd, ABareObjectDeclaresNothing) { EXPECT_EQ(extract("{ \"a\" = 1 }").symbols.size(), 1u); }

// A broken template before a resource. In a quoted template or a heredoc, an unknown directive made
// the scanner open a heredoc in error recovery, which no line closed. In a heredoc, a broken
// interpolation or directive left its context open (its `}` read as a bracket), so no line ended
// the heredoc: the resource after it was lost either way, and so was a heredoc after it. A heredoc
// whose `%{ if }` or `%{ for }` never ends read its own end as text. In a quoted template, an
// interpolation that recovery opened inside one left open was never closed, and strings and code
// changed places to the end of the block.
struct BrokenTemplateCase {
  std::string name, broken;
  Rows references;  // "name q=qualifier"
};
class HclBrokenTemplates : public testing::TestWithParam<BrokenTemplateCase> {};

TEST_P(HclBrokenTemplates, TheResourceAfterKeepsItsFacts) {
  const BrokenTemplateCase& c = GetParam();
  const graph::FileFacts facts = extract(c.broken + "resource \"a\" \"after\" { v = var.kept }\n");
  EXPECT_EQ(symbol_rows(facts), (Rows{"Resource after Public vornik . . . a/after# |resource \"a\" \"after\"|",
                                      "Module main Public vornik . . . main/ ||"}));
  Rows expected = c.references;
  expected.push_back("kept q=var");
  EXPECT_EQ(reference_rows(facts), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HclBrokenTemplates,
    testing::Values(
        BrokenTemplateCase{"quoted_unknown_directive", "x = \"a%{ els }b\"\n", {}},
        BrokenTemplateCase{"quoted_directive_after_interpolation", "x = \"${a}%{ x }\"\n", {}},
        BrokenTemplateCase{"quoted_else_alone", "x = \"a%{ else }b\"\n", {}},
        BrokenTemplateCase{"heredoc_unknown_directive", "x = <<EOT\n%{ els }\nEOT\n", {}},
        BrokenTemplateCase{"heredoc_call", "x = <<EOT\nbody ${a(}\nEOT\n", {}},
        BrokenTemplateCase{"heredoc_operator", "x = <<EOT\nbody ${a +}\nEOT\n", {}},
        BrokenTemplateCase{"indented_heredoc_arguments", "x = <<-EOT\n  ${f(a,}\n  EOT\n", {}},
        BrokenTemplateCase{"heredoc_if_without_condition", "x = <<EOT\n%{ if }\nEOT\n", {}},
        BrokenTemplateCase{"text_after_the_break", "x = <<EOT\nbody ${a(} tail\nEOT\n", {}},
        BrokenTemplateCase{"interpolation_after_the_break", "x = <<EOT\n${a(} tail ${var.q}\nEOT\n", {"q q=var"}},
        BrokenTemplateCase{"two_breaks", "x = <<EOT\n${a(}\n${b +}\nEOT\n", {}},
        BrokenTemplateCase{"locals_call", "locals {\n  x = <<EOT\nbody ${a(}\nEOT\n}\n", {}},
        BrokenTemplateCase{"locals_operator", "locals {\n  x = <<EOT\nbody ${a +}\nEOT\n}\n", {}},
        BrokenTemplateCase{"locals_indented_arguments", "locals {\n  x = <<-EOT\n    ${f(a,}\n    EOT\n}\n", {}},
        BrokenTemplateCase{"locals_if_without_condition", "locals {\n  x = <<EOT\n%{ if }\nEOT\n}\n", {}},
        BrokenTemplateCase{"heredoc_in_an_interpolation", "x = <<EOT\n${<<EOF\n${a(}\nEOF\n}\nEOT\n", {}},
        BrokenTemplateCase{"a_heredoc_after", "x = <<EOT\n${a(}\nEOT\ny = <<EOF\n${var.z}\nEOF\n", {"z q=var"}},
        BrokenTemplateCase{"heredoc_if_left_open", "x = <<EOT\n%{ if a }\nEOT\n", {}},
        BrokenTemplateCase{"heredoc_for_left_open", "x = <<EOT\n%{ for x in a }\nEOT\n", {}},
        BrokenTemplateCase{"heredoc_else_left_open", "x = <<EOT\n%{ if a }b%{ else }\nEOT\n", {}},
        BrokenTemplateCase{"indented_heredoc_if_left_open", "x = <<-EOT\n  %{ if a }\n  EOT\n", {}},
        BrokenTemplateCase{"locals_for_left_open", "locals {\n  x = <<EOT\n%{ for x in a }\nEOT\n}\n", {}},
        BrokenTemplateCase{"quoted_missing_brace", "name = \"${local.a-cluster${var.suffix}\"\n", {"a-cluster q=local"}},
        BrokenTemplateCase{"quoted_interpolation_left_open", "a = \"x:${b.c:d:${e}:f\"\n", {"c q=b"}},
        BrokenTemplateCase{"locals_quoted_missing_brace",
                           "locals {\n  name = \"${local.a-cluster${var.suffix}\"\n  sa = var.sa\n}\n",
                           {"a-cluster q=local", "sa q=var"}},
        BrokenTemplateCase{"locals_quoted_interpolation_left_open",
                           "locals {\n  a = \"x:${b.c:d:${e}:f\"\n  sa = var.sa\n}\n", {"c q=b", "sa q=var"}}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace vornik::extract

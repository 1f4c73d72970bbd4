/*
 * Checks the references the ECMAScript extractor emits: calls with their receiver qualifier and
 * self flag, heritage, type references with their position context, reads and writes, and SQL
 * table references from configured query-binding rules. One test rebuilds the call list from
 * tree-sitter queries, using collect_call_references and the two receiver-marking passes, and
 * requires the walk to produce the same list. Another test pins the order in which the passes
 * append to FileFacts.references. Rows come from the fixture's refs_of, names_of and type_ref_rows
 * helpers.
 */
#include <algorithm>

#include <gtest/gtest.h>

#include "ecma_fixture.hpp"
#include "extract/frontends.hpp"
#include "extract/grammars.hpp"
#include "extract/support.hpp"
#include "extract/ts.hpp"

namespace vornik::extract {
namespace {

using ecma_testing::extract;
using ecma_testing::names_of;
using ecma_testing::refs_of;
using ecma_testing::references_of;
using graph::RefRole;
using graph::TypeRefContext;
using Rows = std::vector<std::string>;

TEST(EcmaCalls, CarryTheirReceiver) {
  const std::string source =
      "run(); go(); db.query(); this.save(); a.b.fetch(); fn()(); arr[0](); super(); new Make();\n"
      "obj?.opt(); this.#priv(); x.require(); require('m');\n";
  graph::FileFacts facts = extract("c.ts", source);
  // The byte locates the callee name: "run(); go(); " takes 13 bytes and "db." 3 more, so query
  // sits at 16. An identifier receiver gives q= and this gives self, while a longer chain like a.b
  // gives neither. arr[0](), super(), new Make(), this.#priv() and both require calls give no row.
  EXPECT_EQ(refs_of(facts, RefRole::Call), (Rows{"run@0", "query@16 q=db", "save@30 self", "fetch@42",
                                                  "opt@95 q=obj"}));
}

// The walk must find what the call, self and receiver queries find, in their order: a callee
// is reached where the query cursor completes its match, so chained and nested calls interleave.
TEST(EcmaCalls, MatchTheQueriesTheyStandFor) {
  const std::string source =
      "load().then(done).catch(fail);\n"
      "outer(inner(deep()), this.self(first()), recv.meth(arg.other()));\n"
      "a.b.c.chain().next().last();\n"
      "const f = () => wrap(function () { return this.inside(make()); });\n"
      "tagged`t${call()}`; (grouped)(); cond ? yes() : nope();\n"
      "class K { m() { super.parent(); this.own(); } }\n";
  BindingRules no_rules;
  Result<graph::FileFacts> facts = extract_ecmascript(source, "q.ts", Language::TypeScript, &no_rules);
  ASSERT_TRUE(facts);
  std::vector<graph::Reference> walked = references_of(*facts, RefRole::Call);
  // Query results carry no scope, so the walked references drop theirs before the comparison.
  for (graph::Reference& ref : walked) ref.scope.reset();

  // q.ts parses with the plain typescript grammar, the one a ".ts" path selects.
  auto parsed = ts::parse_file(tree_sitter_typescript(), source, "q.ts");
  ASSERT_TRUE(parsed);
  const Language lang = Language::TypeScript;
  // A callee is a bare identifier or the property name of a member expression; other call shapes
  // have no capture.
  auto queried = collect_call_references(
      parsed->root(), parsed->language(),
      "(call_expression function: [(identifier) @callee (member_expression property: (property_identifier) @callee)])",
      lang, source, "q.ts");
  ASSERT_TRUE(queried);
  // The walk never reports require as a call, so the query list drops it by name.
  std::erase_if(*queried, [](const graph::Reference& ref) { return ref.name == "require"; });
  // Marks calls whose receiver is this as self calls.
  ASSERT_TRUE(mark_self_receiver_calls(
      parsed->root(), parsed->language(),
      "(call_expression function: (member_expression object: (this) property: (property_identifier) @callee))", lang,
      source, *queried, std::nullopt));
  // Records an identifier receiver as the call's qualifier; deeper chains get none.
  ASSERT_TRUE(mark_receiver_qualifier_calls(
      parsed->root(), parsed->language(),
      "(call_expression function: (member_expression object: (identifier) @receiver property: "
      "(property_identifier) @callee))",
      lang, source, *queried));
  // Equality also covers order, so the walk must emit each call where the query cursor would
  // complete its match.
  EXPECT_EQ(walked, *queried);
  // Keeps the two lists from agreeing only because they are nearly empty.
  EXPECT_GE(walked.size(), 20u);
}

TEST(EcmaInheritance, ComesFromClassAndInterfaceHeritageOnly) {
  const std::string source =
      "class A extends Base implements I, ns.J<T> {}\n"
      "class M extends mixin(Base) {}\n"
      "abstract class Z extends Base implements I {}\n"
      "const E = class extends Base {};\n"
      "interface F extends G, ns.H<X>, Array<string> {}\n";
  graph::FileFacts facts = extract("h.ts", source);
  // The extends and implements entries of A, M and interface F give IsImplementation references. A
  // qualified or generic type keeps only its last name without arguments, while a call such as
  // mixin(Base) keeps its full text.
  EXPECT_EQ(names_of(facts, RefRole::IsImplementation), (Rows{"Base", "I", "J", "mixin(Base)", "G", "H", "Array"}));
  const graph::Reference j = references_of(facts, RefRole::IsImplementation)[2];
  // The reference for J sits at the start of the qualified name ns.J, not at J.
  EXPECT_EQ(j.occ.byte, source.find("ns.J"));
}

TEST(EcmaTypeRefs, TakeTheContextOfTheirPosition) {
  const std::string source =
      "function f(m: Map<string, User>, o?: A | (B & C), r: readonly Item[]): Out[] { return m; }\n"
      "const g = (x: Promise<ns.Deep>): ns.Top => x;\n"
      "interface P { t: T; cb: (p: Param) => Ret; }\n"
      "class Q { field: Field; m(): Res {} }\n"
      "let v: Annotated = 1;\n"
      "type Alias = { inner: Inner; };\n"
      "function h(): 'lit' | void | { x: Obj } {}\n";
  graph::FileFacts facts = extract("t.ts", source);
  // The context comes from the nearest enclosing position. Parameter annotations, including union
  // and intersection members, give ParameterType; type arguments give GenericArg; interface, class
  // and type-literal members give Field; a return annotation gives ReturnType. Array element types
  // such as Out[] and readonly Item[] get Other, even in a return or parameter position. Qualified
  // names keep their last part, and literal and void types give nothing.
  EXPECT_EQ(front_end_testing::type_ref_rows(facts),
            (Rows{"Out Other", "Map ParameterType", "User GenericArg", "A ParameterType", "B ParameterType",
                  "C ParameterType", "Item Other", "Top ReturnType", "Promise ParameterType", "Deep GenericArg",
                  "T Field", "Param ParameterType", "Field Field", "Res ReturnType", "Inner Field", "Obj Field"}));
}

TEST(EcmaReads, SkipDeclarationsCalleesAndAssignmentTargets) {
  const std::string source =
      "import def, { named } from 'm';\n"
      "const local = value;\n"
      "count = total;\n"
      "count += delta;\n"
      "call(arg, { key: val, short });\n"
      "function fun(param, { inner }) { return param; }\n"
      "class Klass { method() { return other; } }\n"
      "ab; abc;\n";
  graph::FileFacts facts = extract("r.ts", source);
  // value, total, delta, the call argument and the object value val are reads. The import names,
  // declared names, callee, property key, declared parameters and assignment targets are not. Of
  // the two bare statements only abc is reported; the two-letter ab gives nothing.
  EXPECT_EQ(names_of(facts, RefRole::Read), (Rows{"value", "total", "delta", "arg", "val", "param", "other", "abc"}));
  // Both the plain and the compound assignment write count; the compound one reads delta, not
  // count.
  EXPECT_EQ(names_of(facts, RefRole::Write), (Rows{"count", "count"}));
}

TEST(EcmaReads, PropertyAccessesNameTheirReceiver) {
  const std::string source =
      "user.name; this.items; user.id; a.b.deep; fn().result; obj.method(); this.count = 1; x['key'];\n";
  graph::FileFacts facts = extract("p.ts", source);
  Rows property_rows;
  for (const graph::Reference& ref : references_of(facts, RefRole::Read)) {
    // A read right after a dot is a property read; the byte-0 check keeps the index from going
    // below the start of the source.
    if (ref.occ.byte == 0 || source[ref.occ.byte - 1] != '.') continue;  // only property reads
    std::string row = ref.name;
    if (ref.qualifier) row += " q=" + *ref.qualifier;
    if (ref.self_receiver) row += " self";
    property_rows.push_back(row);
  }
  // An identifier receiver gives q= and this gives self. A deeper chain or a call result as
  // receiver gives no qualifier. obj.method() is a call and x['key'] a bracket access, so neither
  // shows up.
  EXPECT_EQ(property_rows, (Rows{"name q=user", "items self", "deep", "result", "count self"}));
}

TEST(EcmaQueryBindings, KnexRawBindsItsSqlUnderTheRulesOfTheLanguage) {
  const std::string source =
      "async function load() {\n"
      "  await knex.raw(\"select * from orders join customers on 1 = 1\");\n"
      "  await this.knex.raw('select * from hidden');\n"
      "  await raw('select * from plain');\n"
      "}\n";
  // Under the default rules, the first argument of knex.raw is scanned for tables in both
  // TypeScript and JavaScript files; this.knex.raw and the bare raw do not match.
  const BindingRules defaults = BindingRules::with_defaults();
  for (std::string_view path : {"db.ts", "db.js"}) {
    graph::FileFacts facts = extract(path, source, defaults);
    std::vector<graph::Reference> tables = references_of(facts, RefRole::TypeRef);
    ASSERT_EQ(names_of(facts, RefRole::TypeRef), (Rows{"orders", "customers"})) << path;
    for (const graph::Reference& table : tables) {
      // Table names are marked cross_artifact and take the line and the enclosing scope of the
      // call.
      EXPECT_TRUE(table.cross_artifact);
      EXPECT_EQ(table.occ.line, 2u);
      EXPECT_EQ(table.scope, 1u);  // inside the function
    }
    // The occurrence points at the table name inside the SQL string.
    EXPECT_EQ(tables[0].occ.byte, source.find("orders"));
    // With no rules, the same source yields no table references.
    EXPECT_TRUE(names_of(extract(path, source), RefRole::TypeRef).empty()) << path;
  }

  // A rule repeated by the caller applies twice; a rule of the other language not at all.
  BindingRules doubled = defaults;
  // With the TypeScript rule listed twice, each table is reported twice: 4 references.
  doubled.rules.push_back({"knex.raw", 0, Language::TypeScript});
  EXPECT_EQ(names_of(extract("db.ts", source, doubled), RefRole::TypeRef).size(), 4u);
  // A JavaScript-only rule does not apply to a .ts file.
  BindingRules other{{{"knex.raw", 0, Language::JavaScript}}};
  EXPECT_TRUE(names_of(extract("db.ts", source, other), RefRole::TypeRef).empty());
  // The middle value is a zero-based argument index. 1 scans the second argument, so only items is
  // found, and the call with SQL in its first argument gives nothing.
  BindingRules second_arg{{{"db.run", 1, Language::TypeScript}}};
  EXPECT_EQ(names_of(extract("db.ts", "db.run(1, 'select * from items'); db.run('select * from no');\n", second_arg),
                      RefRole::TypeRef),
            (Rows{"items"}));
}

// Reference lists come in pass order: calls, heritage, imports, requires, types, reads
// (knex, Base, obj), property reads (prop), writes, query bindings.
TEST(EcmaReferences, FollowThePassOrder) {
  const std::string source =
      "const total = knex.raw('select * from t1');\n"
      "import dep from 'dep';\n"
      "class A extends Base {}\n"
      "function f(p: Typ) { count = obj.prop; }\n"
      "const lib = require('lib');\n";
  graph::FileFacts facts = extract("o.ts", source, BindingRules::with_defaults());
  std::vector<RefRole> roles;
  for (const graph::Reference& ref : facts.references) roles.push_back(ref.role);
  // The query-binding TypeRef for t1 comes last although its call is on the first line, and the
  // require import follows the ES import.
  EXPECT_EQ(roles, (std::vector<RefRole>{RefRole::Call, RefRole::IsImplementation, RefRole::Import, RefRole::Import,
                                         RefRole::TypeRef, RefRole::Read, RefRole::Read, RefRole::Read,
                                         RefRole::Read, RefRole::Write, RefRole::TypeRef}));
}

}  // namespace
}  // namespace vornik::extract

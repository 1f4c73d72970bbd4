// Deep-nesting rows of C, C++, Go and Rust.
#include "front_ends/deep_nesting.hpp"

#include "c/c_fixture.hpp"
#include "ecmascript/ecma_fixture.hpp"
#include "extract/cpp/passes.hpp"
#include "go/go_fixture.hpp"

namespace vornik::extract::deep_nesting {

using front_end_testing::binding_rows;
using front_end_testing::names_of;
using front_end_testing::refs_of;
using front_end_testing::repeated;
using front_end_testing::roles_and_names;
using graph::RefRole;

// Rows come from two places: a literal list for C, C++ and Go, then Rust rows that two local
// helpers append. In every row, source builds the nested text from a depth and check asserts
// counts that grow with that depth.
std::vector<Nesting> c_family_rows() {
  std::vector<Nesting> rows = {
      {.name = "C_Blocks", .language = Language::C, .path = "lib/unit.c", .levels = kBoth,
       .source = [](std::size_t depth) { return "void f(void) {" + repeated("{", depth) + "call_it();" + repeated("}", depth) + "}\n"; },
       .check = [](const FileFacts& facts, std::size_t depth, const std::string&) {
         // There are two scopes outside the nested braces and one per brace pair. At depth 3 this
         // expects 5 scopes, with the innermost at index 4.
         ASSERT_EQ(facts.scopes.size(), depth + 2);
         // Each scope's parent is the index just before it, so the blocks form a single chain down
         // to the innermost one.
         EXPECT_EQ(facts.scopes.back().parent, depth);
         ASSERT_EQ(facts.references.size(), 1u);
         // The lone reference, call_it, must sit in the innermost scope, at index depth + 1.
         EXPECT_EQ(facts.references[0].scope, depth + 1);
       }},
      {.name = "C_ParenthesesAndCalls", .language = Language::C, .path = "lib/unit.c", .levels = kBoth,
       .source = [](std::size_t depth) {
         // There are two declarations: x sits behind depth plain parentheses, and y sits inside
         // depth nested wrap( calls around 0.
         return "int x = " + repeated("(", depth) + "value" + repeated(")", depth) + ";\nint y = " + repeated("wrap(", depth) +
                "0" + repeated(")", depth) + ";\n";
       },
       .check = [](const FileFacts& facts, std::size_t depth, const std::string&) {
         std::vector<std::string> rows = roles_and_names(facts);
         // The parentheses around value add no rows. Each wrap call gives one row and value gives
         // one read, so depth 3 yields 4 rows.
         ASSERT_EQ(rows.size(), depth + 1);
         // The expected order starts with a wrap call and ends with the read of value, even though
         // x is declared first in the source.
         EXPECT_EQ(rows.front(), "Call wrap");
         EXPECT_EQ(rows.back(), "Read value");
       }},
      {.name = "C_Declarators", .language = Language::C, .path = "lib/unit.c", .levels = kBoth,
       .source = [](std::size_t depth) {
         // deep is a declarator wrapped in depth parentheses, and ptr is declared inside f behind
         // depth pointer stars.
         return "int " + repeated("(", depth) + "deep" + repeated(")", depth) + ";\nvoid f(void) { int " +
                repeated("*", depth) + "ptr; }\n";
       },
       .check = [](const FileFacts& facts, std::size_t, const std::string& source) {
         // However deep the declarators go, exactly three symbols are expected: deep, f and the
         // module named after unit.c.
         EXPECT_EQ(front_end_testing::symbol_rows(facts),
                   (std::vector<std::string>{"Static deep Public", "Function f Public", "Module unit Public"}));
         // This check takes the source argument because the expected row places ptr at the offset
         // of the first '*' in the generated text.
         EXPECT_EQ(c_testing::local_binding_rows(facts),
                   (std::vector<std::string>{"Local ptr@" + std::to_string(front_end_testing::offset_of(source, "*")) + " s=1"}));
       }},
      {.name = "Cpp_BlocksAndLambdas", .language = Language::Cpp, .path = "lib/unit.cpp", .levels = kBoth,
       .source = [](std::size_t depth) {
         // The blocks nest depth deep, but the immediately invoked lambdas nest only depth / 10
         // deep, which is 10,000 at a level of 100,000.
         return "void f() {" + repeated("{", depth) + "run_it();" + repeated("}", depth) + "}\n" + "auto g = " +
                repeated("[]{ return ", depth / 10) + "0" + repeated(";}()", depth / 10) + ";\n";
       },
       .check = [](const FileFacts& facts, std::size_t depth, const std::string&) {
         // There are depth + 2 scopes for the function and its blocks, plus one per lambda. A
         // depth of 100,000 gives 110,002.
         ASSERT_EQ(facts.scopes.size(), depth + 2 + depth / 10);
         // The block scopes come before any lambda scope in index order, so the innermost block is
         // at index depth + 1 and its parent is depth.
         EXPECT_EQ(facts.scopes[depth + 1].parent, depth);
         ASSERT_FALSE(facts.references.empty());
         // The first reference, run_it, is expected in the innermost block and not in any lambda
         // scope.
         EXPECT_EQ(facts.references[0].scope, depth + 1);
       }},
      {.name = "Cpp_ExpressionsAndTemplateArguments", .language = Language::Cpp, .path = "lib/unit.cpp", .levels = kBoth,
       .source = [](std::size_t depth) {
         // The parentheses nest depth deep, while the Box< template arguments nest only depth / 10
         // deep.
         return "int x = " + repeated("(", depth) + "value" + repeated(")", depth) + ";\n" + "void f(" +
                repeated("Box<", depth / 10) + "Item" + repeated("> ", depth / 10) + " b);\n";
       },
       .check = [](const FileFacts& facts, std::size_t depth, const std::string&) {
         std::vector<std::string> rows = roles_and_names(facts);
         // The expected rows are the one read of value, one TypeRef per Box and one for Item. A
         // depth of 100,000 gives 10,002 rows.
         ASSERT_EQ(rows.size(), 1 + depth / 10 + 1);
         EXPECT_EQ(rows.front(), "Read value");
         EXPECT_EQ(rows[1], "TypeRef Box");
         EXPECT_EQ(rows.back(), "TypeRef Item");
       }},
      {.name = "Cpp_NamespacesAndClasses", .language = Language::Cpp, .path = "lib/unit.cpp", .levels = kBoth,
       .source = [](std::size_t level) {
         // Namespaces and structs each nest level / 10 deep, which is 10,000 of each at 100,000,
         // well past cpp::kMaxNestedNames.
         const std::size_t depth = level / 10;
         return repeated("namespace n { int v; ", depth) + repeated("}", depth) + "\n" +
                repeated("struct S { int field; ", depth) + repeated("}; ", depth) + "\n";
       },
       .check = [](const FileFacts& facts, std::size_t level, const std::string&) {
         // Namespaces: one variable per level within the limit. Structs: every struct whose own name
         // is within the limit, and the fields of those whose members still are.
         const std::size_t limit = cpp::kMaxNestedNames;
         // The symbol count depends only on limit and not on level. It is limit variables, limit +
         // 1 structs, limit fields and one more; a limit of 5 would give 17.
         EXPECT_EQ(facts.symbols.size(), limit + (limit + 1) + limit + 1);
         // The symbol at index limit - 1 is expected to carry a global identifier of exactly 2 +
         // limit + 1 descriptors.
         EXPECT_EQ(facts.symbols[limit - 1].id.as_global()->descriptors.size(), 2 + limit + 1);
         // Scopes are not capped. There is one per namespace, one per struct and one more, so a
         // level of 100,000 gives 20,001.
         EXPECT_EQ(facts.scopes.size(), 2 * (level / 10) + 1);
       }},
      {.name = "Go_Parentheses", .language = Language::Go, .path = "pkg/mod.go", .levels = kBoth,
       .source = [](std::size_t depth) { return "package p\nvar v = " + repeated("(", depth) + "item" + repeated(")", depth) + "\n"; },
       .check = [](const FileFacts& facts, std::size_t, const std::string&) {
         // Any number of parentheses still yields exactly one read, item.
         EXPECT_EQ(names_of(facts, RefRole::Read), (std::vector<std::string>{"item"}));
       }},
      {.name = "Go_Blocks", .language = Language::Go, .path = "pkg/mod.go", .levels = kBoth,
       .source = [](std::size_t depth) {
         // A short variable declaration sits in the innermost of depth blocks inside f.
         return "package p\nfunc f() {\n" + repeated("{", depth) + "value := run()" + repeated("}", depth) + "\n}\n";
       },
       .check = [](const FileFacts& facts, std::size_t depth, const std::string&) {
         // This is the same chain as C_Blocks: at depth 3 there are 5 scopes, and the last is at
         // index 4 with parent 3.
         ASSERT_EQ(facts.scopes.size(), depth + 2);
         EXPECT_EQ(facts.scopes.back().parent, depth);
         ASSERT_EQ(go_testing::local_bindings(facts).size(), 1u);
         // The only local, value, is bound in the innermost block, at index depth + 1.
         EXPECT_EQ(facts.bindings[0].scope, depth + 1);
         EXPECT_EQ(names_of(facts, RefRole::Call), (std::vector<std::string>{"run"}));
       }},
      {.name = "Go_TypesAndCalls", .language = Language::Go, .path = "pkg/mod.go", .levels = kBoth,
       .source = [](std::size_t level) {
         // Each construct nests only a quarter of the level, which is 250,000 at a million.
         const std::size_t depth = level / 4;
         // The source holds depth slice brackets before Leaf, depth stars before Server, and depth
         // wrap( calls inside run(.
         return "package p\ntype S struct { f " + repeated("[]", depth) + "Leaf }\n" + "func g() { var ptr " +
                repeated("*", depth) + "Server\n" + "run(" + repeated("wrap(", depth) + repeated(")", depth) + ") }\n";
       },
       .check = [](const FileFacts& facts, std::size_t level, const std::string&) {
         // Both Leaf and Server appear, yet exactly one TypeRef is expected in total, whatever the
         // depth.
         EXPECT_EQ(refs_of(facts, RefRole::TypeRef).size(), 1u);
         // There is one call per wrap plus run: 250,001 at a million.
         EXPECT_EQ(names_of(facts, RefRole::Call).size(), level / 4 + 1);
         const std::vector<std::string> locals = go_testing::local_bindings(facts);
         ASSERT_EQ(locals.size(), 1u);
         // The row of local ptr must end with type=Server however many stars come before the type.
         EXPECT_TRUE(locals[0].ends_with("type=Server")) << locals[0];
       }},
      // Tree-sitter itself takes seconds to parse a few hundred thousand nested literals.
      {.name = "Go_FunctionLiterals", .language = Language::Go, .path = "pkg/mod.go", .levels = kBoth,
       .source = [](std::size_t level) {
         // There are level / 10 function literals, each calling keep around the next one, with
         // run() innermost.
         const std::size_t depth = level / 10;
         return "package p\nvar v = " + repeated("func(arg int) { keep(", depth) + "run()" + repeated(") }", depth) + "\n";
       },
       .check = [](const FileFacts& facts, std::size_t level, const std::string&) {
         const std::size_t depth = level / 10;
         // Scope 0 is followed by one scope per literal, numbered 1 to depth, each chained to the
         // one before it.
         ASSERT_EQ(facts.scopes.size(), depth + 1);
         EXPECT_EQ(facts.scopes.back().parent, depth - 1);
         ASSERT_EQ(facts.bindings.size(), depth + 1);  // one parameter per literal, then the definition of v
         // The innermost literal's parameter is binding depth - 1 and lies in the last scope, so
         // the parameters are listed outermost first.
         EXPECT_EQ(facts.bindings[depth - 1].scope, depth);
         // There is one keep call per literal plus the innermost run.
         EXPECT_EQ(names_of(facts, RefRole::Call).size(), depth + 1);
       }},
  };
  // Each of the four Rust rows below is added once per depth in kBoth, and each copy carries a
  // single level, so every name appears twice in rows.
  for (std::size_t rust_depth : kBoth) {
    // rust captures rows and rust_depth by reference. It is only called within this iteration,
    // while rust_depth is still in scope.
    const auto rust = [&](std::string name, std::function<std::string(std::size_t)> source,
                          std::function<void(const FileFacts&, std::size_t, const std::string&)> check) {
      // The Rust rows set default_rules, unlike the C, C++ and Go rows above.
      rows.push_back({.name = "Rust_" + name, .language = Language::Rust, .path = "src/deep.rs", .levels = {rust_depth},
                      .source = std::move(source), .check = std::move(check), .default_rules = true});
    };
    rust(
        "Brackets",
        [](std::size_t depth) { return "fn main() { let v = " + repeated("[", depth) + "item" + repeated("]", depth) + "; }\n"; },
        [](const FileFacts& facts, std::size_t, const std::string&) {
          EXPECT_EQ(names_of(facts, RefRole::Read), std::vector<std::string>{"item"});
          // Brackets create no scopes, so the count stays at 2 at any depth.
          EXPECT_EQ(facts.scopes.size(), 2u);
        });
    rust(
        "Blocks", [](std::size_t depth) { return "fn main() " + repeated("{ ", depth) + "run();" + repeated(" }", depth) + "\n"; },
        [](const FileFacts& facts, std::size_t depth, const std::string&) {
          ASSERT_EQ(facts.scopes.size(), depth + 1);  // the body block has no scope of its own
          // With depth + 1 scopes numbered 0 to depth, the last one hangs from depth - 1.
          EXPECT_EQ(facts.scopes.back().parent, depth - 1);
          const std::vector<graph::Reference> calls = ecma_testing::references_of(facts, RefRole::Call);
          ASSERT_EQ(calls.size(), 1u);
          // The single run call lands in the innermost block, at index depth.
          EXPECT_EQ(calls[0].scope, depth);
        });
    rust(
        "ExpressionsInParentheses",
        [](std::size_t depth) { return "fn f() { total = " + repeated("(", depth) + "load(x)" + repeated(")", depth) + "; }\n"; },
        [](const FileFacts& parens, std::size_t, const std::string&) {
          // No depth of parentheses hides the call to load or the write to total.
          EXPECT_EQ(names_of(parens, RefRole::Call), std::vector<std::string>{"load"});
          EXPECT_EQ(names_of(parens, RefRole::Write), std::vector<std::string>{"total"});
        });
    rust(
        "FieldChains", [](std::size_t depth) { return "fn f() { root" + repeated(".next", depth) + "; }\n"; },
        [](const FileFacts& chain, std::size_t depth, const std::string&) {
          // root and each .next count as a read, so depth 3 gives 4 reads.
          EXPECT_EQ(names_of(chain, RefRole::Read).size(), depth + 1);
        });
  }
  // This helper differs from the one in the loop only in that its rows run at a hundred thousand
  // alone.
  const auto rust = [&](std::string name, std::function<std::string(std::size_t)> source,
                        std::function<void(const FileFacts&, std::size_t, const std::string&)> check) {
    rows.push_back({.name = "Rust_" + name, .language = Language::Rust, .path = "src/deep.rs", .levels = kHundredThousand,
                    .source = std::move(source), .check = std::move(check), .default_rules = true});
  };
  rust(
      "Types", [](std::size_t depth) { return "fn f(p: " + repeated("Box<", depth) + "Leaf" + repeated(">", depth) + ") {}\n"; },
      [](const FileFacts& types, std::size_t depth, const std::string&) {
        // Each Box and the innermost Leaf give one TypeRef each: depth + 1 in all.
        EXPECT_EQ(names_of(types, RefRole::TypeRef).size(), depth + 1);
      });
  // Nested function types capture their parameters again at every level; each is walked once.
  rust(
      "FunctionTypes",
      [](std::size_t depth) { return "fn f(g: " + repeated("fn(a: ", depth) + "Leaf" + repeated(")", depth) + ") {}\n"; },
      [](const FileFacts& function_types, std::size_t, const std::string&) {
        // Exactly one TypeRef, Leaf, is expected, and the parameter a at every level adds nothing
        // to it.
        EXPECT_EQ(names_of(function_types, RefRole::TypeRef), std::vector<std::string>{"Leaf"});
      });
  rust(
      "UseLists", [](std::size_t depth) { return "use " + repeated("a::{", depth) + "b" + repeated("}", depth) + ";\n"; },
      [](const FileFacts& uses, std::size_t, const std::string&) {
        // Only the innermost b counts as an import, however many a::{ groups enclose it.
        EXPECT_EQ(names_of(uses, RefRole::Import), std::vector<std::string>{"b"});
      });
  rust(
      "UsePaths", [](std::size_t depth) { return "use " + repeated("seg::", depth) + "leaf;\n"; },
      [](const FileFacts& paths, std::size_t depth, const std::string&) {
        // Each seg:: segment gives one module reference, depth in all, and leaf is the single
        // import.
        EXPECT_EQ(names_of(paths, RefRole::ModuleRef).size(), depth);
        EXPECT_EQ(names_of(paths, RefRole::Import), std::vector<std::string>{"leaf"});
      });
  rust(
      "Closures", [](std::size_t depth) { return "fn f() { let c = " + repeated("|x| ", depth) + "x; }\n"; },
      [](const FileFacts& closures, std::size_t depth, const std::string&) {
        EXPECT_EQ(closures.bindings.size(), depth + 2);  // c, every x, the definition of f
      });
  rust(
      "CallsAroundSql",
      [](std::size_t depth) {
        // A sqlx::query call with literal SQL sits inside depth wrap( calls.
        return "fn f() { " + repeated("wrap(", depth) + "sqlx::query(\"SELECT * FROM t1\")" + repeated(")", depth) + "; }\n";
      },
      [](const FileFacts& sql, std::size_t, const std::string&) {
        EXPECT_EQ(names_of(sql, RefRole::TypeRef), (std::vector<std::string>{"sqlx", "t1"}));  // the path call, the table
      });
  // The C, C++ and Go rows come first, followed by eight Rust rows from the loop and six at a
  // hundred thousand.
  return rows;
}

}  // namespace vornik::extract::deep_nesting

// Where the namespaces of a file come from, one table for the front ends that take them from the
// source's package or heading, else from the path: the Module symbol's identifier shows the
// namespaces the file ended up with.
#include <optional>

#include <gtest/gtest.h>

#include "front_ends/fixture.hpp"

namespace vornik::extract {
namespace {

// One table row: the language, source and path fed to the driver, and the SCIP display string the
// Module symbol's identifier must have. Most rows leave source empty, so the path alone decides
// the namespaces.
struct NamespaceCase {
  // This is also the generated test's name, so it must be unique within the table and made only of
  // letters, digits and underscores.
  std::string name;  // "<Language>_<case>"
  Language language;
  std::string source, path, module_scip;
  // Checked only when set. Only the Swift and Dart rows set it, to the file's stem, e.g.
  // `Foo.test` for `Foo.test.swift`, and to empty for `dir/.swift`.
  std::optional<std::string> module_name{};
};

// Parameterized by NamespaceCase, so each table row becomes its own test.
class FrontEndNamespaces : public testing::TestWithParam<NamespaceCase> {};

TEST_P(FrontEndNamespaces, ShowInTheModuleSymbol) {
  const NamespaceCase& c = GetParam();
  // extract reports a driver error as a test failure and returns empty facts. The assertion below
  // then stops the test before back() could touch an empty vector.
  const graph::FileFacts facts = front_end_testing::extract(c.language, c.source, c.path);
  ASSERT_FALSE(facts.symbols.empty());
  // The test takes the Module symbol to be the last one listed.
  const graph::Symbol& module = facts.symbols.back();
  EXPECT_EQ(module.kind, graph::SymbolKind::Module);
  // Each namespace appears as a descriptor ending in `/`, and a part that is not a plain
  // identifier is wrapped in backticks, as in `build.gradle` or the empty ``. Scala's `package a`
  // then `package b.c` give a/b/c/, while a nested `package b { }` adds nothing.
  EXPECT_EQ(module.id.to_scip_string(), c.module_scip);
  if (c.module_name) {
    EXPECT_EQ(module.name, *c.module_name);
  }
  // Only rows with an empty source check the symbol count.
  if (c.source.empty()) {
    EXPECT_EQ(facts.symbols.size(), 1u);  // an empty file has its Module symbol only
  }
  // The facts also name their language with the same string Language::as_str gives.
  EXPECT_EQ(facts.lang, c.language.as_str());
}

// Short aliases keep each table row to one or two lines.
const Language kJava = Language::Java, kKotlin = Language::Kotlin, kScala = Language::Scala,
               kCSharp = Language::CSharp, kPascal = Language::Pascal, kSwift = Language::Swift,
               kDart = Language::Dart, kSolidity = Language::Solidity, kLua = Language::Lua, kLuau = Language::Luau,
               kShell = Language::Shell;

// Traced through the rows: `src/main/kotlin/App.kt` drops the leading `src` and the `.kt` suffix,
// giving main/kotlin/App/, and `build.gradle.kts` loses only `.kts`. An uppercase suffix such as
// `Foo.JAVA` is not stripped and leaves one backticked part. When stripping would leave nothing,
// as with `src/.java`, the whole `.java` is kept. `game/src/x.lua` keeps `src` since it is not the
// first folder, and the Pascal heading `Vendor.Lib.Strings` gives only Vendor.
INSTANTIATE_TEST_SUITE_P(
    Table, FrontEndNamespaces,
    testing::Values(
        // Java: the package, else the path.
        NamespaceCase{"Java_package", kJava, "package a.b;\nclass C {}\n", "src/x/C.java", "vornik . . . a/b/"},
        NamespaceCase{"Java_path", kJava, "class Util {}\n", "src/app/Util.java", "vornik . . . app/Util/"},
        NamespaceCase{"Java_first_package_wins", kJava, "package a;\npackage b.c;\n", "X.java", "vornik . . . a/"},
        NamespaceCase{"Java_suffix_case_counts", kJava, "", "Foo.JAVA", "vornik . . . `Foo.JAVA`/"},
        NamespaceCase{"Java_folder_only_at_start", kJava, "", "/src/Foo.java", "vornik . . . src/Foo/"},
        NamespaceCase{"Java_empty_parts_dropped", kJava, "", "a//b.java", "vornik . . . a/b/"},
        NamespaceCase{"Java_nothing_left", kJava, "", "src/.java", "vornik . . . `.java`/"},
        // Kotlin: the package header, else the path.
        NamespaceCase{"Kotlin_package", kKotlin, "package com.acme\n", "src/main/kotlin/App.kt",
                      "vornik . . . com/acme/"},
        NamespaceCase{"Kotlin_single_part_package", kKotlin, "package acme\n", "x/App.kt", "vornik . . . acme/"},
        NamespaceCase{"Kotlin_path", kKotlin, "fun f() {}\n", "src/main/kotlin/App.kt",
                      "vornik . . . main/kotlin/App/"},
        NamespaceCase{"Kotlin_script_suffix_first", kKotlin, "", "build.gradle.kts", "vornik . . . `build.gradle`/"},
        NamespaceCase{"Kotlin_one_suffix_only", kKotlin, "", "Foo.kt.kts", "vornik . . . `Foo.kt`/"},
        NamespaceCase{"Kotlin_suffix_case_counts", kKotlin, "", "Foo.KT", "vornik . . . `Foo.KT`/"},
        NamespaceCase{"Kotlin_folder_only_at_start", kKotlin, "", "/src/Foo.kt", "vornik . . . src/Foo/"},
        NamespaceCase{"Kotlin_nothing_left", kKotlin, "", "src/.kt", "vornik . . . `.kt`/"},
        // Scala: the root package clauses, else the path.
        NamespaceCase{"Scala_package", kScala, "package com.example\n", "src/x/A.scala", "vornik . . . com/example/"},
        NamespaceCase{"Scala_every_root_clause", kScala, "package a\npackage b.c\n", "A.scala", "vornik . . . a/b/c/"},
        NamespaceCase{"Scala_nested_clause_adds_nothing", kScala, "package a {\n  package b {\n  }\n}\n", "A.scala",
                      "vornik . . . a/"},
        NamespaceCase{"Scala_path", kScala, "object M\n", "src/main/scala/app/Main.scala",
                      "vornik . . . main/scala/app/Main/"},
        NamespaceCase{"Scala_worksheet", kScala, "val x = 1\n", "worksheet.sc", "vornik . . . worksheet/"},
        NamespaceCase{"Scala_scala_suffix_first", kScala, "", "a.sc.scala", "vornik . . . `a.sc`/"},
        NamespaceCase{"Scala_nothing_left", kScala, "", "src/.scala", "vornik . . . `.scala`/"},
        // C#: the first namespace, else the path.
        NamespaceCase{"CSharp_block", kCSharp, "namespace Acme.Billing { }\n", "x/A.cs", "vornik . . . Acme/Billing/"},
        NamespaceCase{"CSharp_file_scoped", kCSharp, "namespace Acme.Billing;\nclass A { }\n", "x/A.cs",
                      "vornik . . . Acme/Billing/"},
        NamespaceCase{"CSharp_first_only", kCSharp, "namespace A { namespace B { } }\nnamespace X { }\n", "x/A.cs",
                      "vornik . . . A/"},
        NamespaceCase{"CSharp_path", kCSharp, "class User { }\n", "src/Models/User.cs", "vornik . . . Models/User/"},
        NamespaceCase{"CSharp_suffix_case_counts", kCSharp, "", "Legacy.CS", "vornik . . . `Legacy.CS`/"},
        // Pascal: the unit or program heading, else the path.
        NamespaceCase{"Pascal_unit_heading", kPascal, "unit Foo;\ninterface\nimplementation\nend.\n",
                      "src/a/Bar.pas", "vornik . . . Foo/"},
        NamespaceCase{"Pascal_dotted_heading_first_part", kPascal,
                      "unit Vendor.Lib.Strings;\ninterface\nimplementation\nend.\n", "x.pas", "vornik . . . Vendor/"},
        NamespaceCase{"Pascal_program_heading", kPascal, "program Tool;\nbegin\nend.\n", "tool.dpr",
                      "vornik . . . Tool/"},
        NamespaceCase{"Pascal_no_heading", kPascal, "", "src/a/Bar.pas", "vornik . . . a/Bar/"},
        NamespaceCase{"Pascal_other_suffixes", kPascal, "", "Proj.lpr", "vornik . . . Proj/"},
        NamespaceCase{"Pascal_suffix_case_counts", kPascal, "", "Proj.DPR", "vornik . . . `Proj.DPR`/"},
        // Swift: the path, its last part cut before its last dot.
        NamespaceCase{"Swift_folders_stay", kSwift, "", "Sources/App/Model.swift", "vornik . . . Sources/App/Model/",
                      "Model"},
        NamespaceCase{"Swift_last_dot_only", kSwift, "", "Foo.test.swift", "vornik . . . `Foo.test`/", "Foo.test"},
        NamespaceCase{"Swift_absolute", kSwift, "", "/abs/x.swift", "vornik . . . abs/x/", "x"},
        NamespaceCase{"Swift_empty_last_part", kSwift, "", "dir/.swift", "vornik . . . dir/``/", ""},
        NamespaceCase{"Swift_no_dot", kSwift, "", "README", "vornik . . . README/", "README"},
        NamespaceCase{"Swift_src_stays", kSwift, "", "src//a.swift", "vornik . . . src/a/", "a"},
        // Dart: the path.
        NamespaceCase{"Dart_lib_then_src_stays", kDart, "", "lib/src/widgets/button.dart",
                      "vornik . . . src/widgets/button/", "button"},
        NamespaceCase{"Dart_src_folder", kDart, "", "src/main.dart", "vornik . . . main/", "main"},
        NamespaceCase{"Dart_other_folder_stays", kDart, "", "bin/tool.dart", "vornik . . . bin/tool/", "tool"},
        NamespaceCase{"Dart_test_folder", kDart, "", "test/a_test.dart", "vornik . . . test/a_test/", "a_test"},
        NamespaceCase{"Dart_file_named_lib", kDart, "", "lib.dart", "vornik . . . lib/", "lib"},
        NamespaceCase{"Dart_suffix_case_counts", kDart, "", "lib/util.DART", "vornik . . . `util.DART`/",
                      "util.DART"},
        NamespaceCase{"Dart_folder_only_at_start", kDart, "", "/lib/a.dart", "vornik . . . lib/a/", "a"},
        NamespaceCase{"Dart_empty_parts_dropped", kDart, "", "a//b.dart", "vornik . . . a/b/", "b"},
        NamespaceCase{"Dart_nothing_left", kDart, "", "lib/.dart", "vornik . . . `.dart`/", ".dart"},
        // Solidity: the path with every folder.
        NamespaceCase{"Solidity_file", kSolidity, "", "Token.sol", "vornik . . . Token/"},
        NamespaceCase{"Solidity_folders", kSolidity, "", "contracts/token/ERC.sol",
                      "vornik . . . contracts/token/ERC/"},
        NamespaceCase{"Solidity_src_stays", kSolidity, "", "src/A.sol", "vornik . . . src/A/"},
        NamespaceCase{"Solidity_suffix_case_counts", kSolidity, "", "Token.SOL", "vornik . . . `Token.SOL`/"},
        // Lua and Luau: the path.
        NamespaceCase{"Lua_src_folder", kLua, "", "src/net/socket.lua", "vornik . . . net/socket/"},
        NamespaceCase{"Lua_lua_folder", kLua, "", "lua/util.lua", "vornik . . . util/"},
        NamespaceCase{"Luau_luau_folder", kLuau, "", "luau/a.luau", "vornik . . . a/"},
        NamespaceCase{"Lua_bare", kLua, "", "init.lua", "vornik . . . init/"},
        NamespaceCase{"Lua_folder_only_at_start", kLua, "", "game/src/x.lua", "vornik . . . game/src/x/"},
        NamespaceCase{"Lua_suffix_case_kept", kLua, "", "A.LUA", "vornik . . . `A.LUA`/"},
        NamespaceCase{"Lua_luau_suffix_in_lua_file", kLua, "", "lib/m.luau.lua", "vornik . . . lib/`m.luau`/"},
        // Shell: the path.
        NamespaceCase{"Shell_scripts_folder", kShell, "", "scripts/deploy/run.sh", "vornik . . . deploy/run/"},
        NamespaceCase{"Shell_other_folder", kShell, "", "lib/util.bash", "vornik . . . lib/util/"},
        NamespaceCase{"Shell_bin_zsh", kShell, "", "bin/tool.zsh", "vornik . . . tool/"},
        NamespaceCase{"Shell_suffix_case_kept", kShell, "", "Run.SH", "vornik . . . `Run.SH`/"}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace vornik::extract

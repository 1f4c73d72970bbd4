/*
 * Checks how ES imports, require calls and CommonJS export assignments become Import references,
 * Import bindings and public symbols. import_rows flattens each Import reference into its name,
 * its specifier with any script extension stripped, and the byte where it occurs. One comparison
 * therefore covers what is imported, from where, and at which position. The export tests compare
 * symbol_rows to see which declared symbols turn Public and which new symbols the assignments add.
 */
#include <gtest/gtest.h>

#include "ecma_fixture.hpp"

namespace vornik::extract {
namespace {

using ecma_testing::extract;
using ecma_testing::names_of;
using ecma_testing::references_of;
using ecma_testing::symbol_rows;
using graph::RefRole;
using Rows = std::vector<std::string>;

// "name<-from_path@byte" of each Import reference (from_path "-" when absent).
Rows import_rows(const graph::FileFacts& facts) {
  Rows rows;
  for (const graph::Reference& ref : references_of(facts, RefRole::Import)) {
    // An absent from_path prints as "-", as the assigned require('') case below shows.
    rows.push_back(ref.name + "<-" + ref.from_path.value_or("-") + "@" + std::to_string(ref.occ.byte));
  }
  return rows;
}

TEST(EcmaImports, EsImportFormsNameWhatTheyImport) {
  const std::string source =
      "import React from 'react';\n"
      "import d, { a, b as c, \"s\" as t } from \"./m.js\";\n"
      "import { x as y } from './x.ts';\n"
      "import * as ns from './all';\n"
      "import './side.css';\n"
      "export { q } from './q';\n"
      "export * from './star';\n"
      "declare module 'amb' { import z from '../lib/index.ts'; }\n";
  graph::FileFacts facts = extract("src/app.ts", source);
  using ecma_testing::offset_of;
  // Default and named imports report the imported name (b, not its alias c), located at that name.
  // The string-named "s", the namespace import, the side-effect import and both re-exports give no
  // row. The bare specifier "react" stays as written, and the import inside declare module counts.
  EXPECT_EQ(import_rows(facts),
            (Rows{"React<-react@" + std::to_string(offset_of(source, "React")),
                  "d<-./m@" + std::to_string(offset_of(source, "d,")), "a<-./m@" + std::to_string(offset_of(source, "a,")),
                  "b<-./m@" + std::to_string(offset_of(source, "b as")), "x<-./x@" + std::to_string(offset_of(source, "x as")),
                  "z<-../lib/index@" + std::to_string(offset_of(source, "z from"))}));
  for (const graph::Reference& ref : references_of(facts, RefRole::Import)) {
    // Every import here carries the same source module, built from src/app.ts; main.js below gives
    // the same form ending in "main/".
    EXPECT_EQ(ref.source_module, "vornik . . . src/app/");
    EXPECT_FALSE(ref.is_reexport);
    // Even the aliased b has no imported_name.
    EXPECT_FALSE(ref.imported_name);
  }
  // Each import is also a binding, after the local and definition bindings.
  ASSERT_GE(facts.bindings.size(), 6u);
  const graph::Binding& last = facts.bindings.back();
  EXPECT_EQ(last.kind, graph::BindingKind::Import);
  EXPECT_EQ(last.name, "z");
  EXPECT_EQ(last.target, graph::BindingTarget::import("../lib/index"));
}

TEST(EcmaImports, RequireBindsWhatItIsAssignedTo) {
  const std::string source =
      "const fs = require('fs');\n"
      "const { join, sep: separator, ...rest } = require(\"path\");\n"
      "const { only: renamed } = require('renames');\n"
      "const [first] = require('a/b.js');\n"
      "require('./lib/setup.js');\n"
      "use(require('pkg/ sub '));\n"
      "require(name); require(`tpl`); require();\n"
      "require('');\n"
      "const empty = require('');\n"
      "function later() { const inner = require('./inner'); }\n";
  graph::FileFacts facts = extract("main.js", source);
  using ecma_testing::offset_of;
  // A require names its import after what it is assigned to: fs at its declared name (byte 6), and
  // join as the only shorthand entry. The renamed pair, the rest element and the renamed-only
  // pattern give none. With no identifier to take, as for the array pattern, the bare statement
  // and the call argument, the name is the last path segment without extension or surrounding
  // spaces, located at require itself. Non-literal, template and empty-argument calls give
  // nothing. require('') gives a row only when assigned, and that row has no from_path.
  EXPECT_EQ(import_rows(facts),
            (Rows{"fs<-fs@6", "join<-path@" + std::to_string(offset_of(source, "join")),
                  "b<-a/b@" + std::to_string(offset_of(source, "require('a/b")),
                  "setup<-./lib/setup@" + std::to_string(offset_of(source, "require('./lib")),
                  "sub<-pkg/ sub @" + std::to_string(offset_of(source, "require('pkg")),
                  "empty<--@" + std::to_string(offset_of(source, "empty")),
                  "inner<-./inner@" + std::to_string(offset_of(source, "inner ="))}));
  // require is never a call; the calls around it are.
  EXPECT_EQ(names_of(facts, RefRole::Call), (Rows{"use"}));
  // The sixth Import row is the empty specifier assigned to empty; it still gets a source module
  // from main.js.
  const graph::Reference empty = references_of(facts, RefRole::Import)[5];
  EXPECT_EQ(empty.source_module, "vornik . . . main/");
}

TEST(EcmaExports, CommonJsAssignmentsMarkOrAddPublicSymbols) {
  const std::string source =
      "function run() {}\n"
      "function helper() {}\n"
      "class Widget { run() {} }\n"
      "exports.run = run;\n"
      "exports.start = helper;\n"
      "exports.handler = function () {};\n"
      "exports.VERSION = '1.0';\n"
      "module.exports.util = () => 1;\n"
      "module.x = 1; exports = 2; exports['k'] = 3; this.exports.t = 4;\n"
      "function inside() { exports.hidden = 1; }\n";
  graph::FileFacts facts = extract("lib.js", source);
  // exports.run = run and exports.start = helper mark the declarations of the assigned identifiers
  // Public, and no symbol named start appears. Widget and inside stay Private. The function
  // values, the string value and module.exports.util add new symbols after all the declared ones.
  // module.x, plain exports, the bracketed key, this.exports and the assignment inside a function
  // give nothing.
  EXPECT_EQ(symbol_rows(facts),
            (Rows{"Function run Public", "Function helper Public", "Class Widget Private", "Method run Public",
                  "Function inside Private", "Function handler Public", "Const VERSION Public",
                  "Function util Public", "Module lib Public"}));
  const graph::Symbol& handler = facts.symbols[5];
  // The added symbol spans the assignment from "exports.handler" up to, but not including, its
  // semicolon.
  EXPECT_EQ(handler.span.start, source.find("exports.handler"));
  EXPECT_EQ(handler.span.end, source.find(";\nexports.VERSION"));
  // The signature stops before the function body.
  EXPECT_EQ(handler.signature, "exports.handler = function ()");
}

TEST(EcmaExports, ModuleExportsObjectMarksEntriesAndAddsTheRest) {
  const std::string source =
      "const a = 1;\n"
      "const c = 2;\n"
      "module.exports = { a, b: c, d: function () {}, 'q': 1, e, ...spread, m() {} };\n";
  graph::FileFacts facts = extract("pkg/widget.js", source);
  // The shorthand a and the pair b: c mark the declared a and c Public. The function value, the
  // quoted key 'q' (quotes kept) and the undeclared shorthand e add symbols. The spread and the
  // method m add none.
  EXPECT_EQ(symbol_rows(facts), (Rows{"Const a Public", "Const c Public", "Function d Public", "Const 'q' Public",
                                      "Const e Public", "Module widget Public"}));
  const graph::Symbol& d = facts.symbols[2];
  // The added function's span starts at its value, not at the key d.
  EXPECT_EQ(d.span.start, source.find("function ()"));
  const graph::Symbol& e = facts.symbols[4];
  // The undeclared e spans only its one-byte identifier inside the object.
  EXPECT_EQ(e.span, (graph::ByteSpan{source.find("e, ..."), source.find("e, ...") + 1}));
}

TEST(EcmaExports, ModuleExportsOfAnotherValueNamesTheModule) {
  // A class value adds a Const and a function value adds a Function, both named after the file's
  // last namespace, widget.
  EXPECT_EQ(symbol_rows(extract("ui/widget.js", "module.exports = class {};\n")),
            (Rows{"Const widget Public", "Module widget Public"}));
  EXPECT_EQ(symbol_rows(extract("ui/widget.js", "module.exports = function () {};\n")),
            (Rows{"Function widget Public", "Module widget Public"}));
  // A call value adds nothing; the class already declared under the file's name becomes Public.
  EXPECT_EQ(symbol_rows(extract("ui/widget.js", "class widget {}\nmodule.exports = make();\n")),
            (Rows{"Class widget Public", "Module widget Public"}));
  // A bare identifier with no declaration adds a Const under that identifier's name, not the
  // file's name.
  EXPECT_EQ(symbol_rows(extract("ui/widget.js", "module.exports = api;\n")),
            (Rows{"Const api Public", "Module widget Public"}));
}

}  // namespace
}  // namespace vornik::extract

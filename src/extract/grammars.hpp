// The language functions of the compiled grammars (vornik_grammars), one per parser.
// Each returns a static TSLanguage that lives for the whole process; never delete it.
#pragma once

#include <tree_sitter/api.h>

extern "C" {
const TSLanguage* tree_sitter_bash(void);
const TSLanguage* tree_sitter_c(void);
const TSLanguage* tree_sitter_c_sharp(void);
const TSLanguage* tree_sitter_cpp(void);
const TSLanguage* tree_sitter_dart(void);
const TSLanguage* tree_sitter_go(void);
const TSLanguage* tree_sitter_hcl(void);
const TSLanguage* tree_sitter_java(void);
const TSLanguage* tree_sitter_kotlin(void);
const TSLanguage* tree_sitter_lua(void);
const TSLanguage* tree_sitter_luau(void);
const TSLanguage* tree_sitter_pascal(void);
const TSLanguage* tree_sitter_php(void);  // PHP with embedded HTML, not php_only
const TSLanguage* tree_sitter_python(void);
const TSLanguage* tree_sitter_ruby(void);
const TSLanguage* tree_sitter_rust(void);
const TSLanguage* tree_sitter_scala(void);
const TSLanguage* tree_sitter_solidity(void);
const TSLanguage* tree_sitter_sql(void);
const TSLanguage* tree_sitter_svelte(void);
const TSLanguage* tree_sitter_swift(void);
const TSLanguage* tree_sitter_tsx(void);  // also parses .jsx
const TSLanguage* tree_sitter_typescript(void);
}

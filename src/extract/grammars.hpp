// The language functions of the compiled grammars (vornik_grammars), one per parser, declared
// from languages.def. Each returns a static TSLanguage that lives for the whole process; never
// delete it.
#pragma once

#include <tree_sitter/api.h>

extern "C" {
#define VORNIK_LANGUAGE(value, tag, grammar, ...) const TSLanguage* tree_sitter_##grammar(void);
#define VORNIK_GRAMMAR(grammar) const TSLanguage* tree_sitter_##grammar(void);
#include "../core/languages.def"
}

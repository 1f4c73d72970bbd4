// Ends a parse from a grammar's external scanner, for the patches whose scanner meets a state it
// could not save whole (grammars/patches: C# 03, Python 02, Ruby 06, Svelte 06): any guess at what
// was lost would read the rest of the text wrongly (text as code, a definition as a reference).
#ifndef VORNIK_SCANNER_END_H_
#define VORNIK_SCANNER_END_H_

#include <stdbool.h>

#include "tree_sitter/parser.h"

// Advances to the end of the input, then in place there. The runtime leaves a scanner that
// advances in place at the end of the input, and the parse ends with no tree
// (tree-sitter/04-a-scanner-that-loops-is-left.patch); under a runtime without that guard the
// loop ends after 65,536 advances. False: the scanner gives no token.
static inline bool vk_end_the_parse(TSLexer *lexer) {
  while (!lexer->eof(lexer)) lexer->advance(lexer, false);
  for (unsigned i = 0; i < 1U << 16; i++) lexer->advance(lexer, false);
  return false;
}

#endif  // VORNIK_SCANNER_END_H_

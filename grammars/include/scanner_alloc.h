// Included before each grammar's external scanner (cmake/grammars.cmake): the scanner's memory
// comes from the runtime's allocator, as the runtime's own does.
//
// The module gives the runtime an allocator (src/extract/ts.cpp) that counts a parse's memory and,
// when the C library refuses a block, gives back a reserve held for that, tries again and ends the
// parse. A scanner's arrays (tree_sitter/array.h) take the runtime's allocator only under
// TREE_SITTER_REUSE_ALLOCATOR, and some scanners call malloc and its kin by name: the macros below
// send those calls there too. Left to the C library, a refused block reached the scanner as NULL,
// which it wrote through (Ruby's, restoring a state, under an address-space limit).
#ifndef VORNIK_SCANNER_ALLOC_H_
#define VORNIK_SCANNER_ALLOC_H_

#include <stdlib.h>

#define TREE_SITTER_REUSE_ALLOCATOR

extern void *(*ts_current_malloc)(size_t size);
extern void *(*ts_current_calloc)(size_t count, size_t size);
extern void *(*ts_current_realloc)(void *ptr, size_t size);
extern void (*ts_current_free)(void *ptr);

#define malloc(size) ts_current_malloc(size)
#define calloc(count, size) ts_current_calloc(count, size)
#define realloc(ptr, size) ts_current_realloc(ptr, size)
#define free(ptr) ts_current_free(ptr)

#endif  // VORNIK_SCANNER_ALLOC_H_

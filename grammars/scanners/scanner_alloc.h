// Included before each grammar's external scanner (cmake/grammars.cmake): a block a scanner cannot
// get ends the parse, as one the runtime cannot get does, instead of reaching the scanner as NULL,
// which it writes through (Ruby's, restoring a state, under an address-space limit).
//
// The scanner's arrays (tree_sitter/array.h, through ts_malloc and kin) and its own calls of
// malloc and kin go to scanner_alloc.c. That asks the host's allocator (the module's, which serves
// a block the C library refuses from memory it holds back, and ends the parse: src/extract/ts.cpp),
// and when even that has no block, leaves the scanner call (the runtime's ts_parser_leave_scanner),
// whatever the block's size. Unlike the runtime's, a scanner's blocks are not counted in the
// parse's budgets, as they never were.
#ifndef VORNIK_SCANNER_ALLOC_H_
#define VORNIK_SCANNER_ALLOC_H_

#include <stdlib.h>

void *vornik_scanner_malloc(size_t size);
void *vornik_scanner_calloc(size_t count, size_t size);
void *vornik_scanner_realloc(void *block, size_t size);
void vornik_scanner_free(void *block);

// Defined first, so tree_sitter/alloc.h keeps them.
#define ts_malloc(size) vornik_scanner_malloc(size)
#define ts_calloc(count, size) vornik_scanner_calloc(count, size)
#define ts_realloc(block, size) vornik_scanner_realloc(block, size)
#define ts_free(block) vornik_scanner_free(block)

#define malloc(size) vornik_scanner_malloc(size)
#define calloc(count, size) vornik_scanner_calloc(count, size)
#define realloc(block, size) vornik_scanner_realloc(block, size)
#define free(block) vornik_scanner_free(block)

#endif  // VORNIK_SCANNER_ALLOC_H_

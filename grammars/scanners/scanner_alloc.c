// The scanners' allocator (scanner_alloc.h): the C library's, and when it refuses a block, the
// host's say. Compiled into the grammar library beside the runtime.
#include "scanner_alloc.h"

#include <stdbool.h>
#include <stdio.h>
#include <tree_sitter/api.h>

// The scanners' own calls are macros of scanner_alloc.h; here they are the C library's.
#undef malloc
#undef calloc
#undef realloc
#undef free

// Set by the host (src/extract/ts.cpp): called when the C library refuses a scanner a block. It
// ends the running parse, and gives back the room it holds for the runtime; true when it had some
// to give, so that the block may be asked for again.
bool (*vornik_scanner_out_of_memory)(void) = NULL;

static bool room_made(void) { return vornik_scanner_out_of_memory != NULL && vornik_scanner_out_of_memory(); }

// No block, even with the room the host gave back: a scanner takes every block to succeed, so the
// scan is left, and the parse ends with no tree. Outside a scan (a scanner's state being created
// or restored, a few kilobytes at most) there is nothing to leave.
static void refused(size_t size) {
  ts_parser_leave_scanner();
  fprintf(stderr, "tree-sitter scanner failed to allocate %zu bytes", size);
  abort();
}

// Each block given or taken back is told to the runtime, which frees those a scan that is left
// still held (ts_parser_scanner_block_moved).
void *vornik_scanner_malloc(size_t size) {
  void *block = malloc(size);
  if (block == NULL && size > 0 && room_made()) block = malloc(size);
  if (block == NULL && size > 0) refused(size);
  if (block != NULL) ts_parser_scanner_block_moved(NULL, block);
  return block;
}

void *vornik_scanner_calloc(size_t count, size_t size) {
  void *block = calloc(count, size);
  if (block == NULL && count > 0 && size > 0 && room_made()) block = calloc(count, size);
  if (block == NULL && count > 0 && size > 0) refused(count * size);
  if (block != NULL) ts_parser_scanner_block_moved(NULL, block);
  return block;
}

void *vornik_scanner_realloc(void *block, size_t size) {
  void *moved = realloc(block, size);
  if (moved == NULL && size > 0 && room_made()) moved = realloc(block, size);
  if (moved == NULL && size > 0) refused(size);
  if (moved != block) ts_parser_scanner_block_moved(block, moved);
  return moved;
}

void vornik_scanner_free(void *block) {
  if (block != NULL) ts_parser_scanner_block_moved(block, NULL);
  free(block);
}

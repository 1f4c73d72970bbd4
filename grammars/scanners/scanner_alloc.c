// The scanners' allocator (scanner_alloc.h): the C library's, and when it refuses a block, the
// host's say. Compiled into the grammar library beside the runtime.
#include <stdbool.h>
#include <stdio.h>
#include <stdlib.h>

// Set by the host (src/extract/ts.cpp): called when the C library refuses a scanner a block; true
// when it made room (and ended the parse), so that the block may be asked for again.
bool (*vornik_scanner_out_of_memory)(void) = NULL;

static void allocation_failed(size_t size) {
  fprintf(stderr, "tree-sitter scanner failed to allocate %zu bytes", size);
  abort();
}

static bool room_made(void) { return vornik_scanner_out_of_memory != NULL && vornik_scanner_out_of_memory(); }

void *vornik_scanner_malloc(size_t size) {
  void *block = malloc(size);
  if (block == NULL && size > 0 && room_made()) block = malloc(size);
  if (block == NULL && size > 0) allocation_failed(size);
  return block;
}

void *vornik_scanner_calloc(size_t count, size_t size) {
  void *block = calloc(count, size);
  if (block == NULL && count > 0 && size > 0 && room_made()) block = calloc(count, size);
  if (block == NULL && count > 0 && size > 0) allocation_failed(count * size);
  return block;
}

void *vornik_scanner_realloc(void *block, size_t size) {
  void *moved = realloc(block, size);
  if (moved == NULL && size > 0 && room_made()) moved = realloc(block, size);
  if (moved == NULL && size > 0) allocation_failed(size);
  return moved;
}

void vornik_scanner_free(void *block) { free(block); }

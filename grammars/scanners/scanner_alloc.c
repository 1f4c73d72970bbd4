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

// The blocks a scanner allocated during the scan running on this thread and has not freed: most
// are its own variables, freed before it returns, and some go into its state. A scan that is left
// (ts_parser_leave_scanner, or the runtime's guard of a scanner that loops) never frees the first
// kind, and the runtime destroys the state, freeing the second: what is still here then is freed.
// A scan holds a few blocks at once; past the room, blocks are not followed (and may be lost if
// the scan is left).
#define FRESH_ROOM 64
static _Thread_local struct {
  void *blocks[FRESH_ROOM];
  unsigned count;
  bool scanning;
} fresh;

static void fresh_add(void *block) {
  if (fresh.scanning && fresh.count < FRESH_ROOM) fresh.blocks[fresh.count++] = block;
}

// Forgets `block`; false when it is not followed.
static bool fresh_remove(void *block) {
  for (unsigned i = fresh.count; i-- > 0;) {
    if (fresh.blocks[i] == block) {
      fresh.blocks[i] = fresh.blocks[--fresh.count];
      return true;
    }
  }
  return false;
}

void vornik_scanner_scan_begins(void) {
  fresh.count = 0;
  fresh.scanning = true;
}

void vornik_scanner_scan_ends(bool left) {
  if (left) {
    for (unsigned i = 0; i < fresh.count; i++) free(fresh.blocks[i]);
  }
  fresh.count = 0;
  fresh.scanning = false;
}

static bool room_made(void) { return vornik_scanner_out_of_memory != NULL && vornik_scanner_out_of_memory(); }

// No block, even with the room the host gave back: a scanner takes every block to succeed, so the
// scan is left, and the parse ends with no tree. Outside a scan (a scanner's state being created
// or restored, a few kilobytes at most) there is nothing to leave.
static void refused(size_t size) {
  ts_parser_leave_scanner();
  fprintf(stderr, "tree-sitter scanner failed to allocate %zu bytes", size);
  abort();
}

void *vornik_scanner_malloc(size_t size) {
  void *block = malloc(size);
  if (block == NULL && size > 0 && room_made()) block = malloc(size);
  if (block == NULL && size > 0) refused(size);
  if (block != NULL) fresh_add(block);
  return block;
}

void *vornik_scanner_calloc(size_t count, size_t size) {
  void *block = calloc(count, size);
  if (block == NULL && count > 0 && size > 0 && room_made()) block = calloc(count, size);
  if (block == NULL && count > 0 && size > 0) refused(count * size);
  if (block != NULL) fresh_add(block);
  return block;
}

void *vornik_scanner_realloc(void *block, size_t size) {
  void *moved = realloc(block, size);
  if (moved == NULL && size > 0 && room_made()) moved = realloc(block, size);
  if (moved == NULL && size > 0) refused(size);
  // A block of the state moved is still the state's; one of the scan's own is still the scan's.
  if (block == NULL) {
    if (moved != NULL) fresh_add(moved);
  } else if (moved != block && fresh.scanning && fresh_remove(block) && moved != NULL) {
    fresh_add(moved);
  }
  return moved;
}

void vornik_scanner_free(void *block) {
  if (block != NULL && fresh.scanning) (void)fresh_remove(block);
  free(block);
}

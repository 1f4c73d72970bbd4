// The scanners' allocator (scanner_alloc.h): the host's, and when it has no block, the scanner call
// is left. Compiled into the grammar library beside the runtime.
#include "scanner_alloc.h"

#include <stdint.h>
#include <stdio.h>
#include <string.h>
#include <tree_sitter/api.h>

// The scanners' own calls are macros of scanner_alloc.h; here they are the C library's.
#undef malloc
#undef calloc
#undef realloc
#undef free

// The allocator the blocks come from: the C library's until the host sets its own.
static void *(*host_malloc)(size_t) = malloc;
static void *(*host_realloc)(void *, size_t) = realloc;
static void (*host_free)(void *) = free;

// A scanner call that is left (runtime: ts_parser_leave_scanner, a loop, a parse that may not go
// on) never frees the blocks it holds in its own variables: the heredoc word being read, in PHP's
// scanner; the tag name, in Svelte's. So each block carries a header that links it, while it
// lives, into the list of the blocks given during the thread's latest scanner call, and the blocks
// still in the list when the call is left are freed (after the runtime destroyed the state, which
// frees the blocks the state took). A block given during an earlier call is the state's: it keeps
// the number of its own call, and is never linked again.
typedef struct Calls Calls;

typedef struct Given {
  struct Given *prev;
  struct Given *next;
  const Calls *calls;  // the thread whose list it was linked into
  uint64_t call;       // the number of the call it was given in
} Given;                // 32 bytes: the block after it keeps the C library's alignment

struct Calls {
  Given *first;
  uint64_t number;
};

static _Thread_local Calls calls;

static int is_linked(const Given *given) { return given->calls == &calls && given->call == calls.number; }

static void link_block(Given *given) {
  given->calls = &calls;
  given->call = calls.number;
  given->prev = NULL;
  given->next = calls.first;
  if (calls.first != NULL) calls.first->prev = given;
  calls.first = given;
}

static void unlink_block(const Given *given) {
  if (given->prev != NULL) {
    given->prev->next = given->next;
  } else {
    calls.first = given->next;
  }
  if (given->next != NULL) given->next->prev = given->prev;
}

// A linked block moved by a reallocation: its neighbours point at its new place.
static void relink_block(Given *moved) {
  if (moved->prev != NULL) {
    moved->prev->next = moved;
  } else {
    calls.first = moved;
  }
  if (moved->next != NULL) moved->next->prev = moved;
}

static void call_begins(void) {
  calls.number++;
  calls.first = NULL;
}

static void call_left(void) {
  for (Given *given = calls.first; given != NULL;) {
    Given *next = given->next;
    host_free(given);
    given = next;
  }
  calls.first = NULL;
  calls.number++;
}

void vornik_scanner_set_allocator(void *(*new_malloc)(size_t), void *(*new_realloc)(void *, size_t),
                                  void (*new_free)(void *)) {
  host_malloc = new_malloc;
  host_realloc = new_realloc;
  host_free = new_free;
  ts_set_scanner_call_hooks(call_begins, call_left);
}

// No block: a scanner takes every block to succeed, so the scanner call is left, and the parse
// ends with no tree. Every scanner call the runtime makes that can allocate (creating, restoring,
// scanning) runs under a guard, so the abort is never reached.
static void refused(size_t size) {
  ts_parser_leave_scanner();
  fprintf(stderr, "tree-sitter scanner failed to allocate %zu bytes outside a scanner call", size);
  abort();
}

void *vornik_scanner_malloc(size_t size) {
  Given *given = size <= SIZE_MAX - sizeof(Given) ? host_malloc(sizeof(Given) + size) : NULL;
  if (given == NULL) refused(size);
  link_block(given);
  return given + 1;
}

void *vornik_scanner_calloc(size_t count, size_t size) {
  if (size != 0 && count > SIZE_MAX / size) refused(SIZE_MAX);
  void *block = vornik_scanner_malloc(count * size);
  memset(block, 0, count * size);
  return block;
}

void *vornik_scanner_realloc(void *block, size_t size) {
  if (block == NULL) return vornik_scanner_malloc(size);
  if (size == 0) {  // as the C library's realloc
    vornik_scanner_free(block);
    return NULL;
  }
  Given *given = (Given *)block - 1;
  const int linked = is_linked(given);
  Given *moved = size <= SIZE_MAX - sizeof(Given) ? host_realloc(given, sizeof(Given) + size) : NULL;
  if (moved == NULL) refused(size);  // the block stays as it was, linked or not
  if (linked && moved != given) relink_block(moved);
  return moved + 1;
}

void vornik_scanner_free(void *block) {
  if (block == NULL) return;
  Given *given = (Given *)block - 1;
  if (is_linked(given)) unlink_block(given);
  host_free(given);
}

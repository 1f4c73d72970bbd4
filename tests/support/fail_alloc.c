// An allocator shim for tests, loaded with LD_PRELOAD: it counts the allocations made by code in one
// address range (a module's text: its own calls, and the runtime, the scanners and the C++ library
// compiled into it), and once armed refuses the Nth of them and every one after it, as a process
// that has run out of memory does. Blocks come from the C library's own entry points, so no lookup
// of the next definition (which may itself allocate) is needed.
//
//   vornik_fail_aim(text_start, text_end, 0);  // whose allocations count (1: only its mappings,
//                                              // 2: only its blocks of the C library, malloc and kin)
//   vornik_fail_from(n, -1);                // the nth counted allocation on fails (0: the first)
//   ... the call under test ...
//   vornik_fail_off();                      // vornik_fail_refused(): how many were refused
//
// Aimed at a library not yet loaded, the shim finds its text as its first allocation is asked for,
// so that even the library's static initialisers are counted (`import vornik` from the first):
//
//   vornik_fail_aim_library("/vornik.abi3.so", 0);   // the file's name ends so
//   vornik_fail_from(0, -1);
//   import vornik
//
// With a number of refusals in place of -1, that many fail from the nth on and the rest succeed: a
// process short of memory for a moment. vornik_fail_held() is the number of blocks and mappings
// the aimed code got and has not given back, so a test can see what a refused call left behind.
//
// One thread at a time: the counts are plain, and the tests arm it around one call.
#define _GNU_SOURCE
#include <elf.h>
#include <errno.h>
#include <link.h>
#include <string.h>
#include <stddef.h>
#include <stdint.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <unistd.h>

extern void *__libc_malloc(size_t size);
extern void *__libc_calloc(size_t count, size_t size);
extern void *__libc_realloc(void *block, size_t size);
extern void *__libc_memalign(size_t alignment, size_t size);
extern void __libc_free(void *block);

static uintptr_t text_start;
static uintptr_t text_end;
static long countdown = -1;  // counted allocations still allowed; -1: not armed
static long to_refuse;       // refusals still to make; -1: every allocation from the nth on
static long refusals;
static long held;
// Which of the aimed code's allocations are counted and refused.
enum { EVERY_ALLOCATION, MAPPINGS_ONLY, BLOCKS_ONLY };
static int kinds;

void vornik_fail_aim(uintptr_t start, uintptr_t end, int counted_kinds) {
  text_start = start;
  text_end = end;
  kinds = counted_kinds;
}

void vornik_fail_from(long n, long count) {
  to_refuse = count;
  refusals = 0;
  countdown = n;
}

void vornik_fail_off(void) { countdown = -1; }

long vornik_fail_refused(void) { return refusals; }

long vornik_fail_held(void) { return held; }

static const char *library_suffix;  // a library to aim at once it is mapped

// The executable segment of the loaded object whose name ends with library_suffix, as the aim.
static int find_library(struct dl_phdr_info *info, size_t size, void *data) {
  (void)size;
  (void)data;
  const size_t name_length = info->dlpi_name == NULL ? 0 : strlen(info->dlpi_name);
  const size_t suffix_length = strlen(library_suffix);
  if (name_length < suffix_length || strcmp(info->dlpi_name + name_length - suffix_length, library_suffix) != 0) return 0;
  for (int i = 0; i < info->dlpi_phnum; i++) {
    const ElfW(Phdr) *header = &info->dlpi_phdr[i];
    if (header->p_type == PT_LOAD && (header->p_flags & PF_X)) {
      text_start = info->dlpi_addr + header->p_vaddr;
      text_end = text_start + header->p_memsz;
      return 1;
    }
  }
  return 0;
}

void vornik_fail_aim_library(const char *suffix, int counted_kinds) {
  library_suffix = suffix;
  text_start = text_end = 0;
  kinds = counted_kinds;
}

static int aimed(void *caller) {
  // Until the library is found, each allocation looks for it: the loader lists an object before it
  // runs the object's initialisers. The loader's lock is recursive, so this works inside dlopen.
  if (text_end == 0 && library_suffix != NULL && countdown >= 0) {
    if (dl_iterate_phdr(&find_library, NULL) != 0) library_suffix = NULL;
  }
  return (uintptr_t)caller >= text_start && (uintptr_t)caller < text_end;
}

// Whether the aimed code's allocation is refused.
static int refuse_any(void *caller, int mapping) {
  if (countdown < 0 || !aimed(caller)) return 0;
  if ((kinds == MAPPINGS_ONLY && !mapping) || (kinds == BLOCKS_ONLY && mapping)) return 0;
  if (countdown > 0) {
    countdown--;
    return 0;
  }
  if (to_refuse == 0) return 0;
  if (to_refuse > 0) to_refuse--;
  refusals++;
  errno = ENOMEM;
  return 1;
}

static int refuse(void *caller) { return refuse_any(caller, 0); }

static void *got(void *caller, void *block) {
  if (block != NULL && aimed(caller)) held++;
  return block;
}

void *malloc(size_t size) {
  void *caller = __builtin_return_address(0);
  return refuse(caller) ? NULL : got(caller, __libc_malloc(size));
}

void *calloc(size_t count, size_t size) {
  void *caller = __builtin_return_address(0);
  return refuse(caller) ? NULL : got(caller, __libc_calloc(count, size));
}

void *realloc(void *block, size_t size) {
  void *caller = __builtin_return_address(0);
  if (size > 0 && refuse(caller)) return NULL;
  void *moved = __libc_realloc(block, size);
  if (aimed(caller)) held += (block == NULL && moved != NULL) - (block != NULL && size == 0);
  return moved;
}

void free(void *block) {
  if (block != NULL && aimed(__builtin_return_address(0))) held--;
  __libc_free(block);
}

void *memalign(size_t alignment, size_t size) {
  void *caller = __builtin_return_address(0);
  return refuse(caller) ? NULL : got(caller, __libc_memalign(alignment, size));
}

void *aligned_alloc(size_t alignment, size_t size) {
  void *caller = __builtin_return_address(0);
  return refuse(caller) ? NULL : got(caller, __libc_memalign(alignment, size));
}

int posix_memalign(void **block, size_t alignment, size_t size) {
  void *caller = __builtin_return_address(0);
  if (refuse(caller)) return ENOMEM;
  void *aligned = got(caller, __libc_memalign(alignment, size));
  if (aligned == NULL) return ENOMEM;
  *block = aligned;
  return 0;
}

// The module maps memory of its own (its parser's blocks, the reserve it serves refused blocks
// from): that can be refused too.
void *mmap(void *address, size_t length, int protection, int flags, int fd, off_t offset) {
  void *caller = __builtin_return_address(0);
  if (refuse_any(caller, 1)) return MAP_FAILED;
  void *mapped = (void *)syscall(SYS_mmap, address, length, protection, flags, fd, offset);
  return mapped == MAP_FAILED ? mapped : got(caller, mapped);
}

void *mremap(void *address, size_t old_length, size_t new_length, int flags, ...) {
  if (new_length > old_length && refuse_any(__builtin_return_address(0), 1)) return MAP_FAILED;
  return (void *)syscall(SYS_mremap, address, old_length, new_length, flags, NULL);
}

int munmap(void *address, size_t length) {
  if (aimed(__builtin_return_address(0))) held--;
  return (int)syscall(SYS_munmap, address, length);
}

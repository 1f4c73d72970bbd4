// The front-end frame: one whole parse, every tree-sitter object in its owner.
#include "extract/ts.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "core/memory_blocks.hpp"
#include "core/memory_room.hpp"
#include "core/memory_reserve.hpp"
#include "core/per_thread.hpp"

// The grammar library's scanner allocator (grammars/scanners/scanner_alloc.c): it takes its blocks
// from the allocator set here, and leaves the scanner call when that gives none.
extern "C" {
void vornik_scanner_set_allocator(void* (*new_malloc)(std::size_t), void* (*new_realloc)(void*, std::size_t),
                                  void (*new_free)(void*));
}

namespace vornik::ts {

namespace {

constexpr std::uint64_t kStepsPerCheck = 100;  // the runtime asks the progress callback once per 100 steps
// A block the runtime allocates, resizes or frees counts as this many steps more (kParseLimits).
constexpr std::uint64_t kStepsPerAllocation = 1;

// What the runtime holds for the parse running on this thread: allocations add their usable
// size and frees take it off (a free of memory from before the parse makes it smaller, never
// larger).
struct ParseMemory {
  std::int64_t held = 0;
  std::int64_t peak = 0;
  std::int64_t largest_block = 0;  // the largest block allocated or resized
  std::uint64_t allocations = 0;   // blocks allocated, resized or freed
  bool allocation_failed = false;  // the process had no memory for one, and the parse ends
};

// This file's state of each thread (core/per_thread.hpp).
struct ThreadParses {
  // What the runtime holds for the parse running on this thread.
  ParseMemory* running_parse = nullptr;
  // Set when an allocation outside a parse (compiling a query, walking a tree) was served from the
  // reserve, or a nested parse had no memory (note_out_of_memory): the extraction that made it ends
  // in the parse error (memory_ran_out).
  bool extraction_ran_out = false;
  // Extractions running on this thread, one inside another (a Svelte file's scripts).
  int watches = 0;
  ParseUse last_use;
};

memory::PerThread<ThreadParses>& parses() noexcept {
  static memory::PerThread<ThreadParses> parses;
  return parses;
}

ThreadParses& thread_parses() noexcept { return parses().in_call(); }

// Read on every block the runtime allocates or frees, on any thread: one that never parsed runs none.
ParseMemory* running_parse() noexcept {
  const ThreadParses* parses_here = parses().if_made();
  return parses_here == nullptr ? nullptr : parses_here->running_parse;
}

// Memory held back for the runtime and the scanners (core/memory_reserve.hpp), which take every
// block they ask for to succeed: a block the system refuses to map is served from it, and what
// asked for it ends: the running parse at its next progress check (having its cleanup served too),
// or, outside a parse, the extraction, before it asks the runtime for more. Mapped from a thread's
// first parse on, and sized below.
memory::MemoryReserve& reserve() noexcept { return memory::thread_reserve(); }

// The system refused a block, or the room the process has is spent (core/memory_room.hpp): the
// block is served all the same, as the runtime cannot do without it, and what asked for it ends.
[[gnu::cold]] void end_for_memory() noexcept {
  memory::note_refusal();
  ThreadParses& here = thread_parses();
  if (here.running_parse != nullptr) {
    here.running_parse->allocation_failed = true;
  } else {
    here.extraction_ran_out = true;
  }
}

// The system mapped no memory for a block: the reserve serves it, if it can, and what asked for it
// ends.
[[gnu::cold, gnu::noinline]] void* refused_block(std::size_t bytes) noexcept {
  end_for_memory();
  return reserve().allocate(bytes);
}

// The runtime has no way out of an allocation that fails. The reserve is sized for what a parse
// allocates from its first failure to its end, and a walk for what it asks (below), so this is
// never reached.
[[noreturn, gnu::cold, gnu::noinline]] void runtime_refused(std::size_t bytes) noexcept {
  std::fprintf(stderr, "tree-sitter failed to allocate %zu bytes: the reserve is spent\n", bytes);
  std::abort();
}

// Memory the runtime or a scanner maps anew, counted against the room the process has.
void take(std::size_t bytes) noexcept {
  if (bytes > 0 && !memory::take(bytes)) end_for_memory();
}

// A block of the module's memory (core/memory_blocks.hpp), all zero when `zeroed`: a thread's small
// ones are cut from chunks that go back to the process's pool once the call has freed them all,
// and a large one is a mapping of its own. Nullptr when the system maps no more (an address-space
// or data limit, strict overcommit).
void* heap_allocate(std::size_t bytes, bool zeroed = false) noexcept {
  if (bytes < memory::kLargeBlock) {
    std::size_t fresh = 0;
    memory::SmallHeap* heap = memory::map_small_heap();
    if (heap == nullptr) return nullptr;  // as a chunk the system refuses
    void* block = heap->allocate(bytes, fresh);
    take(fresh);
    if (block != nullptr && zeroed) std::memset(block, 0, bytes);
    return block;
  }
  take(bytes);
  return memory::large_allocate(bytes, zeroed);
}

using memory::usable_size;

// The module's memory, with the reserve behind it; nullptr when neither has the block.
void* reserved_malloc(std::size_t bytes) noexcept {
  void* block = heap_allocate(bytes);
  if (block == nullptr) block = refused_block(bytes);
  return block;
}

void* reserved_calloc(std::size_t count, std::size_t size) noexcept {
  if (size != 0 && count > SIZE_MAX / size) return nullptr;
  const std::size_t bytes = count * size;
  void* block = heap_allocate(bytes, true);
  if (block == nullptr) {
    block = refused_block(bytes);
    if (block != nullptr) std::memset(block, 0, bytes);
  }
  return block;
}

void* reserved_realloc(void* block, std::size_t bytes) noexcept {
  if (block == nullptr) return reserved_malloc(bytes);
  if (bytes == 0) {  // as the C library's realloc
    memory::free_block(block);
    return nullptr;
  }
  const memory::BlockKind kind = memory::kind_of(block);
  const std::size_t usable = usable_size(block);
  if (kind == memory::BlockKind::Small) {
    if (memory::SmallHeap* heap = memory::small_heap_if_made(); heap != nullptr && heap->resize_in_place(block, bytes)) {
      return block;
    }
  }
  if (kind == memory::BlockKind::Large && bytes >= memory::kLargeBlock) {
    if (bytes > usable) take(bytes - usable);
    if (void* moved = memory::large_reallocate(block, bytes)) return moved;
  }
  // A block of the reserve goes back to the module's memory when that has room again, so that the
  // reserve is whole for the next refusal.
  void* moved = heap_allocate(bytes);
  if (moved == nullptr) {
    if (kind == memory::BlockKind::Reserve) {
      end_for_memory();
      return reserve().reallocate(block, bytes);
    }
    moved = refused_block(bytes);
    if (moved == nullptr) return nullptr;
  }
  std::memcpy(moved, block, std::min(memory::contents_size(block, usable), bytes));
  memory::free_block(block);
  return moved;
}

// A block of the running parse allocated or resized: what it holds changes by `change`, and the
// block is `size` bytes now.
[[gnu::always_inline]] inline void count_block(ParseMemory& memory, std::int64_t change, std::int64_t size) noexcept {
  memory.held += change;
  ++memory.allocations;
  if (memory.held > memory.peak) memory.peak = memory.held;
  if (size > memory.largest_block) memory.largest_block = size;
}

void* counted_malloc(std::size_t bytes) noexcept {
  void* block = reserved_malloc(bytes);
  if (block == nullptr) runtime_refused(bytes);
  if (ParseMemory* memory = running_parse()) {
    const auto size = static_cast<std::int64_t>(usable_size(block));
    count_block(*memory, size, size);
  }
  return block;
}

void* counted_calloc(std::size_t count, std::size_t size) noexcept {
  void* block = reserved_calloc(count, size);
  if (block == nullptr) runtime_refused(count * size);
  if (ParseMemory* memory = running_parse()) {
    const auto usable = static_cast<std::int64_t>(usable_size(block));
    count_block(*memory, usable, usable);
  }
  return block;
}

void* counted_realloc(void* block, std::size_t bytes) noexcept {
  ParseMemory* memory = running_parse();
  const std::int64_t before = memory == nullptr || block == nullptr ? 0 : static_cast<std::int64_t>(usable_size(block));
  void* moved = reserved_realloc(block, bytes);
  if (moved == nullptr && bytes > 0) runtime_refused(bytes);
  if (memory != nullptr) {
    const std::int64_t size = moved == nullptr ? 0 : static_cast<std::int64_t>(usable_size(moved));
    count_block(*memory, size - before, size);
  }
  return moved;
}

void counted_free(void* block) noexcept {
  if (block == nullptr) return;
  if (ParseMemory* memory = running_parse()) {
    memory->held -= static_cast<std::int64_t>(usable_size(block));  // a free sets no peak
    ++memory->allocations;
  }
  memory::free_block(block);
}

// Installed as the library loads, before any parser exists (the grammars are compiled into it,
// and nothing calls the runtime while the library loads): every block the runtime frees is one of
// the module's heaps. The scanners take their blocks from the same allocator, uncounted.
[[maybe_unused]] const bool kAllocatorInstalled = [] {
  ts_set_allocator(&counted_malloc, &counted_calloc, &counted_realloc, &counted_free);
  vornik_scanner_set_allocator(&reserved_malloc, &reserved_realloc, &memory::free_block);
  return true;
}();

// Counts the runtime's memory for one parse on this thread.
class CountedParse {
 public:
  explicit CountedParse(ParseMemory& memory) noexcept : here_(thread_parses()), outer_(here_.running_parse) {
    here_.running_parse = &memory;
  }
  CountedParse(const CountedParse&) = delete;
  CountedParse& operator=(const CountedParse&) = delete;
  ~CountedParse() { here_.running_parse = outer_; }

 private:
  ThreadParses& here_;
  ParseMemory* outer_;
};

// The reserve's size. What the runtime allocates after a failed allocation, until the parse ends,
// is its small blocks of at most one parse action and 100 steps (a few kilobytes), the failed
// block itself and the doubling of an array or two (giving back its stack and trees after that
// asks for nothing: grammars/patches/tree-sitter/09): at most 1.25 times the largest block
// allocated before, at any of 30 failures made at points through each parse of the hostile inputs
// and of files of a hundred thousand lines (tests/python/test_refused_allocations.py refuses every
// allocation in turn). The reserve holds the most of the least below, 4 times the largest block,
// and what a walk of the tree asks (kWalkPerLevel).
constexpr std::size_t kLeastReserve = 2 << 20;
constexpr std::int64_t kLargestBlocksInReserve = 4;
// A tree cursor holds 32 bytes for each level below its node, in an array that doubles: one
// walking a tree of height h asks for blocks of up to 64 (h + 1) bytes, 128 (h + 1) in all from
// empty, and so do cursors nested along one path down (a walk of a subtree inside a walk).
constexpr std::size_t kWalkPerLevel = 128;

struct ParseBudget {
  std::uint64_t steps_left;
  std::int64_t memory_bound;    // the bound by the text's length
  std::int64_t memory_allowed;  // that bound, lowered to what the parse held when the process had no more
  const ParseMemory* memory;
  std::uint64_t allocations_seen = 0;
  std::int64_t largest_block_covered;  // by the reserve
  bool out_of_memory = false;  // ended for what the process could give, not for the bound by length
};

// Grows the reserve to cover the parse's largest block; false when the process cannot get that.
bool reserve_covers_largest_block(ParseBudget& budget) {
  const std::int64_t largest = budget.memory->largest_block;
  if (!reserve().resize(static_cast<std::size_t>(kLargestBlocksInReserve * largest))) return false;
  budget.largest_block_covered = largest;
  return true;
}

bool budget_spent(TSParseState* state) {
  auto* budget = static_cast<ParseBudget*>(state->payload);
  const ParseMemory& memory = *budget->memory;
  const std::uint64_t steps = kStepsPerCheck + kStepsPerAllocation * (memory.allocations - budget->allocations_seen);
  budget->allocations_seen = memory.allocations;
  if (steps > budget->steps_left) {
    budget->steps_left = 0;
    return true;
  }
  budget->steps_left -= steps;
  if (memory.allocation_failed || (memory.largest_block > budget->largest_block_covered &&
                                   !reserve_covers_largest_block(*budget))) {
    budget->memory_allowed = std::min(budget->memory_allowed, memory.held);  // all the process could give
    budget->out_of_memory = true;
    return true;
  }
  return memory.held > budget->memory_bound;
}


struct TextInput {
  std::string_view text;
};

const char* read_text(void* payload, std::uint32_t byte, TSPoint, std::uint32_t* bytes_read) {
  const std::string_view text = static_cast<TextInput*>(payload)->text;
  if (byte >= text.size()) {
    *bytes_read = 0;
    return "";
  }
  *bytes_read = static_cast<std::uint32_t>(text.size() - byte);
  return text.data() + byte;
}

// A few idle child cursors per thread; more are made when nested listings need them, and those
// past the pool's room are deleted when given back.
class ChildCursorPool {
 public:
  ChildCursorPool() = default;
  ChildCursorPool(const ChildCursorPool&) = delete;
  ChildCursorPool& operator=(const ChildCursorPool&) = delete;
  ~ChildCursorPool() { clear(); }

  TSTreeCursor take(TSNode node) noexcept {
    if (idle_ == 0) return ts_tree_cursor_new(node);
    TSTreeCursor cursor = cursors_[--idle_];
    ts_tree_cursor_reset(&cursor, node);
    return cursor;
  }

  void clear() noexcept {
    for (; idle_ > 0; --idle_) ts_tree_cursor_delete(&cursors_[idle_ - 1]);
  }

  void give(TSTreeCursor& cursor) noexcept {
    if (idle_ < kRoom) {
      cursors_[idle_++] = cursor;
    } else {
      ts_tree_cursor_delete(&cursor);
    }
  }

 private:
  static constexpr std::size_t kRoom = 8;
  TSTreeCursor cursors_[kRoom]{};
  std::size_t idle_ = 0;
};

// What a thread keeps from call to call: its idle child cursors, a parser and a cursor.
struct KeptObjects {
  ChildCursorPool child_cursors;
  Parser parser;
  std::optional<Cursor> cursor;
};

KeptObjects& kept() noexcept {
  static memory::PerThread<KeptObjects> objects;
  return objects.in_call();
}

ChildCursorPool& child_cursors() noexcept { return kept().child_cursors; }

void forget_kept_objects() noexcept {
  child_cursors().clear();
  kept().parser.reset();
  kept().cursor.reset();
}

}  // namespace

// Error recovery in some grammars can run for minutes on a kilobyte of odd text. The runtime
// (grammars/patches/tree-sitter) counts the steps of work a parse does: parse actions, characters
// lexed, stack paths walked, terminals tried by error recovery, an external scanner's advances,
// each weighed by what it costs (a character the generated lexer reads counts two, a child of a
// reduce six, a freed subtree four); a block the runtime allocates, resizes or frees counts one
// more here. Real code takes at most 137 steps per byte in a large file (C++'s stl_algobase.h,
// 77 KB, read as C) and 243 in a small one (ranges_util.h read as C, 22 KB: 70% of its budget);
// code in its own language at most 45 (42 in a file of 64 KB or more), texts under 1 KB aside,
// which the base covers. That is `bench_parse_files use` over 26,000 files: the Python standard
// library, the Dart, Swift and Scala corpus, the crates' sources, Go's, /usr/include. A parse may
// take 300 a byte. The shapes that spend it all cost 7-16 ns a step, so a parse that spends it
// all still ends within about 1 s per 100 KB. The base gives a small text 1,000,000 steps (10-40
// ms). Counting steps, not time, keeps the outcome the same on every machine.
//
// The runtime's memory is bounded the same way: some inputs make a grammar hold memory growing
// with the square of their length. The same files peak at 237 bytes per byte of text (a Rust
// table of numbers, 68 KB: 17% of its bound), those of 100 KB or more at 80; a parse that holds
// more than 400 a byte, plus 64 MiB, ends in the parse error at the next progress check. What one
// parse action allocates is seen when it ends: the runtime's accept, the one action that could
// take hundreds of megabytes, pops a bounded number of stack paths.
//
// An allocation the process cannot get ends the parse too, in the same error: one the system
// refuses to map (an address-space or data limit, strict overcommit), and one the room the process
// has does not allow (a memory cgroup's limit, the memory the system has: core/memory_room.hpp).
// The runtime takes every allocation to succeed, so the block is served all the same, from the
// reserve when the system refused it (above), and the parse ends at its next check. A tree is
// given back only when the reserve can also hold what walking it will ask for.
const ParseLimits kParseLimits{
    .base_steps = 1'000'000,
    .steps_per_byte = 300,
    .base_memory = 64 << 20,
    .memory_per_byte = 400,
};

ChildCursor::ChildCursor(TSNode node) noexcept : CursorMoves(child_cursors().take(node)) {}

ChildCursor::~ChildCursor() { child_cursors().give(cursor_); }

TSParser* kept_parser() noexcept {
  if (!kept().parser) kept().parser.reset(ts_parser_new());
  return kept().parser.get();
}

Cursor& kept_cursor(TSNode node) {
  if (kept().cursor) {
    kept().cursor->reset(node);
  } else {
    kept().cursor.emplace(node);
  }
  return *kept().cursor;
}

std::optional<ParsedTree> parse_text(const TSLanguage* grammar, std::string_view text) {
  // A text of its own, whose front end has walked the trees parsed before on this thread: the
  // reserve goes back to the least from what such a walk took.
  Parser parser;
  if (reserve().resize(kLeastReserve)) parser.reset(ts_parser_new());
  if (!parser) {
    LanguageHandle language(grammar);  // taken over on every path
    thread_parses().last_use = ParseUse{.out_of_memory = true};
    return std::nullopt;
  }
  return parse_text_with(parser.get(), grammar, text);
}

std::optional<ParsedTree> parse_text_with(TSParser* parser, const TSLanguage* grammar, std::string_view text,
                                          const ParseLimits& limits) {
  LanguageHandle language(grammar);
  thread_parses().last_use = ParseUse{};
  if (!language) return std::nullopt;
  const std::uint32_t abi = ts_language_abi_version(language.get());
  if (abi < kMinAbiVersion || abi > kMaxAbiVersion) return std::nullopt;
  // Byte offsets in a tree are 32-bit: a longer text would wrap them.
  if (text.size() > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
  // A process that cannot hold the least reserve parses nothing: it could not end a parse whose
  // allocation fails. The reserve only grows here, as this may be a text inside a tree being
  // walked (embedded SQL).
  if (reserve().size() < kLeastReserve && !reserve().resize(kLeastReserve)) {
    thread_parses().last_use.out_of_memory = true;
    return std::nullopt;
  }

  // A parser handed in may hold a parse left part-way; this text starts afresh.
  ts_parser_reset(parser);
  if (!ts_parser_set_language(parser, language.get())) return std::nullopt;
  TextInput input_text{text};
  const TSInput input{&input_text, &read_text, TSInputEncodingUTF8, nullptr};
  const std::uint64_t steps = limits.base_steps + limits.steps_per_byte * text.size();
  const std::int64_t memory_bound = limits.base_memory + limits.memory_per_byte * static_cast<std::int64_t>(text.size());
  ParseMemory memory;
  ParseBudget budget{.steps_left = steps,
                     .memory_bound = memory_bound,
                     .memory_allowed = memory_bound,
                     .memory = &memory,
                     .largest_block_covered = static_cast<std::int64_t>(reserve().size()) / kLargestBlocksInReserve};
  Tree tree;
  {
    CountedParse counted(memory);
    tree.reset(ts_parser_parse_with_options(parser, nullptr, input, TSParseOptions{&budget, &budget_spent}));
    // A tree completed on the reserve is given up like the parse it ends. One that came whole is
    // kept only when the reserve can hold what its walk will ask for.
    if (tree && memory.allocation_failed) tree.reset();
    if (tree) {
      const std::size_t walk = kWalkPerLevel * (std::size_t{ts_tree_height(tree.get())} + 1);
      if (walk > reserve().size() && !reserve().resize(walk)) {
        tree.reset();
        budget.out_of_memory = true;
      }
    }
    // A parse that gave no tree leaves the parser holding its stack: freed now, before the memory
    // the module keeps is given back, not at the parser's next text.
    if (!tree) ts_parser_reset(parser);
  }
  thread_parses().last_use = {steps - budget.steps_left, steps, memory.peak, budget.memory_allowed,
              !tree && (budget.out_of_memory || memory.allocation_failed)};
  // What the module keeps freed for later calls (and the C library's free memory) goes back to
  // the system after a parse the process had no memory for.
  if (thread_parses().last_use.out_of_memory) memory::give_back();
  if (!tree) return std::nullopt;
  return ParsedTree(std::move(language), std::move(tree));
}

ParseUse last_parse_use() noexcept { return thread_parses().last_use; }

void runtime_free(void* block) noexcept { counted_free(block); }

std::size_t runtime_blocks_in_use() noexcept {
  const memory::SmallHeap* heap = memory::small_heap_if_made();
  return heap == nullptr ? 0 : heap->blocks_in_use();
}

// The room is read for the whole of what the call takes: compiling a query cannot be stopped
// part-way, and holds most of what it asks for until it ends.
RuntimeRoom::RuntimeRoom(std::size_t bytes) noexcept
    : before_(reserve().size()),
      held_(!memory_ran_out() && memory::room_for(bytes) && (before_ >= bytes || reserve().resize(bytes))) {
  if (!held_) note_out_of_memory();
}

RuntimeRoom::~RuntimeRoom() {
  if (reserve().size() > before_) (void)reserve().resize(before_);  // shrinking in place cannot fail
}

bool memory_ran_out() noexcept { return thread_parses().extraction_ran_out; }

void note_out_of_memory() noexcept { thread_parses().extraction_ran_out = true; }

MemoryWatch::MemoryWatch() noexcept : outer_(thread_parses().extraction_ran_out) {
  ThreadParses& here = thread_parses();
  here.extraction_ran_out = false;
  ++here.watches;
}

MemoryWatch::~MemoryWatch() {
  ThreadParses& here = thread_parses();
  here.extraction_ran_out = here.extraction_ran_out || outer_;
  // What the thread kept for the call goes with it, so that its runtime blocks are all freed and
  // their memory goes back to the process's pool (and no block of the reserve outlives the call).
  if (--here.watches == 0) forget_kept_objects();
}

Result<ParsedTree> parse_file(const TSLanguage* grammar, std::string_view source, std::string_view path) {
  std::optional<ParsedTree> parsed = parse_text(grammar, source);
  if (!parsed) return std::unexpected(VornikError::parse(std::string(path)));
  return std::move(*parsed);
}

}  // namespace vornik::ts

// Uses the module's blocks of one kind, rightly or not, for tests/cpp/core/memcheck_test.cpp to run
// under valgrind's memcheck and read what it reports:
//
//   memcheck_probe small|reserve|large|wrapped   one misuse of each sort the kind allows
//   memcheck_probe clean                         every kind used rightly: nothing to report
//
// The misuses read and write only memory the module holds, so the program runs on to its end.
#include <cstdio>
#include <cstring>
#include <string_view>
#include <vector>

#include "core/memory_blocks.hpp"
#include "core/memory_reserve.hpp"

namespace {

using namespace vornik::memory;

// Accesses that the compiler must make as written, out of bounds or not, and a branch on a byte.
[[gnu::noinline]] unsigned char read_byte(const void* at) { return *static_cast<const volatile unsigned char*>(at); }
[[gnu::noinline]] void write_byte(void* at, unsigned char value) { *static_cast<volatile unsigned char*>(at) = value; }
[[gnu::noinline]] void branch_on(unsigned char value) {
  if (value == 42) std::puts("42");
}

void* small_block(std::size_t bytes) {
  std::size_t fresh = 0;
  return map_small_heap()->allocate(bytes, fresh);
}

// A byte written past a block, one past the size asked in the rest of its slot, one read after the
// block was freed, a branch on a byte of a block served again that nobody wrote.
void misuse_small() {
  void* kept = small_block(100);  // keeps the heap from emptying
  auto* block = static_cast<unsigned char*>(small_block(40));
  std::memset(block, 1, 40);
  write_byte(block + usable_size(block), 1);  // reported: an invalid write
  auto* short_block = static_cast<unsigned char*>(small_block(33));  // a slot of 40
  std::memset(short_block, 1, 33);
  write_byte(short_block + 33, 1);  // reported
  free_block(short_block);
  free_block(block);
  (void)read_byte(block + 16);  // reported: an invalid read
  auto* again = static_cast<unsigned char*>(small_block(40));  // the same slot
  branch_on(read_byte(again + 3));  // reported: a branch on unwritten bytes
  free_block(again);
  free_block(kept);
}

void misuse_reserve() {
  MemoryReserve& reserve = thread_reserve();
  if (!reserve.resize(1 << 20)) return;
  auto* first = static_cast<unsigned char*>(reserve.allocate(32));
  void* second = reserve.allocate(32);
  unsigned char* past = first + MemoryReserve::usable_size(first);  // second's header
  write_byte(past, read_byte(past));  // reported: a read and a write, leaving the header whole
  reserve.free(first);
  (void)read_byte(first);  // reported
  auto* short_block = static_cast<unsigned char*>(reserve.allocate(20));  // 32 usable
  write_byte(short_block + 20, 1);  // reported
  reserve.free(short_block);
  reserve.free(second);
}

// The header, the rest of the last page past the size asked, a freed block, and unwritten bytes of a
// block moved: those it held unwritten and those it grew by.
void misuse_large() {
  auto* block = static_cast<unsigned char*>(large_allocate(kLargeBlock));
  (void)read_byte(block - 1);  // reported: the header
  write_byte(block + kLargeBlock, 1);  // reported: the page holds 4,080 bytes more
  write_byte(block + kLargeBlock + 4'000, 1);  // reported
  large_free(block);           // kept for the next large block
  (void)read_byte(block + 100);  // reported

  auto* moving = static_cast<unsigned char*>(large_allocate(kLargeBlock));
  std::memset(moving, 1, kLargeBlock / 2);
  void* after = large_allocate(kLargeBlock);  // so that the kernel moves it, most likely
  moving = static_cast<unsigned char*>(large_reallocate(moving, 4 * kLargeBlock));
  branch_on(read_byte(moving + kLargeBlock / 2 - 1));  // written
  branch_on(read_byte(moving + kLargeBlock / 2));  // reported: never written
  branch_on(read_byte(moving + 3 * kLargeBlock));  // reported: grown
  large_free(after);
  large_free(moving);
}

// As operator new makes them in the module (valgrind puts its own in place of the program's).
void misuse_wrapped() {
  auto* object = static_cast<unsigned char*>(wrapped_allocate(40, 16));
  (void)read_byte(object - 1);  // reported: the header
  free_block(object);
}

// Every kind allocated, written up to the size asked, read, resized, moved, freed and served again,
// the words read and written by the module meanwhile: memcheck reports nothing. A resize told at
// another size than the block had is reported too (as an invalid free), and so is a move that
// copies past the size asked.
void use_rightly() {
  std::vector<void*> blocks;
  for (int round = 0; round < 2; ++round) {
    for (std::size_t bytes : {1u, 24u, 100u, 1'000u, 5'000u, 40'000u}) {
      auto* block = static_cast<unsigned char*>(small_block(bytes));
      std::memset(block, 7, bytes);
      blocks.push_back(block);
    }
    for (void* block : blocks) branch_on(read_byte(block));
    for (void* block : blocks) free_block(block);  // the chunks back to the pool, then served again
    blocks.clear();
  }
  void* kept = small_block(100);  // keeps the heap from emptying
  free_block(small_block(20));
  auto* resized = static_cast<unsigned char*>(small_block(12));  // the same slot, of 24
  std::memset(resized, 7, 12);
  if (map_small_heap()->resize_in_place(resized, 24)) write_byte(resized + 23, 7);
  if (map_small_heap()->resize_in_place(resized, 10)) branch_on(read_byte(resized + 9));
  free_block(resized);
  free_block(kept);

  auto* large = static_cast<unsigned char*>(large_allocate(kLargeBlock));
  std::memset(large, 3, kLargeBlock);
  large = static_cast<unsigned char*>(large_reallocate(large, 8 * kLargeBlock));
  branch_on(read_byte(large + kLargeBlock - 1));
  std::memset(large, 4, 8 * kLargeBlock);
  large = static_cast<unsigned char*>(large_reallocate(large, 2 * kLargeBlock));
  branch_on(read_byte(large + 2 * kLargeBlock - 1));
  free_block(large);
  large = static_cast<unsigned char*>(large_allocate(kLargeBlock, true));  // mapped anew, not a kept one
  large = static_cast<unsigned char*>(large_reallocate(large, kLargeBlock + 100));  // in its last page
  write_byte(large + kLargeBlock + 99, 3);
  large = static_cast<unsigned char*>(large_reallocate(large, kLargeBlock - 50));
  branch_on(read_byte(large + kLargeBlock - 51));
  free_block(large);
  auto* zeroed = static_cast<unsigned char*>(large_allocate(3 * kLargeBlock, true));
  branch_on(read_byte(zeroed + 5));
  free_block(zeroed);

  MemoryReserve& reserve = thread_reserve();
  if (reserve.resize(1 << 20)) {
    std::vector<void*> served;
    for (std::size_t bytes : {16u, 100u, 3'000u, 40u, 70'000u}) {
      auto* block = static_cast<unsigned char*>(reserve.allocate(bytes));
      std::memset(block, 5, bytes);
      served.push_back(block);
    }
    reserve.free(served[1]);  // joined with its free neighbours as they come
    reserve.free(served[3]);
    reserve.free(served[2]);
    served[4] = reserve.reallocate(served[4], 90'000);  // the last block, grown where it is
    branch_on(read_byte(static_cast<unsigned char*>(served[4]) + 69'999));
    auto* again = static_cast<unsigned char*>(reserve.allocate(200));  // from the freed blocks
    std::memset(again, 6, 200);
    reserve.free(again);
    // Not the last block: shrunk far where it is (its size asked kept past it), grown again, shrunk,
    // and moved, copying what it was asked to hold.
    auto* shrunk = static_cast<unsigned char*>(reserve.allocate(70'000));
    void* last = reserve.allocate(5'000);
    shrunk = static_cast<unsigned char*>(reserve.reallocate(shrunk, 100));
    std::memset(shrunk, 5, 100);
    shrunk = static_cast<unsigned char*>(reserve.reallocate(shrunk, 60'000));
    std::memset(shrunk, 5, 60'000);
    shrunk = static_cast<unsigned char*>(reserve.reallocate(shrunk, 100));
    shrunk = static_cast<unsigned char*>(reserve.reallocate(shrunk, 80'000));
    branch_on(read_byte(shrunk + 99));
    reserve.free(last);
    reserve.free(shrunk);
    reserve.free(served[0]);
    reserve.free(served[4]);
  }

  for (std::size_t alignment : {16u, 64u}) {
    auto* object = static_cast<unsigned char*>(wrapped_allocate(100, alignment));
    std::memset(object, 8, 100);
    branch_on(read_byte(object + 99));
    free_block(object);
  }
  give_back_pooled_chunks();
}

}  // namespace

int main(int argc, char** argv) {
  const std::string_view mode = argc > 1 ? argv[1] : "";
  if (mode == "small") {
    misuse_small();
  } else if (mode == "reserve") {
    misuse_reserve();
  } else if (mode == "large") {
    misuse_large();
  } else if (mode == "wrapped") {
    misuse_wrapped();
  } else if (mode == "clean") {
    use_rightly();
  } else {
    std::fprintf(stderr, "usage: memcheck_probe small|reserve|large|wrapped|clean\n");
    return 2;
  }
  return 0;
}

// Throws while the C library refuses every block this program asks for (tests/support/fail_alloc.c
// preloaded, aimed at the program's own code), for tests/cpp/core/exception_state_test.cpp:
//
//   exception_probe threads   threads throw std::bad_alloc from operator new at once, and while it
//                             is caught throw and rethrow another; prints "held N" while all hold
//                             theirs, then "freed" once none is left in the slots
//   exception_probe slots     keeps one exception in every slot, prints "held N", then throws
//                             once more: std::terminate, as there is nowhere to put it
#include <dlfcn.h>
#include <link.h>

#include <barrier>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <latch>
#include <new>
#include <string_view>
#include <thread>
#include <vector>

#include "core/exception_state.hpp"

namespace {

using vornik::memory::exceptions_in_slots;

struct Thrown {
  int thread;
};

[[noreturn]] void fail(const char* why) {
  std::fprintf(stderr, "exception_probe: %s\n", why);
  std::exit(2);
}

struct Text {
  std::uintptr_t start = 0;
  std::uintptr_t end = 0;
};

// The executable segment holding this program's code.
int find_own_text(dl_phdr_info* info, std::size_t, void* data) {
  const auto own = reinterpret_cast<std::uintptr_t>(&find_own_text);
  for (int i = 0; i < info->dlpi_phnum; ++i) {
    const ElfW(Phdr)& segment = info->dlpi_phdr[i];
    if (segment.p_type != PT_LOAD || (segment.p_flags & PF_X) == 0) continue;
    const std::uintptr_t start = info->dlpi_addr + segment.p_vaddr;
    if (own >= start && own < start + segment.p_memsz) {
      *static_cast<Text*>(data) = {start, start + segment.p_memsz};
      return 1;
    }
  }
  return 0;
}

// From here every block of the C library this program asks for is refused; its mappings are not.
void refuse_every_block() {
  using Aim = void (*)(std::uintptr_t, std::uintptr_t, int);
  using From = void (*)(long, long);
  auto aim = reinterpret_cast<Aim>(::dlsym(RTLD_DEFAULT, "vornik_fail_aim"));
  auto from = reinterpret_cast<From>(::dlsym(RTLD_DEFAULT, "vornik_fail_from"));
  if (aim == nullptr || from == nullptr) fail("the allocation shim is not preloaded");
  Text text;
  if (::dl_iterate_phdr(&find_own_text, &text) == 0) fail("no text of its own");
  constexpr int kBlocksOnly = 2;
  aim(text.start, text.end, kBlocksOnly);
  from(0, -1);
}

void stop_refusing() {
  using Off = void (*)();
  reinterpret_cast<Off>(::dlsym(RTLD_DEFAULT, "vornik_fail_off"))();
}

// Each thread holds three exceptions at once: the bad_alloc, one thrown while it is caught, and
// that one rethrown from an exception_ptr (a record of its own, allocated by the C++ library). The
// shim's counts are plain, for one thread: refusing every block, it only adds to its count of
// refusals, which nothing here reads.
int threads() {
  constexpr int kThreads = 8;
  std::latch go(1);
  std::barrier all_hold(kThreads);
  std::vector<std::thread> started;
  started.reserve(kThreads);
  for (int thread = 0; thread < kThreads; ++thread) {
    started.emplace_back([&go, &all_hold, thread] {
      go.wait();
      try {
        ::operator delete(::operator new(64));
        fail("operator new was given a block");
      } catch (const std::bad_alloc&) {
        try {
          throw Thrown{thread};
        } catch (const Thrown& first) {
          try {
            std::rethrow_exception(std::current_exception());
          } catch (const Thrown& again) {
            if (&again != &first || again.thread != thread) fail("another exception was caught");
            all_hold.arrive_and_wait();
            if (thread == 0) std::printf("held %zu\n", exceptions_in_slots());
            all_hold.arrive_and_wait();
          }
        }
      }
    });
  }
  refuse_every_block();  // the threads are made: std::thread allocates
  go.count_down();
  for (std::thread& thread : started) thread.join();
  stop_refusing();
  if (exceptions_in_slots() == 0) std::printf("freed\n");
  return 0;
}

int slots() {
  std::exception_ptr kept[vornik::memory::kExceptionSlots];
  refuse_every_block();
  for (std::exception_ptr& each : kept) {
    try {
      throw Thrown{0};
    } catch (...) {
      each = std::current_exception();
    }
  }
  std::printf("held %zu\n", exceptions_in_slots());
  std::fflush(stdout);
  try {
    throw Thrown{1};
  } catch (const Thrown&) {
    std::printf("thrown past the slots\n");
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string_view mode = argc > 1 ? argv[1] : "";
  if (mode == "threads") return threads();
  if (mode == "slots") return slots();
  std::fprintf(stderr, "usage: exception_probe threads|slots\n");
  return 2;
}

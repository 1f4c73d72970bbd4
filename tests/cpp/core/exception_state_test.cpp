// The C++ runtime's exception state of the core (core/exception_state.cpp): headers of the sizes
// the runtime reads, one state for the whole program (the shared C++ library's throws, catches and
// frees included), and exceptions thrown while malloc refuses, held by several threads at once,
// nested and rethrown, in the static slots and all given back.
#include "core/exception_state.hpp"

#include <cxxabi.h>
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <exception>
#include <stdexcept>
#include <string>
#include <thread>
#include <typeinfo>
#include <utility>
#include <vector>

#include "core/command_output.hpp"

namespace vornik::memory {
namespace {

struct Marker {
  int value;
};

// The record of the exception the innermost catch handles: the first word of the thread's
// globals (__cxa_eh_globals), pointing at the runtime's __cxa_exception view of the exception.
const unsigned char* caught_record() {
  return *reinterpret_cast<unsigned char* const*>(abi::__cxa_get_globals());
}

// The runtime finds the header where the storage put it: kThrownHeaderBytes before the thrown
// object, and a rethrown exception_ptr's record, of kDependentBytes, starting with the primary
// object (its primaryException) and ending where the runtime's view of it ends.
TEST(ExceptionState, HeadersAreTheRuntimes) {
  void* object = abi::__cxa_allocate_exception(sizeof(Marker));
  const void* header = abi::__cxa_init_primary_exception(object, const_cast<std::type_info*>(&typeid(Marker)), nullptr);
  EXPECT_EQ(static_cast<unsigned char*>(object) - static_cast<const unsigned char*>(header), kThrownHeaderBytes);
  abi::__cxa_free_exception(object);

  // The runtime's view of a thrown exception ends where the object starts.
  std::ptrdiff_t view_bytes = 0;
  try {
    throw Marker{1};
  } catch (const Marker& caught) {
    ASSERT_NE(caught_record(), nullptr);
    view_bytes = reinterpret_cast<const unsigned char*>(&caught) - caught_record();
  }
  ASSERT_GT(view_bytes, 0);
  try {
    std::rethrow_exception(std::make_exception_ptr(Marker{2}));
  } catch (const Marker& caught) {
    ASSERT_NE(caught_record(), nullptr);
    const unsigned char* record_end = caught_record() + view_bytes;
    EXPECT_EQ(*reinterpret_cast<void* const*>(record_end - kDependentBytes), &caught);
  }
}

// The program exports the core's, so the shared C++ library allocates, frees and catches with them
// too: one of its exceptions is never freed into the other's storage.
TEST(ExceptionState, OneForTheWholeProgram) {
  const std::pair<const char*, void*> functions[] = {
      {"__cxa_allocate_exception", reinterpret_cast<void*>(&abi::__cxa_allocate_exception)},
      {"__cxa_free_exception", reinterpret_cast<void*>(&abi::__cxa_free_exception)},
      {"__cxa_allocate_dependent_exception", reinterpret_cast<void*>(&abi::__cxa_allocate_dependent_exception)},
      {"__cxa_free_dependent_exception", reinterpret_cast<void*>(&abi::__cxa_free_dependent_exception)},
      {"__cxa_get_globals", reinterpret_cast<void*>(&abi::__cxa_get_globals)},
      {"__cxa_get_globals_fast", reinterpret_cast<void*>(&abi::__cxa_get_globals_fast)},
  };
  for (const auto& [name, linked] : functions) EXPECT_EQ(::dlsym(RTLD_DEFAULT, name), linked) << name;
}

// Thrown by the program and by the shared C++ library on several threads, nested, kept and
// rethrown on another thread: each is caught as thrown and freed (the sanitizer build's leak
// checker sees one that is not).
TEST(ExceptionState, KeptAndRethrownOnAnotherThread) {
  constexpr int kThreads = 8;
  std::vector<std::exception_ptr> kept(2 * kThreads);
  {
    std::vector<std::jthread> threads;
    for (int thread = 0; thread < kThreads; ++thread) {
      threads.emplace_back([&kept, thread] {
        try {
          (void)std::vector<int>().at(static_cast<std::size_t>(thread));
        } catch (const std::out_of_range&) {
          kept[2 * thread] = std::current_exception();
          try {
            throw Marker{thread};
          } catch (const Marker&) {
            kept[2 * thread + 1] = std::current_exception();
            try {
              std::rethrow_exception(kept[2 * thread]);
            } catch (const std::out_of_range&) {
            }
          }
        }
      });
    }
  }
  for (int thread = 0; thread < kThreads; ++thread) {
    EXPECT_THROW(std::rethrow_exception(kept[2 * thread]), std::out_of_range);
    try {
      std::rethrow_exception(kept[2 * thread + 1]);
    } catch (const Marker& caught) {
      EXPECT_EQ(caught.value, thread);
    }
  }
  kept.clear();
  EXPECT_EQ(exceptions_in_slots(), 0u);
}

// What tests/support/exception_probe.cpp printed running `mode` with malloc refused, and how it ended.
std::string probe(const std::string& mode) {
#if defined(VORNIK_EXCEPTION_PROBE)
  const std::string command =
      "LD_PRELOAD=" VORNIK_FAIL_ALLOC " " VORNIK_EXCEPTION_PROBE " " + mode + " 2>/dev/null; echo exit $?";
  return testing_support::command_output(command);
#else
  (void)mode;
  return {};
#endif
}

// With every block of malloc refused, each of eight threads holds three exceptions from the slots
// at once, which all go back; with every slot taken, the next throw ends the process (134: SIGABRT
// from std::terminate) instead of being put anywhere.
TEST(ExceptionState, ThrownWhileMallocRefuses) {
#if !defined(VORNIK_EXCEPTION_PROBE)
  GTEST_SKIP() << "the allocation shim stands in for the sanitizers' malloc";
#endif
  EXPECT_EQ(probe("threads"), "held 24\nfreed\nexit 0\n");
  EXPECT_EQ(probe("slots"), "held " + std::to_string(kExceptionSlots) + "\nexit 134\n");
}

}  // namespace
}  // namespace vornik::memory

#include "core/memory_shelf.hpp"

#include <pthread.h>

#include <atomic>

namespace vornik::memory::detail {

namespace {
std::atomic<ShelfLock*> shelves{nullptr};
// The shelves locked for the fork under way: one made meanwhile is not among them.
ShelfLock* locked = nullptr;
}  // namespace

// Takes every shelf's mutex before a fork and lets go of them after it, in the parent and in the
// child alike. Registered as the library loads, before any thread of its own can hold one.
struct ForkHandlers {
  static void prepare() noexcept {
    locked = shelves.load();
    for (ShelfLock* shelf = locked; shelf != nullptr; shelf = shelf->next_) shelf->mutex.lock();
  }
  static void after() noexcept {
    for (ShelfLock* shelf = locked; shelf != nullptr; shelf = shelf->next_) shelf->mutex.unlock();
  }
};

namespace {
[[maybe_unused]] const bool kForkHandlers =
    pthread_atfork(&ForkHandlers::prepare, &ForkHandlers::after, &ForkHandlers::after) == 0;
}  // namespace

ShelfLock::ShelfLock() noexcept {
  next_ = shelves.load();
  while (!shelves.compare_exchange_weak(next_, this)) {
  }
}

}  // namespace vornik::memory::detail

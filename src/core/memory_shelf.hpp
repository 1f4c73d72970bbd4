// What the module keeps between calls for any thread (chunks of small blocks, mappings of large
// ones, lists): a bounded shelf behind a mutex, made without allocating and never destroyed, so
// that a thread may put things back while the process exits and a refused allocation never meets
// an object made on first use.
//
//   Shelf<Mapping, 32> cache(16 << 20);                   // at most 32 items, 16 MiB in all
//   if (!cache.give(mapping, mapping.length)) unmap(mapping);  // not kept: the caller drops it
//   std::optional<Mapping> kept = cache.take([&](const Mapping& m) { return m.length >= wanted; });
//   cache.clear([](Mapping& m) { unmap(m); });            // memory is short
//
// A fork made while another thread holds a shelf's mutex would leave the child's shelf locked for
// ever: every shelf's mutex is taken around a fork (pthread_atfork), so the child finds them free.
#pragma once

#include <cstddef>
#include <mutex>
#include <new>
#include <optional>
#include <utility>

namespace vornik::memory {

namespace detail {
// Every shelf, linked as it is made, for the fork handlers.
class ShelfLock {
 public:
  ShelfLock() noexcept;
  ShelfLock(const ShelfLock&) = delete;
  ShelfLock& operator=(const ShelfLock&) = delete;

  std::mutex mutex;

 private:
  friend struct ForkHandlers;
  ShelfLock* next_ = nullptr;
};
}  // namespace detail

template <class Item, std::size_t N>
class Shelf {
 public:
  explicit Shelf(std::size_t room) noexcept : room_(room) {}
  Shelf(const Shelf&) = delete;
  Shelf& operator=(const Shelf&) = delete;

  /// The lightest item `fits` accepts, taken off the shelf; none when no item fits.
  template <class Fits>
  std::optional<Item> take(Fits&& fits) noexcept {
    const std::lock_guard guard(lock_.mutex);
    std::size_t best = N;
    for (std::size_t i = 0; i < count_; ++i) {
      if (fits(std::as_const(items_[i])) && (best == N || weights_[i] < weights_[best])) best = i;
    }
    if (best == N) return std::nullopt;
    std::optional<Item> taken(std::move(items_[best]));
    bytes_ -= weights_[best];
    --count_;
    if (best != count_) {
      items_[best] = std::move(items_[count_]);
      weights_[best] = weights_[count_];
    }
    items_[count_] = Item();
    return taken;
  }

  /// Keeps `item`, of `weight` bytes; false, with `item` left to the caller, when the shelf is full.
  bool give(Item& item, std::size_t weight) noexcept {
    const std::lock_guard guard(lock_.mutex);
    if (count_ == N || weight > room_ - bytes_) return false;
    items_[count_] = std::move(item);
    weights_[count_++] = weight;
    bytes_ += weight;
    return true;
  }

  /// The weight of what the shelf holds.
  [[nodiscard]] std::size_t bytes() noexcept {
    const std::lock_guard guard(lock_.mutex);
    return bytes_;
  }

  /// Takes everything off the shelf and hands each item to `drop`, outside the lock.
  template <class Drop>
  void clear(Drop&& drop) noexcept {
    Item dropped[N];
    std::size_t count = 0;
    {
      const std::lock_guard guard(lock_.mutex);
      for (; count < count_; ++count) dropped[count] = std::move(items_[count]);
      count_ = 0;
      bytes_ = 0;
    }
    for (std::size_t i = 0; i < count; ++i) drop(dropped[i]);
  }

 private:
  detail::ShelfLock lock_;
  Item items_[N]{};
  std::size_t weights_[N]{};
  std::size_t count_ = 0;
  std::size_t bytes_ = 0;
  std::size_t room_;
};

/// An object of static storage made on first use without allocating, and never destroyed.
template <class T>
class Immortal {
 public:
  template <class... Args>
  explicit Immortal(Args&&... args) noexcept {
    new (storage_) T(std::forward<Args>(args)...);
  }
  Immortal(const Immortal&) = delete;
  Immortal& operator=(const Immortal&) = delete;

  T& operator*() noexcept { return *std::launder(reinterpret_cast<T*>(storage_)); }
  T* operator->() noexcept { return &**this; }

 private:
  alignas(T) unsigned char storage_[sizeof(T)];
};

}  // namespace vornik::memory

// What the module may still allocate, where the kernel would end the process rather than refuse
// it a block (a memory cgroup's limit), would refuse the rest of the process its next block (an
// address-space or data limit) or has little left (the memory the system has): the room is read
// from the limits the kernel shows (memory_left.hpp), and an allocation that finds too little of
// it is refused, as one the C library refuses is.
//
//   if (!memory::take(bytes)) throw std::bad_alloc();  // operator new (new_delete.cpp)
//   if (!memory::take(grown)) end_the_parse();          // the runtime's blocks (extract/ts.cpp)
//
// Every allocation of the module's code is counted: its C++ (operator new), the parser's runtime
// and scanners, and the Python objects a result is about to be written as (their estimate). The
// room is read once the bytes counted since the last reading reach a step: 4 MiB, and less as the
// room left shrinks, so that a reading always comes before the bytes taken since the one before
// could pass the limit; a reading takes about 10 us. A count of bytes taken, not of bytes held:
// memory freed may stay with the allocator that freed it (a thread's arena of the C library, the
// pools here), charged until it is given back.
//
// One rule, whatever came before: an allocation is refused when, after what the module keeps
// freed or cached has been given back to the system, the process has less than `kMargin` left
// beyond it. So what earlier calls left behind them is never the reason for a refusal, only what
// the process holds.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace vornik::memory {

/// Left free of what the module takes: the step between two readings (what may be taken unseen)
/// and as much again for what is not counted (the C library's own overhead, the interpreter).
inline constexpr std::int64_t kMargin = std::int64_t{8} << 20;

/// More than any process can map: a request larger is refused without being counted, so that
/// the count cannot wrap (operator new(SIZE_MAX) asks for it).
inline constexpr std::size_t kLargestRequest = std::size_t{1} << 56;

namespace detail {
// Bytes counted since the last reading, and the count at which the next is made. Calls hold the
// interpreter's lock, so one thread counts at a time: plain stores suffice (a lost count under
// threads that do not hold it only delays a reading by the bytes lost).
inline std::atomic<std::int64_t> counted{0};
inline std::atomic<std::int64_t> next_reading{std::int64_t{4} << 20};

[[gnu::cold, gnu::noinline]] bool read_room(std::int64_t bytes) noexcept;
}  // namespace detail

/// Counts `bytes` the module is about to take, and says whether the process has room for them:
/// false when the room read says it has not, even after what the module could give back, and for
/// a request larger than any room.
[[nodiscard]] inline bool take(std::size_t bytes) noexcept {
  if (bytes > kLargestRequest) [[unlikely]] return false;
  const std::int64_t counted = detail::counted.load(std::memory_order_relaxed) + static_cast<std::int64_t>(bytes);
  detail::counted.store(counted, std::memory_order_relaxed);
  if (counted < detail::next_reading.load(std::memory_order_relaxed)) return true;
  return detail::read_room(static_cast<std::int64_t>(bytes));
}

/// Allocations refused for want of room, or by the system, in the process's life: a call that saw
/// this change gives back what the module keeps before it returns, whatever error it ends in.
[[nodiscard]] std::uint64_t refusals() noexcept;
/// Counts a refusal the system made (a mapping it did not give).
void note_refusal() noexcept;

/// Readings of the room made in the process's life.
[[nodiscard]] std::uint64_t readings_made() noexcept;

/// The bytes counted since the last reading.
[[nodiscard]] inline std::int64_t counted_now() noexcept { return detail::counted.load(std::memory_order_relaxed); }

/// Takes off the count the `unused` bytes of a take() that left it at `counted_after` (a batch
/// taken ahead and not all used); not where the count has fallen below that since, as a reading
/// has come, which starts the count again without them. So the count never falls below what it
/// held before the take and what was used of it.
inline void untake(std::size_t unused, std::int64_t counted_after) noexcept {
  const std::int64_t now = detail::counted.load(std::memory_order_relaxed);
  if (now < counted_after) return;
  detail::counted.store(now - static_cast<std::int64_t>(unused), std::memory_order_relaxed);
}

/// Reads the room now, and says whether the process has `bytes` more beyond the margin: for a block
/// of work that cannot be stopped once begun, and will take about that much (compiling a query).
[[nodiscard]] bool room_for(std::size_t bytes) noexcept;

/// Called as a call of the module starts: the call reads the room once it has taken 512 KiB, or at
/// its first allocation when the last reading found little room, as the limit may have changed or
/// the caller taken some of it since the last reading.
void call_starts() noexcept;

/// A way to give memory back to the system that the module holds and may drop (lists kept for a
/// later call): tried, with the C library's free memory, before a refusal. Registrations form a
/// list through the objects themselves, so there is no bound and nothing to allocate.
///
///   constinit memory::GiverBack giver{&drop_spare_lists};
///   memory::add_giver_back(giver);
struct GiverBack {
  /// Holders drop what they keep, into the pools if they take it; pools give back to the system.
  enum class Order : bool { Holder, Pool };

  void (*give_back)() noexcept = nullptr;
  Order order = Order::Holder;
  GiverBack* next = nullptr;
  std::atomic<bool> added{false};
};

/// Adds `giver`, which must outlive every later give_back() (static storage); adding it again does
/// nothing.
void add_giver_back(GiverBack& giver) noexcept;

/// Gives back to the system what the module and the C library hold and need not: the C library's
/// freed memory, in every thread's arena, and what the givers added drop.
void give_back() noexcept;

}  // namespace vornik::memory

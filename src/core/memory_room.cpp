#include "core/memory_room.hpp"

#include <malloc.h>

#include <algorithm>
#include <optional>

#include "core/memory_left.hpp"

namespace vornik::memory {

namespace {

// The most counted between two readings, with room to spare, and the least, near the limit.
constexpr std::int64_t kLongestStep = std::int64_t{4} << 20;
constexpr std::int64_t kShortestStep = std::int64_t{256} << 10;

// Below this much room at the last reading, a call's start reads it again: the caller may have
// taken, between two calls, more than the margin leaves beyond the two steps a call can take unseen.
constexpr std::int64_t kSmallRoom = kMargin + 2 * kLongestStep;

// What a call may take before its first reading: a call that takes less (most calls on a file of
// a few kilobytes) reads nothing, and one that takes more reads once more, for about 20 us.
constexpr std::int64_t kFirstStep = std::int64_t{512} << 10;

std::atomic<bool> room_was_small{true};  // until a reading says otherwise: the first call reads it

// The givers, newest first; a giver is never taken off.
std::atomic<GiverBack*> givers{nullptr};

// A reading allocates (the paths it reads): what it counts is not read again.
thread_local bool reading = false;

// The next reading comes once half the room above the margin is taken: a process taking all it
// may reads more and more often as it nears the margin, so none passes the limit unread.
void schedule_after(std::int64_t counted_now, std::int64_t left) noexcept {
  const std::int64_t step = std::clamp((left - kMargin) / 2, kShortestStep, kLongestStep);
  room_was_small.store(left < kSmallRoom, std::memory_order_relaxed);
  detail::counted.store(counted_now, std::memory_order_relaxed);
  detail::next_reading.store(counted_now + step, std::memory_order_relaxed);
}

}  // namespace

bool detail::read_room(std::int64_t bytes) noexcept {
  if (reading) return true;
  reading = true;
  std::optional<std::int64_t> left = memory_left();
  // What is kept freed or cached goes back before the room is found too small: what earlier calls
  // left behind them must not decide this one.
  if (left && *left < bytes + kMargin) {
    give_back();
    left = memory_left();
  }
  reading = false;
  if (!left) {  // no limit to be seen
    schedule_after(0, kLongestStep * 2 + kMargin);
    return true;
  }
  if (*left < bytes + kMargin) {
    schedule_after(0, 0);  // and read again soon: what is refused now may fit once memory is freed
    return false;
  }
  // The bytes taken now are not yet in the reading.
  schedule_after(bytes, *left - bytes);
  return true;
}

bool room_for(std::size_t bytes) noexcept {
  if (bytes > kLargestRequest) return false;
  return detail::read_room(static_cast<std::int64_t>(bytes));
}

void call_starts() noexcept {
  const std::int64_t counted = detail::counted.load(std::memory_order_relaxed);
  // The limit may have changed since the last reading, or the caller taken what it found: a call
  // takes at most kFirstStep unseen, and reads at once where the room was small.
  const std::int64_t next = room_was_small.load(std::memory_order_relaxed) ? counted : counted + kFirstStep;
  if (next < detail::next_reading.load(std::memory_order_relaxed)) {
    detail::next_reading.store(next, std::memory_order_relaxed);
  }
}

void add_giver_back(GiverBack& giver) noexcept {
  if (giver.added.exchange(true)) return;
  GiverBack* head = givers.load(std::memory_order_relaxed);
  do {
    giver.next = head;
  } while (!givers.compare_exchange_weak(head, &giver, std::memory_order_release, std::memory_order_relaxed));
}

void give_back() noexcept {
  for (const GiverBack* giver = givers.load(std::memory_order_acquire); giver != nullptr; giver = giver->next) {
    giver->give_back();
  }
  (void)malloc_trim(0);
}

}  // namespace vornik::memory

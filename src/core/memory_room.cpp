#include "core/memory_room.hpp"

#include <malloc.h>

#include <algorithm>
#include <cstdint>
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
// a few kilobytes) reads nothing, and one that takes more reads once more, for about 10 us.
constexpr std::int64_t kFirstStep = std::int64_t{512} << 10;

std::atomic<bool> room_was_small{true};  // until a reading says otherwise: the first call reads it
// The count at which the last reading set the next: a call's start may bring the next reading
// nearer, for that call alone.
std::atomic<std::int64_t> scheduled_reading{kLongestStep};

// The givers, newest first; a giver is never taken off.
std::atomic<GiverBack*> givers{nullptr};

std::atomic<std::uint64_t> readings_count{0};
std::atomic<std::uint64_t> refusal_count{0};

// The next reading comes once half the room above the margin is taken: a process taking all it
// may reads more and more often as it nears the margin, so none passes the limit unread.
void schedule_after(std::int64_t counted_now, std::int64_t left) noexcept {
  const std::int64_t step = std::clamp((left - kMargin) / 2, kShortestStep, kLongestStep);
  room_was_small.store(left < kSmallRoom, std::memory_order_relaxed);
  detail::counted.store(counted_now, std::memory_order_relaxed);
  scheduled_reading.store(counted_now + step, std::memory_order_relaxed);
  detail::next_reading.store(counted_now + step, std::memory_order_relaxed);
}

// The room the last reading found, less what was counted at each reading since that could not read
// every file; kNoLimitSeen where it saw no limit, kNeverRead before the first.
constexpr std::int64_t kNeverRead = INT64_MIN;
constexpr std::int64_t kNoLimitSeen = INT64_MAX;
std::atomic<std::int64_t> last_room{kNeverRead};

// The room now: a reading's, or where a file that holds a limit could not be read (no descriptor
// free), the least of what the reading did see and what the last one left less all counted since,
// taken to be spent. Before any reading that is nothing: the process may be in a cgroup whose limit
// a refused open hid, and the kernel ends a process that passes it.
std::optional<std::int64_t> room_now(std::int64_t counted_since) noexcept {
  const MemoryLeft reading = memory_left();
  if (!reading.unread) return reading.bytes;
  const std::int64_t last = last_room.load(std::memory_order_relaxed);
  std::optional<std::int64_t> kept;
  if (last == kNeverRead) {
    kept = 0;
  } else if (last != kNoLimitSeen) {
    kept = last - counted_since;
  }
  if (!reading.bytes) return kept;
  return kept ? std::min(*kept, *reading.bytes) : reading.bytes;
}

}  // namespace

bool detail::read_room(std::int64_t bytes) noexcept {
  readings_count.fetch_add(1, std::memory_order_relaxed);
  // Counted since the last reading, but for `bytes`, which are not taken yet.
  const std::int64_t counted_since = detail::counted.load(std::memory_order_relaxed) - bytes;
  std::optional<std::int64_t> left = room_now(counted_since);
  // What is kept freed or cached goes back before the room is found too small: what earlier calls
  // left behind them must not decide this one.
  if (left && *left < bytes + kMargin) {
    give_back();
    left = room_now(counted_since);
  }
  last_room.store(left.value_or(kNoLimitSeen), std::memory_order_relaxed);
  if (!left) {  // no limit to be seen
    schedule_after(0, kLongestStep * 2 + kMargin);
    return true;
  }
  if (*left < bytes + kMargin) {
    note_refusal();
    schedule_after(0, 0);  // and read again soon: what is refused now may fit once memory is freed
    return false;
  }
  // The bytes taken now are not yet in the reading.
  schedule_after(bytes, *left - bytes);
  return true;
}

std::uint64_t refusals() noexcept { return refusal_count.load(std::memory_order_relaxed); }

void note_refusal() noexcept { refusal_count.fetch_add(1, std::memory_order_relaxed); }

std::uint64_t readings_made() noexcept { return readings_count.load(std::memory_order_relaxed); }

bool room_for(std::size_t bytes) noexcept {
  if (bytes > kLargestRequest) return false;
  // Counted as take() counts them, so that the reading sees what was counted before them.
  const auto asked = static_cast<std::int64_t>(bytes);
  detail::counted.store(detail::counted.load(std::memory_order_relaxed) + asked, std::memory_order_relaxed);
  return detail::read_room(asked);
}

void call_starts() noexcept {
  const std::int64_t counted = detail::counted.load(std::memory_order_relaxed);
  // The limit may have changed since the last reading, or the caller taken what it found: a call
  // takes at most kFirstStep unseen, and reads at once where the room was small. The step is the
  // call's own: one call's earlier start does not bring the next call's reading nearer.
  const std::int64_t first = room_was_small.load(std::memory_order_relaxed) ? counted : counted + kFirstStep;
  detail::next_reading.store(std::min(first, scheduled_reading.load(std::memory_order_relaxed)),
                             std::memory_order_relaxed);
}

void add_giver_back(GiverBack& giver) noexcept {
  if (giver.added.exchange(true)) return;
  GiverBack* head = givers.load(std::memory_order_relaxed);
  do {
    giver.next = head;
  } while (!givers.compare_exchange_weak(head, &giver, std::memory_order_release, std::memory_order_relaxed));
}

void give_back() noexcept {
  // What the holders drop lands in the pools, which go after them, so that one give-back leaves
  // nothing kept.
  for (const GiverBack::Order order : {GiverBack::Order::Holder, GiverBack::Order::Pool}) {
    for (const GiverBack* giver = givers.load(std::memory_order_acquire); giver != nullptr; giver = giver->next) {
      if (giver->order == order) giver->give_back();
    }
  }
  (void)malloc_trim(0);
}

}  // namespace vornik::memory

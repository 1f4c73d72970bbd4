#include "core/memory_room.hpp"

#include <malloc.h>

#include <algorithm>
#include <array>
#include <optional>

#include "core/memory_left.hpp"

namespace vornik::memory {

namespace {

// The most counted between two readings, with room to spare, and the least, near the limit.
constexpr std::int64_t kLongestStep = std::int64_t{4} << 20;
constexpr std::int64_t kShortestStep = std::int64_t{256} << 10;

std::array<std::atomic<void (*)() noexcept>, 4> givers{};

// A reading allocates (the paths it reads): what it counts is not read again.
thread_local bool reading = false;

// The next reading comes once half the room above the margin is taken: a process taking all it
// may reads more and more often as it nears the margin, so none passes the limit unread.
void schedule_after(std::int64_t counted_now, std::int64_t left) noexcept {
  const std::int64_t step = std::clamp((left - kMargin) / 2, kShortestStep, kLongestStep);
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

bool room_for(std::size_t bytes) noexcept { return detail::read_room(static_cast<std::int64_t>(bytes)); }

void add_giver_back(void (*give_back)() noexcept) noexcept {
  for (auto& giver : givers) {
    void (*none)() noexcept = nullptr;
    if (giver.compare_exchange_strong(none, give_back)) return;
  }
}

void give_back() noexcept {
  for (const auto& giver : givers) {
    if (void (*give)() noexcept = giver.load()) give();
  }
  (void)malloc_trim(0);
}

}  // namespace vornik::memory

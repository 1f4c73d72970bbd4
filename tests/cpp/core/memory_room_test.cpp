// The room the module reads and keeps to: an address-space or data limit read as the room it
// leaves, requests larger than any room, a call that starts with little room, and the givers.
#include "core/memory_room.hpp"

#include <gtest/gtest.h>
#include <malloc.h>
#include <sys/mman.h>
#include <sys/resource.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "core/memory_left.hpp"

namespace vornik::memory {
namespace {

constexpr std::int64_t kMiB = std::int64_t{1} << 20;

// A figure of /proc/self/status in bytes ("VmSize:", "VmData:").
std::int64_t status_bytes(const std::string& key) {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.starts_with(key)) return std::stoll(line.substr(key.size())) * 1024;
  }
  return -1;
}

// The read system calls the process has made (/proc/self/io).
std::int64_t read_syscalls() {
  std::ifstream io("/proc/self/io");
  for (std::string line; std::getline(io, line);) {
    if (line.starts_with("syscr:")) return std::stoll(line.substr(6));
  }
  return -1;
}

struct Limit {
  const char* name;
  int resource;
  const char* charged;  // the figure of /proc/self/status the kernel holds against it
};

// Sets the soft limit `room` bytes above what the process is charged with now, until destroyed.
class RoomUnderLimit {
 public:
  RoomUnderLimit(const Limit& limit, std::int64_t room) : resource_(limit.resource) {
    ::getrlimit(resource_, &before_);
    rlimit lowered = before_;
    lowered.rlim_cur = static_cast<rlim_t>(status_bytes(limit.charged) + room);
    ::setrlimit(resource_, &lowered);
  }
  ~RoomUnderLimit() { ::setrlimit(resource_, &before_); }
  RoomUnderLimit(const RoomUnderLimit&) = delete;
  RoomUnderLimit& operator=(const RoomUnderLimit&) = delete;

 private:
  int resource_;
  rlimit before_{};
};

void PrintTo(const Limit& limit, std::ostream* out) { *out << limit.name; }

constexpr Limit kAddressSpace{"address_space", RLIMIT_AS, "VmSize:"};
constexpr Limit kData{"data", RLIMIT_DATA, "VmData:"};

class UnderLimit : public testing::TestWithParam<Limit> {};

// The kernel refuses a mapping past either limit, where the rest of the process would find no
// room: the room read is what the limit leaves, and changes with the limit.
TEST_P(UnderLimit, TheRoomReadIsWhatTheLimitLeaves) {
  const std::optional<std::int64_t> unlimited = memory_left().bytes;
  const std::int64_t expected = std::min(unlimited.value_or(INT64_MAX), 64 * kMiB);
  RoomUnderLimit limit(GetParam(), 64 * kMiB);
  const std::optional<std::int64_t> left = memory_left().bytes;
  ASSERT_TRUE(left.has_value());
  // What the process maps changes a little between the two readings of it.
  EXPECT_LE(*left, 66 * kMiB);
  EXPECT_GE(*left, expected - 2 * kMiB);
  EXPECT_TRUE(room_for(static_cast<std::size_t>(expected - kMargin - 4 * kMiB)));
  EXPECT_FALSE(room_for(static_cast<std::size_t>(expected - kMargin + 4 * kMiB)));
}

// operator new(SIZE_MAX) counts SIZE_MAX + 16: the count wrapped, the request was let through,
// and no reading came after it, so a request past the limit was let through too.
TEST_P(UnderLimit, ARequestLargerThanAnyRoomIsRefusedAndReadingsGoOn) {
  RoomUnderLimit limit(GetParam(), 64 * kMiB);
  for (std::size_t bytes : {SIZE_MAX, std::size_t{1} << 63, (std::size_t{1} << 63) + 16, kLargestRequest + 1}) {
    EXPECT_FALSE(take(bytes)) << bytes;
    EXPECT_FALSE(take(128 << 20)) << "after " << bytes;
  }
  EXPECT_FALSE(room_for(SIZE_MAX));
}

// A call that starts where the last reading found little room reads it again: the caller took
// some of it since, which the module did not count.
TEST_P(UnderLimit, ACallStartingWithLittleRoomReadsItAgain) {
  RoomUnderLimit limit(GetParam(), 14 * kMiB);
  ASSERT_TRUE(room_for(0));  // a reading: the next one is scheduled a few MiB ahead
  constexpr std::size_t kCallersOwn = 6 << 20;
  void* callers_own = ::mmap(nullptr, kCallersOwn, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(callers_own, MAP_FAILED);
  call_starts();
  const bool taken = take(1 << 20);  // 8 MiB left: not 1 beyond the margin
  ::munmap(callers_own, kCallersOwn);
  EXPECT_FALSE(taken);
}

INSTANTIATE_TEST_SUITE_P(Limits, UnderLimit, testing::Values(kAddressSpace, kData),
                         [](const auto& info) { return std::string(info.param.name); });

// Givers added from several threads at once, more than any fixed number of them: a giving back
// calls each once, and one added twice once. A fifth was dropped unseen.
constexpr std::size_t kObjects = 32;
std::array<int, kObjects> calls{};

template <std::size_t Index>
void count_call() noexcept {
  ++calls[Index];
}

template <std::size_t Offset, std::size_t... Index>
constexpr std::array<void (*)() noexcept, sizeof...(Index)> counters(std::index_sequence<Index...>) {
  return {&count_call<Offset + Index>...};
}

TEST(GiverBack, EveryGiverAddedIsCalledOnce) {
  static std::array<GiverBack, kObjects> objects;
  const auto object_counters = counters<0>(std::make_index_sequence<kObjects>());
  for (std::size_t object_idx = 0; object_idx < kObjects; ++object_idx) {
    objects[object_idx].give_back = object_counters[object_idx];
  }
  std::vector<std::thread> threads;
  for (std::size_t thread_idx = 0; thread_idx < 4; ++thread_idx) {
    threads.emplace_back([thread_idx] {
      for (std::size_t object_idx = thread_idx; object_idx < kObjects; object_idx += 4) add_giver_back(objects[object_idx]);
    });
  }
  for (std::thread& thread : threads) thread.join();
  add_giver_back(objects[0]);
  const auto before = calls;
  give_back();
  for (std::size_t idx = 0; idx < calls.size(); ++idx) EXPECT_EQ(calls[idx], before[idx] + 1) << idx;
}

// The descriptors the process has open (/proc/self/fd, less the one that lists them).
std::size_t open_descriptors() {
  std::size_t count = 0;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    (void)entry;
    ++count;
  }
  return count - 1;
}

// A reading allocates nothing (it may run where the process has no memory left, and within a
// noexcept path) and holds no descriptor once made: its files are opened and closed within it.
TEST(Readings, AReadingAllocatesNothingAndKeepsNoDescriptor) {
  (void)memory_left();
  const std::size_t descriptors = open_descriptors();
  const std::int64_t reads_before = read_syscalls();
  // Every operator new of the module is counted as it is made.
  const std::int64_t counted_before = detail::counted.load();
  const std::size_t before = mallinfo2().uordblks;
  constexpr int kReadings = 100;
  for (int reading = 0; reading < kReadings; ++reading) {
    const MemoryLeft left = memory_left();
    ASSERT_TRUE(left.bytes.has_value());
    ASSERT_FALSE(left.unread);
  }
  const std::size_t after = mallinfo2().uordblks;
  const std::int64_t counted_after = detail::counted.load();
  const std::int64_t reads = read_syscalls() - reads_before - 2;  // less the reads of the figure itself
  EXPECT_EQ(counted_after, counted_before);
  EXPECT_EQ(after, before);
  EXPECT_EQ(open_descriptors(), descriptors);
  // /proc/meminfo, /proc/self/cgroup and the cgroup's files: a read each.
  EXPECT_LE(reads, kReadings * 8) << reads / kReadings << " reads a reading";
}

// With no descriptor free, a reading says it could not read its files, and the room is then what
// the last reading left less all counted since: nothing is let through unseen.
TEST(Readings, WithNoDescriptorFreeTheRoomIsWhatTheLastReadingLeft) {
  ASSERT_TRUE(room_for(0));
  rlimit files{};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &files), 0);
  const rlimit before = files;
  files.rlim_cur = 0;  // every open fails with EMFILE
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &files), 0);
  const MemoryLeft left = memory_left();
  const bool small_fits = room_for(1 << 20);
  const bool all_refused = !room_for(std::size_t{1} << 50);
  ::setrlimit(RLIMIT_NOFILE, &before);
  EXPECT_TRUE(left.unread);
  EXPECT_TRUE(small_fits);  // the last reading left room: kept to
  EXPECT_TRUE(all_refused);
}

// A call's first 512 KiB are its own: light calls one after another read the room once each few
// MiB they take in all, not each eighth call.
TEST(Readings, LightCallsReadOncePerStep) {
  ASSERT_TRUE(room_for(0));
  const std::uint64_t before = readings_made();
  constexpr int kCalls = 1000;
  for (int call = 0; call < kCalls; ++call) {
    call_starts();
    ASSERT_TRUE(take(64 << 10));
  }
  // 64 MB in all, read each 4 MiB at most with room to spare.
  EXPECT_LE(readings_made() - before, 20u);
}

}  // namespace
}  // namespace vornik::memory

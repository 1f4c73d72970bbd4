// The memory this process can still get, from the limits Linux shows in /proc and /sys.
//
// A reading allocates nothing and makes a few system calls: the files are found and opened at the
// first reading and kept open (close-on-exec), each read again from its start with pread, into one
// buffer; the cgroup's folders are found again only when /proc/self/cgroup says the process moved.
// A forked child opens them anew (/proc/self named its parent when they were opened).
#include "core/memory_left.hpp"

#include <fcntl.h>
#include <pthread.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cstring>
#include <mutex>
#include <string_view>

#include "core/memory_reserve.hpp"
#include "core/memory_shelf.hpp"

namespace vornik::memory {

namespace {

// The files read here are a few kilobytes at most (memory.stat of cgroup v1 is the longest).
constexpr std::size_t kFileRoom = 16 * 1024;
constexpr std::size_t kPathRoom = 4096;
// Levels of cgroup v2 from the process's cgroup up to the mount's root, each of which may limit it.
constexpr std::size_t kLevels = 32;

// A limit this large is no limit (cgroup v1 writes one just under 2^63 for none).
constexpr std::int64_t kNoLimit = std::int64_t{1} << 60;

constexpr int kNotOpened = -1;
constexpr int kMissing = -2;

std::optional<std::int64_t> leading_number(std::string_view text) noexcept {
  const std::size_t start = text.find_first_not_of(" \t");
  if (start == std::string_view::npos) return std::nullopt;
  std::int64_t value = 0;
  const auto [end, error] = std::from_chars(text.data() + start, text.data() + text.size(), value);
  if (error != std::errc()) return std::nullopt;
  return value;
}

// The number after `key` at the start of a line ("MemAvailable:   123 kB", "inactive_file 123").
std::optional<std::int64_t> field(std::string_view text, std::string_view key) noexcept {
  for (std::size_t at = 0; at < text.size();) {
    std::size_t end = text.find('\n', at);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view line = text.substr(at, end - at);
    if (line.starts_with(key)) return leading_number(line.substr(key.size()));
    at = end + 1;
  }
  return std::nullopt;
}

void take_smaller(std::optional<std::int64_t>& left, std::int64_t candidate) noexcept {
  candidate = std::max<std::int64_t>(candidate, 0);
  left = left ? std::min(*left, candidate) : candidate;
}

// A soft limit of the process (getrlimit): none when it is infinite or cannot be read. Read at each
// reading, as the process may change it between two.
std::optional<std::int64_t> soft_limit(int resource) noexcept {
  rlimit limit{};
  if (::getrlimit(resource, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return std::nullopt;
  return static_cast<std::int64_t>(std::min<rlim_t>(limit.rlim_cur, kNoLimit));
}

// `path` opened to read, close-on-exec; kMissing when it cannot be.
int open_to_read(const char* path) noexcept {
  const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
  return fd < 0 ? kMissing : fd;
}

// A path built in place, cut short (and so naming nothing) past kPathRoom.
class Path {
 public:
  Path& add(std::string_view part) noexcept {
    const std::size_t room = sizeof(text_) - 1 - size_;
    if (part.size() > room) {
      too_long_ = true;
      part = part.substr(0, room);
    }
    std::memcpy(text_ + size_, part.data(), part.size());
    size_ += part.size();
    text_[size_] = '\0';
    return *this;
  }
  [[nodiscard]] std::string_view view() const noexcept { return {text_, size_}; }
  void cut(std::size_t size) noexcept {
    size_ = std::min(size, size_);
    text_[size_] = '\0';
  }
  /// The file, opened to read; kMissing when it cannot be.
  [[nodiscard]] int open() const noexcept {
    return too_long_ ? kMissing : open_to_read(text_);
  }

 private:
  char text_[kPathRoom]{};
  std::size_t size_ = 0;
  bool too_long_ = false;
};

struct Level {
  std::size_t folder = 0;  // the length of its folder's path, a prefix of the first level's
  int max = kNotOpened;
  int current = kNotOpened;
  int stat = kNotOpened;
};

// Everything a reading keeps between readings, behind one lock (taken around a fork, so that a
// child finds it free).
struct Readings {
  detail::ShelfLock lock;
  std::atomic<bool> forked{false};
  char text[kFileRoom]{};  // the file last read

  int meminfo = kNotOpened;
  int statm = kNotOpened;
  int status = kNotOpened;
  int self_cgroup = kNotOpened;

  // The text of /proc/self/cgroup the folders below were found for.
  char cgroup_text[kFileRoom]{};
  std::size_t cgroup_size = 0;
  bool folders_found = false;

  Path path;  // scratch for the paths opened
  Path unified_folder;  // the process's own cgroup v2 folder
  Level levels[kLevels];
  std::size_t level_count = 0;
  int v1_stat = kNotOpened;
  int v1_limit = kNotOpened;
  int v1_usage = kNotOpened;
};

Readings& readings() noexcept {
  static Immortal<Readings> kept;
  return *kept;
}

void close_kept(int& fd) noexcept {
  if (fd >= 0) ::close(fd);
  fd = kNotOpened;
}

void forget_folders(Readings& r) noexcept {
  for (std::size_t i = 0; i < r.level_count; ++i) {
    close_kept(r.levels[i].max);
    close_kept(r.levels[i].current);
    close_kept(r.levels[i].stat);
  }
  r.level_count = 0;
  close_kept(r.v1_stat);
  close_kept(r.v1_limit);
  close_kept(r.v1_usage);
  r.folders_found = false;
}

void forget_all(Readings& r) noexcept {
  close_kept(r.meminfo);
  close_kept(r.statm);
  close_kept(r.status);
  close_kept(r.self_cgroup);
  forget_folders(r);
  r.cgroup_size = 0;
}

// The text of an open file, read from its start into r.text; empty when it cannot be read.
std::string_view read_fd(Readings& r, int fd) noexcept {
  if (fd < 0) return {};
  // The kernel's files come whole in one read: a short one is the end, which saves a read.
  std::size_t size = 0;
  while (size < sizeof(r.text)) {
    const std::size_t asked = sizeof(r.text) - size;
    const ssize_t got = ::pread(fd, r.text + size, asked, static_cast<off_t>(size));
    if (got <= 0) break;
    size += static_cast<std::size_t>(got);
    if (static_cast<std::size_t>(got) < asked) break;
  }
  return {r.text, size};
}

// The same of a file kept open from the first reading on.
std::string_view read_kept(Readings& r, int& fd, const char* path) noexcept {
  if (fd == kNotOpened) fd = open_to_read(path);
  return read_fd(r, fd);
}

std::optional<std::int64_t> number_in(Readings& r, int fd) noexcept { return leading_number(read_fd(r, fd)); }

std::optional<std::int64_t> available_memory(Readings& r) noexcept {
  const std::optional<std::int64_t> kilobytes = field(read_kept(r, r.meminfo, "/proc/meminfo"), "MemAvailable:");
  if (!kilobytes) return std::nullopt;
  return *kilobytes * 1024;
}

// Under an address-space or data limit the kernel refuses the mapping that would pass it: the
// room is the limit less what it is charged with, every mapping (VmSize) for RLIMIT_AS and the
// private writable ones with the heap (VmData) for RLIMIT_DATA. /proc/self/statm, which has the
// first, is read in a third of the time of /proc/self/status, which has both.
//
// The memory the calling thread holds back for the parser (memory_reserve.hpp) is counted as room:
// it is there to be spent once the rest is, and a thread's first parse maps it after the reading
// that let the call begin. So a call finds the same room before and after its thread's first.
std::optional<std::int64_t> mapping_limits_left(Readings& r) noexcept {
  const std::optional<std::int64_t> address_space = soft_limit(RLIMIT_AS);
  const std::optional<std::int64_t> data = soft_limit(RLIMIT_DATA);
  std::optional<std::int64_t> left;
  const MemoryReserve* reserve = thread_reserve_if_made();
  const auto held_back = static_cast<std::int64_t>(reserve == nullptr ? 0 : reserve->mapped_bytes());
  if (data) {
    const std::string_view status = read_kept(r, r.status, "/proc/self/status");
    if (std::optional<std::int64_t> charged = field(status, "VmData:")) take_smaller(left, *data - *charged * 1024 + held_back);
    const std::optional<std::int64_t> mapped = field(status, "VmSize:");
    if (address_space && mapped) take_smaller(left, *address_space - *mapped * 1024 + held_back);
  } else if (address_space) {
    if (std::optional<std::int64_t> pages = leading_number(read_kept(r, r.statm, "/proc/self/statm"))) {
      take_smaller(left, *address_space - *pages * ::sysconf(_SC_PAGESIZE) + held_back);
    }
  }
  return left;
}

// The cgroup paths of /proc/self/cgroup: the unified hierarchy's ("0::/path") and the v1 memory
// controller's ("4:memory:/path").
struct CgroupPaths {
  std::string_view unified;
  std::string_view memory_v1;
  bool has_unified = false;
  bool has_memory_v1 = false;
};

CgroupPaths cgroup_paths(std::string_view text) noexcept {
  CgroupPaths paths;
  for (std::size_t at = 0; at < text.size();) {
    std::size_t end = text.find('\n', at);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view line = text.substr(at, end - at);
    at = end + 1;
    const std::size_t first = line.find(':');
    const std::size_t second = first == std::string_view::npos ? first : line.find(':', first + 1);
    if (second == std::string_view::npos) continue;
    const std::string_view controllers = line.substr(first + 1, second - first - 1);
    const std::string_view path = line.substr(second + 1);
    if (line.substr(0, first) == "0" && controllers.empty()) {
      paths.unified = path;
      paths.has_unified = true;
      continue;
    }
    for (std::size_t start = 0; start <= controllers.size();) {
      std::size_t comma = controllers.find(',', start);
      if (comma == std::string_view::npos) comma = controllers.size();
      if (controllers.substr(start, comma - start) == "memory") {
        paths.memory_v1 = path;
        paths.has_memory_v1 = true;
      }
      start = comma + 1;
    }
  }
  return paths;
}

// Opens `file` in the cgroup's folder under `mount`: the folder /proc/self/cgroup names, or, in a
// cgroup namespace or with the cgroup's own folder mounted, where that path is not seen, the
// mount's root, which is then the cgroup. r.path is left naming the folder; kMissing when neither
// holds the file.
int open_in_cgroup_folder(Readings& r, std::string_view mount, std::string_view path, std::string_view file) noexcept {
  r.path.cut(0);
  r.path.add(mount).add(path == "/" ? "" : path);
  const std::size_t folder = r.path.view().size();
  int fd = r.path.add("/").add(file).open();
  r.path.cut(folder);
  if (fd >= 0) return fd;
  r.path.cut(0);
  r.path.add(mount);
  fd = r.path.add("/").add(file).open();
  r.path.cut(mount.size());
  return fd;
}

// cgroup v2: each cgroup from the process's up to the mount's root may have a limit. Each level's
// memory.max is opened now; its memory.current and memory.stat once it has a limit.
void find_unified_levels(Readings& r, std::string_view path) noexcept {
  for (const std::string_view mount : {std::string_view("/sys/fs/cgroup"), std::string_view("/sys/fs/cgroup/unified")}) {
    const int first = open_in_cgroup_folder(r, mount, path, "memory.max");
    if (first < 0) continue;
    r.unified_folder.cut(0);
    r.unified_folder.add(r.path.view());
    r.levels[0] = Level{.folder = r.path.view().size(), .max = first};
    r.level_count = 1;
    for (std::size_t folder = r.path.view().size(); folder > mount.size() && r.level_count < kLevels;) {
      folder = r.path.view().rfind('/', folder - 1);
      if (folder == std::string_view::npos || folder < mount.size()) break;
      r.path.cut(folder);
      r.levels[r.level_count++] = Level{.folder = folder, .max = r.path.add("/memory.max").open()};
      r.path.cut(folder);
    }
    return;
  }
}

void find_v1_folder(Readings& r, std::string_view path) noexcept {
  const int usage = open_in_cgroup_folder(r, "/sys/fs/cgroup/memory", path, "memory.usage_in_bytes");
  if (usage < 0) return;
  r.v1_usage = usage;
  const std::size_t folder = r.path.view().size();
  r.v1_stat = r.path.add("/memory.stat").open();
  r.path.cut(folder);
  r.v1_limit = r.path.add("/memory.limit_in_bytes").open();
  r.path.cut(folder);
}

// Opens the files of the cgroups the process is in, when /proc/self/cgroup differs from what they
// were found for (the first reading, or the process was moved).
void find_cgroup_files(Readings& r) noexcept {
  const std::string_view text = read_kept(r, r.self_cgroup, "/proc/self/cgroup");
  if (r.folders_found && text == std::string_view(r.cgroup_text, r.cgroup_size)) return;
  forget_folders(r);
  r.cgroup_size = std::min(text.size(), sizeof(r.cgroup_text));
  std::memcpy(r.cgroup_text, text.data(), r.cgroup_size);
  r.folders_found = true;
  const CgroupPaths paths = cgroup_paths(std::string_view(r.cgroup_text, r.cgroup_size));
  if (paths.has_unified) find_unified_levels(r, paths.unified);
  if (paths.has_memory_v1) find_v1_folder(r, paths.memory_v1);
}

// Opens `file` of a level's folder into `fd` if it is not yet.
void open_level_file(Readings& r, const Level& level, int& fd, std::string_view file) noexcept {
  if (fd != kNotOpened) return;
  r.path.cut(0);
  fd = r.path.add(r.unified_folder.view().substr(0, level.folder)).add(file).open();
}

// cgroup v2: a level's room is its limit less the memory charged to it, of which the inactive
// file cache is reclaimed first.
std::optional<std::int64_t> unified_cgroup_left(Readings& r) noexcept {
  std::optional<std::int64_t> left;
  for (std::size_t i = 0; i < r.level_count; ++i) {
    Level& level = r.levels[i];
    const std::optional<std::int64_t> limit = number_in(r, level.max);  // "max": none
    if (!limit || *limit >= kNoLimit) continue;
    open_level_file(r, level, level.current, "/memory.current");
    open_level_file(r, level, level.stat, "/memory.stat");
    const std::optional<std::int64_t> charged = number_in(r, level.current);
    if (!charged) continue;
    const std::int64_t cache = field(read_fd(r, level.stat), "inactive_file ").value_or(0);
    take_smaller(left, *limit - (*charged - cache));
  }
  return left;
}

// cgroup v1: memory.stat gives the limit of the cgroup and those above it in one figure.
std::optional<std::int64_t> v1_cgroup_left(Readings& r) noexcept {
  if (r.v1_usage < 0) return std::nullopt;
  const std::string_view stat = read_fd(r, r.v1_stat);
  std::optional<std::int64_t> limit = field(stat, "hierarchical_memory_limit ");
  const std::int64_t cache = field(stat, "total_inactive_file ").value_or(0);
  if (!limit) limit = number_in(r, r.v1_limit);
  const std::optional<std::int64_t> charged = number_in(r, r.v1_usage);
  if (!limit || !charged || *limit >= kNoLimit) return std::nullopt;
  return *limit - (*charged - cache);
}

void note_fork() noexcept { readings().forked.store(true, std::memory_order_relaxed); }

}  // namespace

std::optional<std::int64_t> memory_left() noexcept {
  Readings& r = readings();
  static const bool kForkNoted = pthread_atfork(nullptr, nullptr, &note_fork) == 0;
  (void)kForkNoted;
  const std::lock_guard guard(r.lock.mutex);
  if (r.forked.exchange(false, std::memory_order_relaxed)) forget_all(r);
  std::optional<std::int64_t> left;
  if (std::optional<std::int64_t> room = available_memory(r)) take_smaller(left, *room);
  if (std::optional<std::int64_t> room = mapping_limits_left(r)) take_smaller(left, *room);
  find_cgroup_files(r);
  if (std::optional<std::int64_t> room = unified_cgroup_left(r)) take_smaller(left, *room);
  if (std::optional<std::int64_t> room = v1_cgroup_left(r)) take_smaller(left, *room);
  return left;
}

}  // namespace vornik::memory

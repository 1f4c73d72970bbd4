// The memory this process can still get, from the limits Linux shows in /proc and /sys.
#include "core/memory_left.hpp"

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <string>
#include <string_view>

namespace vornik::memory {

namespace {

// The files read here are a few kilobytes at most (memory.stat of cgroup v1 is the longest).
constexpr std::size_t kFileRoom = 16 * 1024;

class SmallFile {
 public:
  /// The file's text, cut at the buffer's room; empty when it cannot be read.
  explicit SmallFile(const std::string& path) noexcept {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return;
    while (size_ < sizeof(text_)) {
      const ssize_t got = ::read(fd, text_ + size_, sizeof(text_) - size_);
      if (got <= 0) break;
      size_ += static_cast<std::size_t>(got);
    }
    ::close(fd);
  }
  std::string_view text() const noexcept { return {text_, size_}; }

 private:
  char text_[kFileRoom];
  std::size_t size_ = 0;
};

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

std::optional<std::int64_t> number_in(const std::string& path) noexcept {
  const SmallFile file(path);
  return leading_number(file.text());
}

bool exists(const std::string& path) noexcept { return ::access(path.c_str(), F_OK) == 0; }

// A limit this large is no limit (cgroup v1 writes one just under 2^63 for none).
constexpr std::int64_t kNoLimit = std::int64_t{1} << 60;

void take_smaller(std::optional<std::int64_t>& left, std::int64_t candidate) noexcept {
  candidate = std::max<std::int64_t>(candidate, 0);
  left = left ? std::min(*left, candidate) : candidate;
}

std::optional<std::int64_t> available_memory() noexcept {
  const SmallFile meminfo("/proc/meminfo");
  const std::optional<std::int64_t> kilobytes = field(meminfo.text(), "MemAvailable:");
  if (!kilobytes) return std::nullopt;
  return *kilobytes * 1024;
}

// A soft limit of the process (getrlimit): none when it is infinite or cannot be read. Read at each
// reading, as the process may change it between two.
std::optional<std::int64_t> soft_limit(int resource) noexcept {
  rlimit limit{};
  if (::getrlimit(resource, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return std::nullopt;
  return static_cast<std::int64_t>(std::min<rlim_t>(limit.rlim_cur, kNoLimit));
}

// Under an address-space or data limit the kernel refuses the mapping that would pass it: the
// room is the limit less what it is charged with, every mapping (VmSize) for RLIMIT_AS and the
// private writable ones with the heap (VmData) for RLIMIT_DATA. /proc/self/statm, which has the
// first, is read in a third of the time of /proc/self/status, which has both.
std::optional<std::int64_t> mapping_limits_left() noexcept {
  const std::optional<std::int64_t> address_space = soft_limit(RLIMIT_AS);
  const std::optional<std::int64_t> data = soft_limit(RLIMIT_DATA);
  std::optional<std::int64_t> left;
  if (data) {
    const SmallFile status("/proc/self/status");
    if (std::optional<std::int64_t> charged = field(status.text(), "VmData:")) take_smaller(left, *data - *charged * 1024);
    const std::optional<std::int64_t> mapped = field(status.text(), "VmSize:");
    if (address_space && mapped) take_smaller(left, *address_space - *mapped * 1024);
  } else if (address_space) {
    const SmallFile statm("/proc/self/statm");
    if (std::optional<std::int64_t> pages = leading_number(statm.text())) {
      take_smaller(left, *address_space - *pages * ::sysconf(_SC_PAGESIZE));
    }
  }
  return left;
}

// The cgroup paths of /proc/self/cgroup: the unified hierarchy's ("0::/path") and the v1 memory
// controller's ("4:memory:/path").
struct CgroupPaths {
  std::optional<std::string> unified;
  std::optional<std::string> memory_v1;
};

CgroupPaths cgroup_paths() {
  CgroupPaths paths;
  const SmallFile file("/proc/self/cgroup");
  const std::string_view text = file.text();
  for (std::size_t at = 0; at < text.size();) {
    std::size_t end = text.find('\n', at);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view line = text.substr(at, end - at);
    at = end + 1;
    const std::size_t first = line.find(':');
    const std::size_t second = first == std::string_view::npos ? first : line.find(':', first + 1);
    if (second == std::string_view::npos) continue;
    const std::string_view controllers = line.substr(first + 1, second - first - 1);
    const std::string path(line.substr(second + 1));
    if (line.substr(0, first) == "0" && controllers.empty()) {
      paths.unified = path;
      continue;
    }
    for (std::size_t start = 0; start <= controllers.size();) {
      std::size_t comma = controllers.find(',', start);
      if (comma == std::string_view::npos) comma = controllers.size();
      if (controllers.substr(start, comma - start) == "memory") paths.memory_v1 = path;
      start = comma + 1;
    }
  }
  return paths;
}

// The folder of the cgroup under a hierarchy mounted at `mount`, holding `marker`. In a cgroup
// namespace, or with the cgroup's own folder mounted, /proc/self/cgroup names a path the mount
// does not show: the mount's root is then the cgroup.
std::optional<std::string> cgroup_folder(const std::string& mount, const std::string& path, const char* marker) {
  std::string folder = mount + (path == "/" ? "" : path);
  if (exists(folder + "/" + marker)) return folder;
  if (exists(mount + "/" + marker)) return mount;
  return std::nullopt;
}

// cgroup v2: each cgroup from the process's up to the mount's root may have a limit. Its room is
// the limit less the memory charged to it, of which the inactive file cache is reclaimed first.
std::optional<std::int64_t> unified_cgroup_left(const std::string& path) {
  for (const char* mount : {"/sys/fs/cgroup", "/sys/fs/cgroup/unified"}) {
    std::optional<std::string> folder = cgroup_folder(mount, path, "memory.max");
    if (!folder) continue;
    std::optional<std::int64_t> left;
    for (std::string level = *folder;; level.resize(level.rfind('/'))) {
      const std::optional<std::int64_t> limit = number_in(level + "/memory.max");  // "max": none
      const std::optional<std::int64_t> charged = number_in(level + "/memory.current");
      if (limit && charged && *limit < kNoLimit) {
        const SmallFile stat(level + "/memory.stat");
        const std::int64_t cache = field(stat.text(), "inactive_file ").value_or(0);
        take_smaller(left, *limit - (*charged - cache));
      }
      if (level.size() <= std::string_view(mount).size()) break;
    }
    return left;
  }
  return std::nullopt;
}

// cgroup v1: memory.stat gives the limit of the cgroup and those above it in one figure.
std::optional<std::int64_t> v1_cgroup_left(const std::string& path) {
  std::optional<std::string> folder = cgroup_folder("/sys/fs/cgroup/memory", path, "memory.usage_in_bytes");
  if (!folder) return std::nullopt;
  const SmallFile stat(*folder + "/memory.stat");
  std::optional<std::int64_t> limit = field(stat.text(), "hierarchical_memory_limit ");
  if (!limit) limit = number_in(*folder + "/memory.limit_in_bytes");
  const std::optional<std::int64_t> charged = number_in(*folder + "/memory.usage_in_bytes");
  if (!limit || !charged || *limit >= kNoLimit) return std::nullopt;
  const std::int64_t cache = field(stat.text(), "total_inactive_file ").value_or(0);
  return *limit - (*charged - cache);
}

}  // namespace

std::optional<std::int64_t> memory_left() noexcept {
  std::optional<std::int64_t> left;
  if (std::optional<std::int64_t> room = available_memory()) take_smaller(left, *room);
  if (std::optional<std::int64_t> room = mapping_limits_left()) take_smaller(left, *room);
  try {
    const CgroupPaths paths = cgroup_paths();
    if (paths.unified) {
      if (std::optional<std::int64_t> room = unified_cgroup_left(*paths.unified)) take_smaller(left, *room);
    }
    if (paths.memory_v1) {
      if (std::optional<std::int64_t> room = v1_cgroup_left(*paths.memory_v1)) take_smaller(left, *room);
    }
  } catch (...) {  // std::bad_alloc of a path: the limits read so far stand
  }
  return left;
}

}  // namespace vornik::memory

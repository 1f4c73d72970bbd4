// The memory this process can still get, from the limits Linux shows in /proc and /sys.
//
// A reading allocates nothing: every file is read into one buffer. Each is opened, read and closed
// within the reading. Keeping them open between readings would save an open and a close each, but
// a descriptor number belongs to whoever holds it now: a caller closes every inherited descriptor
// after a fork (a daemon does), reuses the numbers or dup2s over them, and a kept number would then
// be read as the room, or closed under the caller's own file. Checking a kept one's identity before
// each use still leaves the moment between the check and the use to another thread of the caller.
// The cgroup's folders are kept as paths, found again when /proc/self/cgroup says the process moved.
#include "core/memory_left.hpp"

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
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

// What became of a file asked for: read, not there (no such limit), or there and not readable now.
enum class Got : std::uint8_t { Text, Absent, Unread };

// An error that says the file is not there for this process, or never will be readable by it; any
// other (no descriptor free, no memory for the kernel's side of an open, an I/O error) may pass.
bool is_absent(int error) noexcept {
  switch (error) {
    case ENOENT:
    case ENOTDIR:
    case EACCES:
    case EPERM:
    case ELOOP:
    case ENAMETOOLONG:
    case ENXIO:
    case ENODEV:  // a cgroup's file once the cgroup is gone
      return true;
    default:
      return false;
  }
}

struct FileText {
  Got got = Got::Absent;
  std::string_view text;
};

// The text of the file at `path`, read whole into `buffer` and the file closed again.
FileText read_file(const char* path, char* buffer, std::size_t room) noexcept {
  int fd = -1;
  do {
    fd = ::open(path, O_RDONLY | O_CLOEXEC | O_NOCTTY);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return {is_absent(errno) ? Got::Absent : Got::Unread, {}};
  FileText file{Got::Text, {}};
  std::size_t size = 0;
  while (size < room) {
    const std::size_t asked = room - size;
    const ssize_t got = ::read(fd, buffer + size, asked);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      file.got = is_absent(errno) ? Got::Absent : Got::Unread;
      break;
    }
    size += static_cast<std::size_t>(got);
    // The kernel's files come whole in one read: a short one is the end, which saves a read.
    if (static_cast<std::size_t>(got) < asked) break;
  }
  ::close(fd);  // the descriptor opened above, nobody else's
  if (file.got == Got::Text) file.text = std::string_view(buffer, size);
  return file;
}

// Whether the file at `path` is there, without opening it.
Got probe(const char* path) noexcept {
  int result = 0;
  do {
    result = ::access(path, R_OK);
  } while (result != 0 && errno == EINTR);
  if (result == 0) return Got::Text;
  return is_absent(errno) ? Got::Absent : Got::Unread;
}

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

void take_smaller(MemoryLeft& left, std::int64_t candidate) noexcept {
  candidate = std::max<std::int64_t>(candidate, 0);
  left.bytes = left.bytes ? std::min(*left.bytes, candidate) : candidate;
}

// A soft limit of the process (getrlimit): none when it is infinite or cannot be read. Read at each
// reading, as the process may change it between two.
std::optional<std::int64_t> soft_limit(int resource) noexcept {
  rlimit limit{};
  if (::getrlimit(resource, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return std::nullopt;
  return static_cast<std::int64_t>(std::min<rlim_t>(limit.rlim_cur, kNoLimit));
}

// A path built in place, cut short (and so naming nothing) past kPathRoom.
class Path {
 public:
  Path& add(std::string_view part) noexcept {
    const std::size_t room = sizeof(text_) - 1 - size_;
    if (part.size() > room) {
      if (!too_long_) whole_up_to_ = size_;
      too_long_ = true;
      part = part.substr(0, room);
    }
    std::memcpy(text_ + size_, part.data(), part.size());
    size_ += part.size();
    text_[size_] = '\0';
    return *this;
  }
  [[nodiscard]] std::string_view view() const noexcept { return {text_, size_}; }
  [[nodiscard]] const char* c_str() const noexcept { return text_; }
  void cut(std::size_t size) noexcept {
    size_ = std::min(size, size_);
    text_[size_] = '\0';
    if (too_long_ && size_ <= whole_up_to_) too_long_ = false;
  }
  [[nodiscard]] bool too_long() const noexcept { return too_long_; }

 private:
  char text_[kPathRoom]{};
  std::size_t size_ = 0;
  bool too_long_ = false;
  std::size_t whole_up_to_ = 0;  // the length before a part was cut short
};

// Everything a reading keeps between readings, behind one lock (taken around a fork, so that a
// child finds it free): no descriptor, only the paths of the process's cgroup folders.
struct ReadingState {
  detail::ShelfLock lock;
  char text[kFileRoom]{};  // the file last read

  // The text of /proc/self/cgroup the folders below were found for.
  char cgroup_text[kFileRoom]{};
  std::size_t cgroup_size = 0;
  bool folders_found = false;

  Path path;            // scratch for the paths read
  Path unified_folder;  // the process's own cgroup v2 folder; the levels above it are its prefixes
  std::size_t levels[kLevels]{};  // the length of each level's folder that has a memory.max
  std::size_t level_count = 0;
  Path v1_folder;  // the v1 memory controller's folder of the process; empty when none
};

ReadingState& reading_state() noexcept {
  static Immortal<ReadingState> kept;
  return *kept;
}

// The text of the file at r.path.
FileText read_path(ReadingState& r) noexcept {
  if (r.path.too_long()) return {};
  return read_file(r.path.c_str(), r.text, sizeof(r.text));
}

FileText read_named(ReadingState& r, std::string_view folder, std::string_view file) noexcept {
  r.path.cut(0);
  r.path.add(folder).add(file);
  return read_path(r);
}

// A file's text, noting in `left` that it could not be read now.
std::string_view text_of(FileText file, MemoryLeft& left) noexcept {
  if (file.got == Got::Unread) left.unread = true;
  return file.text;
}

void available_memory(ReadingState& r, MemoryLeft& left) noexcept {
  const std::string_view meminfo = text_of(read_named(r, "/proc/meminfo", ""), left);
  if (std::optional<std::int64_t> kilobytes = field(meminfo, "MemAvailable:")) take_smaller(left, *kilobytes * 1024);
}

// Under an address-space or data limit the kernel refuses the mapping that would pass it: the
// room is the limit less what it is charged with, every mapping (VmSize) for RLIMIT_AS and the
// private writable ones with the heap (VmData) for RLIMIT_DATA. /proc/self/statm, which has the
// first, is read in a third of the time of /proc/self/status, which has both.
//
// The memory the calling thread holds back for the parser (memory_reserve.hpp) is counted as room:
// it is there to be spent once the rest is, and a thread's first parse maps it after the reading
// that let the call begin. So a call finds the same room before and after its thread's first.
void mapping_limits_left(ReadingState& r, MemoryLeft& left) noexcept {
  const std::optional<std::int64_t> address_space = soft_limit(RLIMIT_AS);
  const std::optional<std::int64_t> data = soft_limit(RLIMIT_DATA);
  const MemoryReserve* reserve = thread_reserve_if_made();
  const auto held_back = static_cast<std::int64_t>(reserve == nullptr ? 0 : reserve->mapped_bytes());
  if (data) {
    const std::string_view status = text_of(read_named(r, "/proc/self/status", ""), left);
    if (std::optional<std::int64_t> charged = field(status, "VmData:")) take_smaller(left, *data - *charged * 1024 + held_back);
    const std::optional<std::int64_t> mapped = field(status, "VmSize:");
    if (address_space && mapped) take_smaller(left, *address_space - *mapped * 1024 + held_back);
  } else if (address_space) {
    const std::string_view statm = text_of(read_named(r, "/proc/self/statm", ""), left);
    if (std::optional<std::int64_t> pages = leading_number(statm)) {
      take_smaller(left, *address_space - *pages * ::sysconf(_SC_PAGESIZE) + held_back);
    }
  }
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

// Whether `file` is in r.path's folder, r.path left naming the folder.
Got probe_in_folder(ReadingState& r, std::string_view file) noexcept {
  const std::size_t folder = r.path.view().size();
  r.path.add("/").add(file);
  const Got got = r.path.too_long() ? Got::Absent : probe(r.path.c_str());
  r.path.cut(folder);
  return got;
}

// Finds the cgroup's folder under `mount` that holds `file`: the folder /proc/self/cgroup names, or,
// in a cgroup namespace or with the cgroup's own folder mounted, where that path is not seen, the
// mount's root, which is then the cgroup. r.path is left naming the folder.
Got find_cgroup_folder(ReadingState& r, std::string_view mount, std::string_view path, std::string_view file) noexcept {
  r.path.cut(0);
  r.path.add(mount).add(path == "/" ? "" : path);
  const Got own = probe_in_folder(r, file);
  if (own != Got::Absent) return own;
  r.path.cut(0);
  r.path.add(mount);
  return probe_in_folder(r, file);
}

// cgroup v2: each cgroup from the process's up to the mount's root may have a limit: the levels
// with a memory.max are kept.
Got find_unified_levels(ReadingState& r, std::string_view path) noexcept {
  for (const std::string_view mount : {std::string_view("/sys/fs/cgroup"), std::string_view("/sys/fs/cgroup/unified")}) {
    const Got first = find_cgroup_folder(r, mount, path, "memory.max");
    if (first == Got::Unread) return first;
    if (first == Got::Absent) continue;
    r.unified_folder.cut(0);
    r.unified_folder.add(r.path.view());
    r.levels[0] = r.path.view().size();
    r.level_count = 1;
    for (std::size_t folder = r.path.view().size(); folder > mount.size() && r.level_count < kLevels;) {
      folder = r.path.view().rfind('/', folder - 1);
      if (folder == std::string_view::npos || folder < mount.size()) break;
      r.path.cut(folder);
      const Got level = probe_in_folder(r, "memory.max");
      if (level == Got::Unread) return level;
      if (level == Got::Text) r.levels[r.level_count++] = folder;
    }
    return Got::Text;
  }
  return Got::Absent;
}

Got find_v1_folder(ReadingState& r, std::string_view path) noexcept {
  const Got got = find_cgroup_folder(r, "/sys/fs/cgroup/memory", path, "memory.usage_in_bytes");
  if (got == Got::Text) r.v1_folder.add(r.path.view());
  return got;
}

void forget_folders(ReadingState& r) noexcept {
  r.folders_found = false;
  r.level_count = 0;
  r.unified_folder.cut(0);
  r.v1_folder.cut(0);
}

// Finds the folders of the cgroups the process is in, when /proc/self/cgroup differs from what they
// were found for (the first reading, or the process was moved). Where it cannot be read now, the
// folders found before stay, and the reading says so.
void find_cgroup_folders(ReadingState& r, MemoryLeft& left) noexcept {
  const FileText file = read_named(r, "/proc/self/cgroup", "");
  if (file.got == Got::Unread) {
    left.unread = true;
    return;
  }
  if (file.got == Got::Absent) {
    forget_folders(r);
    return;
  }
  if (r.folders_found && file.text == std::string_view(r.cgroup_text, r.cgroup_size)) return;
  forget_folders(r);
  r.cgroup_size = std::min(file.text.size(), sizeof(r.cgroup_text));
  std::memcpy(r.cgroup_text, file.text.data(), r.cgroup_size);
  const CgroupPaths paths = cgroup_paths(std::string_view(r.cgroup_text, r.cgroup_size));
  const Got unified = paths.has_unified ? find_unified_levels(r, paths.unified) : Got::Absent;
  const Got v1 = paths.has_memory_v1 ? find_v1_folder(r, paths.memory_v1) : Got::Absent;
  if (unified == Got::Unread || v1 == Got::Unread) {
    forget_folders(r);  // found again at the next reading
    left.unread = true;
    return;
  }
  r.folders_found = true;
}

std::optional<std::int64_t> number_in(FileText file, MemoryLeft& left) noexcept {
  return leading_number(text_of(file, left));
}

// cgroup v2: a level's room is its limit less the memory charged to it, of which the inactive
// file cache is reclaimed first.
void unified_cgroup_left(ReadingState& r, MemoryLeft& left) noexcept {
  for (std::size_t i = 0; i < r.level_count; ++i) {
    const std::string_view folder = r.unified_folder.view().substr(0, r.levels[i]);
    const std::optional<std::int64_t> limit = number_in(read_named(r, folder, "/memory.max"), left);  // "max": none
    if (!limit || *limit >= kNoLimit) continue;
    const std::optional<std::int64_t> charged = number_in(read_named(r, folder, "/memory.current"), left);
    if (!charged) continue;
    const std::int64_t cache = field(text_of(read_named(r, folder, "/memory.stat"), left), "inactive_file ").value_or(0);
    take_smaller(left, *limit - (*charged - cache));
  }
}

// cgroup v1: memory.stat gives the limit of the cgroup and those above it in one figure.
void v1_cgroup_left(ReadingState& r, MemoryLeft& left) noexcept {
  if (r.v1_folder.view().empty()) return;
  const std::string_view folder = r.v1_folder.view();
  const std::string_view stat = text_of(read_named(r, folder, "/memory.stat"), left);
  std::optional<std::int64_t> limit = field(stat, "hierarchical_memory_limit ");
  const std::int64_t cache = field(stat, "total_inactive_file ").value_or(0);
  if (!limit) limit = number_in(read_named(r, folder, "/memory.limit_in_bytes"), left);
  const std::optional<std::int64_t> charged = number_in(read_named(r, folder, "/memory.usage_in_bytes"), left);
  if (!limit || !charged || *limit >= kNoLimit) return;
  take_smaller(left, *limit - (*charged - cache));
}

}  // namespace

MemoryLeft memory_left() noexcept {
  const int caller_errno = errno;
  ReadingState& r = reading_state();
  MemoryLeft left;
  {
    const std::lock_guard guard(r.lock.mutex);
    available_memory(r, left);
    mapping_limits_left(r, left);
    find_cgroup_folders(r, left);
    unified_cgroup_left(r, left);
    v1_cgroup_left(r, left);
  }
  errno = caller_errno;
  return left;
}

}  // namespace vornik::memory

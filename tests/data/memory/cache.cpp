// A least-recently-used cache with a size bound, and the stats it keeps.
#include <cstddef>
#include <functional>
#include <list>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>

namespace shop::cache {

struct Stats {
  std::size_t hits = 0;
  std::size_t misses = 0;
  std::size_t evictions = 0;

  // With no lookups the rate is 0.0 rather than a division by zero; 3 hits and 1 miss give 0.75.
  double hit_rate() const { return hits + misses == 0 ? 0.0 : double(hits) / double(hits + misses); }
};

// order_ keeps entries from most to least recently used, and index_ maps each key to its node in
// order_, so lookup, move to front and eviction need no search.
template <class Key, class Value, class Hash = std::hash<Key>>
class LruCache {
 public:
  explicit LruCache(std::size_t capacity) : capacity_(capacity) {}

  std::optional<Value> get(const Key& key) {
    auto found = index_.find(key);
    if (found == index_.end()) {
      ++stats_.misses;
      return std::nullopt;
    }
    ++stats_.hits;
    // splice moves the node to the front without invalidating list iterators, so the iterator held
    // in index_ stays valid.
    order_.splice(order_.begin(), order_, found->second);
    return found->second->second;
  }

  void put(const Key& key, Value value) {
    if (auto found = index_.find(key); found != index_.end()) {
      // A key already present is overwritten and moved to the front; the size is unchanged and
      // nothing is evicted.
      found->second->second = std::move(value);
      order_.splice(order_.begin(), order_, found->second);
      return;
    }
    // Only a new key arriving at full size evicts, dropping the entry at the back, the least
    // recently used.
    if (index_.size() == capacity_) evict();
    order_.emplace_front(key, std::move(value));
    index_[key] = order_.begin();
  }

  const Stats& stats() const { return stats_; }
  std::size_t size() const { return index_.size(); }

 private:
  void evict() {
    const auto& last = order_.back();
    // The key is erased from index_ before pop_back, because last refers into the node that
    // pop_back destroys.
    index_.erase(last.first);
    order_.pop_back();
    ++stats_.evictions;
  }

  using Entry = std::pair<Key, Value>;
  std::size_t capacity_;
  std::list<Entry> order_;
  std::unordered_map<Key, typename std::list<Entry>::iterator, Hash> index_;
  Stats stats_;
};

class PageCache {
 public:
  explicit PageCache(std::size_t pages) : pages_(pages) {}

  // A hit returns the cached copy; a miss calls make once and stores a copy of its result under
  // path.
  std::string render(const std::string& path, const std::function<std::string(const std::string&)>& make) {
    if (auto page = pages_.get(path)) return *page;
    std::string page = make(path);
    pages_.put(path, page);
    return page;
  }

  std::string report() const {
    const Stats& stats = pages_.stats();
    return R"(hits: )" + std::to_string(stats.hits) + R"x(, misses: )x" + std::to_string(stats.misses);
  }

 private:
  LruCache<std::string, std::string> pages_;
};

}  // namespace shop::cache

// Paths 0 to 199 are asked in turn with room for 128, so each path is evicted before it comes
// round again: all 1000 calls miss, 0 hit, and 872 evictions occur.
int main() {
  shop::cache::PageCache cache(128);
  for (int i = 0; i < 1000; ++i) {
    cache.render("/item/" + std::to_string(i % 200), [](const std::string& path) { return "<h1>" + path + "</h1>"; });
  }
  // The report always starts with "hits: ", so this returns 0.
  return cache.report().empty() ? 1 : 0;
}

// Lists of items per key in two flat arrays: the items of key k are items[begin[k] .. begin[k+1]),
// in ascending item order. Built in two counting passes, so no list allocates on its own.
#pragma once

#include <cstdint>
#include <numeric>
#include <span>
#include <vector>

namespace vornik::resolve {

class Buckets {
 public:
  Buckets() = default;

  /// Files items 0 .. item_count-1 under key_of(item); a key >= key_count leaves the item out.
  template <class KeyOf>
  static Buckets build(std::size_t key_count, std::size_t item_count, KeyOf key_of) {
    Buckets b;
    b.assign(key_count, item_count, key_of);
    return b;
  }

  /// As build, in the memory this one already holds.
  template <class KeyOf>
  void assign(std::size_t key_count, std::size_t item_count, KeyOf key_of) {
    // Counts go two places up, so that after the prefix sum begin_[k + 1] is where key k starts;
    // filling moves it to where key k ends, which is where key k + 1 starts.
    begin_.assign(key_count + 2, 0);
    for (std::size_t item = 0; item < item_count; ++item)
      if (const std::size_t key = key_of(item); key < key_count) ++begin_[key + 2];
    std::partial_sum(begin_.begin(), begin_.end(), begin_.begin());
    items_.resize(begin_.back());
    for (std::size_t item = 0; item < item_count; ++item)
      if (const std::size_t key = key_of(item); key < key_count)
        items_[begin_[key + 1]++] = static_cast<std::uint32_t>(item);
    begin_.pop_back();
  }

  std::span<const std::uint32_t> of(std::size_t key) const {
    if (key + 1 >= begin_.size()) return {};
    return std::span(items_).subspan(begin_[key], begin_[key + 1] - begin_[key]);
  }
  /// Every key's items back to back, key by key: of(key) is a piece of it, from begin(key) on.
  std::span<const std::uint32_t> items() const { return items_; }
  std::size_t begin(std::size_t key) const { return key < begin_.size() ? begin_[key] : items_.size(); }

 private:
  std::vector<std::uint32_t> begin_;
  std::vector<std::uint32_t> items_;
};

}  // namespace vornik::resolve

#include "extract/frame/spare_lists.hpp"

#include <cstddef>
#include <mutex>
#include <utility>

#include "core/memory_room.hpp"

namespace vornik::extract::frame {
namespace {

using References = std::vector<graph::Reference>;

// A walk takes six lists; two more are headroom.
constexpr std::size_t kKeptLists = 8;

// One set for the process, not one per thread: what it keeps does not grow with the threads that
// extract, and it can be given back from any of them when memory is short.
class SpareLists {
 public:
  References take() noexcept {
    const std::lock_guard lock(mutex_);
    if (count_ == 0) return {};
    References list = std::move(lists_[--count_]);
    bytes_ -= bytes_of(list);
    return list;
  }

  // False when the list is not kept: its owner frees it.
  bool give(References& list) noexcept {
    list.clear();
    const std::size_t bytes = bytes_of(list);
    const std::lock_guard lock(mutex_);
    if (bytes == 0 || count_ == kKeptLists || bytes > kKeptReferenceBytes - bytes_) return false;
    bytes_ += bytes;
    lists_[count_++] = std::move(list);
    return true;
  }

  void clear() noexcept {
    References dropped[kKeptLists];
    {
      const std::lock_guard lock(mutex_);
      for (std::size_t i = 0; i < count_; ++i) dropped[i] = std::move(lists_[i]);
      count_ = 0;
      bytes_ = 0;
    }
  }  // freed here, outside the lock

 private:
  static std::size_t bytes_of(const References& list) noexcept { return list.capacity() * sizeof(graph::Reference); }

  std::mutex mutex_;
  References lists_[kKeptLists];
  std::size_t count_ = 0;
  std::size_t bytes_ = 0;
};

SpareLists& spare_lists() noexcept {
  static SpareLists* const spare = [] {
    // Never destroyed: a thread may give a list back while the process exits.
    auto* lists = new SpareLists;
    memory::add_giver_back([]() noexcept { spare_lists().clear(); });
    return lists;
  }();
  return *spare;
}

}  // namespace

std::vector<graph::Reference> spare_reference_list() { return spare_lists().take(); }

void give_back(std::vector<graph::Reference>&& list) noexcept {
  if (!spare_lists().give(list)) list = References();  // what was not kept is freed here, not with its owner
}

}  // namespace vornik::extract::frame

#include "extract/frame/spare_lists.hpp"

#include <cstddef>
#include <utility>

namespace vornik::extract::frame {
namespace {

using References = std::vector<graph::Reference>;

// A walk takes six lists; two more are headroom.
constexpr std::size_t kKeptLists = 8;

class SpareLists {
 public:
  References take() noexcept {
    if (count_ == 0) return {};
    References list = std::move(lists_[--count_]);
    bytes_ -= bytes_of(list);
    return list;
  }
  void give(References&& list) noexcept {
    list.clear();
    const std::size_t bytes = bytes_of(list);
    if (bytes == 0 || count_ == kKeptLists || bytes > kKeptReferenceBytes - bytes_) return;
    bytes_ += bytes;
    lists_[count_++] = std::move(list);
  }

 private:
  static std::size_t bytes_of(const References& list) noexcept { return list.capacity() * sizeof(graph::Reference); }

  References lists_[kKeptLists];
  std::size_t count_ = 0;
  std::size_t bytes_ = 0;
};

SpareLists& spare_lists() noexcept {
  thread_local SpareLists spare;
  return spare;
}

}  // namespace

std::vector<graph::Reference> spare_reference_list() { return spare_lists().take(); }

void give_back(std::vector<graph::Reference>&& list) noexcept {
  spare_lists().give(std::move(list));
  list = References();  // what was not kept is freed here, not with its owner
}

}  // namespace vornik::extract::frame

#include "extract/frame/spare_lists.hpp"

#include <cstddef>

#include "core/memory_room.hpp"
#include "core/memory_shelf.hpp"

namespace vornik::extract::frame {
namespace {

using References = std::vector<graph::Reference>;

// A walk takes six lists; two more are headroom.
constexpr std::size_t kKeptLists = 8;

// One set for the process, not one per thread: what it keeps does not grow with the threads that
// extract, and it can be given back from any of them when memory is short.
using SpareLists = memory::Shelf<References, kKeptLists>;

SpareLists& spare_lists() noexcept {
  static memory::Immortal<SpareLists> lists(kKeptReferenceBytes);
  return *lists;
}

std::size_t bytes_of(const References& list) noexcept { return list.capacity() * sizeof(graph::Reference); }

void drop_spare_lists() noexcept {
  spare_lists().clear([](References& list) { list = References(); });
}

constinit memory::GiverBack spare_lists_giver{&drop_spare_lists};
[[maybe_unused]] const bool kGiverAdded = [] {
  memory::add_giver_back(spare_lists_giver);
  return true;
}();

}  // namespace

std::vector<graph::Reference> spare_reference_list() {
  std::optional<References> kept = spare_lists().take([](const References&) { return true; });
  // A kept list's room is counted as if it were made now: where the room is then too short for it,
  // it goes back to the system, and the walk starts empty, as in a process that kept nothing.
  if (!kept || !memory::take(bytes_of(*kept))) return References();
  return std::move(*kept);
}

void give_back(std::vector<graph::Reference>&& list) noexcept {
  list.clear();
  const std::size_t bytes = bytes_of(list);
  // What was not kept is freed here, not with its owner.
  if (bytes == 0 || !spare_lists().give(list, bytes)) list = References();
}

}  // namespace vornik::extract::frame

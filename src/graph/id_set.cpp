// IdSet's tables are kept per thread between sets.
#include "graph/id_set.hpp"

#include "core/memory_room.hpp"
#include "core/per_thread.hpp"

namespace vornik::graph {
namespace {

using Slots = std::vector<const symbol::SymbolId*>;

// Two spare tables cover the sets a thread has at once; one larger than kKeptSlots goes back to
// the allocator instead of staying with the thread.
constexpr std::size_t kSpareTables = 2;
constexpr std::size_t kKeptSlots = std::size_t{1} << 17;

class SpareTables {
 public:
  Slots take(std::size_t size) {
    Slots slots;
    if (count_ > 0) slots = std::move(tables_[--count_]);
    // A kept table's room is counted as if it were made now: where the room is then too short for
    // it, it goes back to the system, as in a process that kept nothing.
    if (slots.capacity() > 0 && !memory::take(slots.capacity() * sizeof(Slots::value_type))) slots = Slots();
    slots.assign(size, nullptr);
    return slots;
  }
  void give(Slots&& slots) noexcept {
    if (count_ == kSpareTables || slots.capacity() > kKeptSlots) return;
    tables_[count_++] = std::move(slots);
  }
  void clear() noexcept {
    for (; count_ > 0; --count_) tables_[count_ - 1] = Slots();
  }

 private:
  Slots tables_[kSpareTables];
  std::size_t count_ = 0;
};

memory::PerThread<SpareTables>& spare_tables() noexcept {
  static memory::PerThread<SpareTables> spare;
  return spare;
}

// Memory is short: the calling thread's spare tables go (another thread's are its own to touch).
void drop_spare_tables() noexcept {
  if (SpareTables* spare = spare_tables().if_made()) spare->clear();
}

constinit memory::GiverBack spare_tables_giver{&drop_spare_tables};
[[maybe_unused]] const bool kGiverAdded = [] {
  memory::add_giver_back(spare_tables_giver);
  return true;
}();

}  // namespace

IdSet::IdSet(std::size_t expected) : slots_(spare_tables().in_call().take(std::bit_ceil(std::max<std::size_t>(16, expected * 2)))) {}

void IdSet::give_back() noexcept {
  // A set freed on a thread that made none (or is exiting) keeps nothing for it.
  if (SpareTables* spare = spare_tables().if_made(); spare != nullptr && slots_.capacity() > 0) {
    spare->give(std::move(slots_));
  }
  slots_ = Slots();
}

}  // namespace vornik::graph

// IdSet's tables are kept per thread between sets.
#include "graph/id_set.hpp"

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
    slots.assign(size, nullptr);
    return slots;
  }
  void give(Slots&& slots) noexcept {
    if (count_ == kSpareTables || slots.capacity() > kKeptSlots) return;
    tables_[count_++] = std::move(slots);
  }

 private:
  Slots tables_[kSpareTables];
  std::size_t count_ = 0;
};

SpareTables& spare_tables() noexcept {
  thread_local SpareTables spare;
  return spare;
}

}  // namespace

IdSet::IdSet(std::size_t expected) : slots_(spare_tables().take(std::bit_ceil(std::max<std::size_t>(16, expected * 2)))) {}

void IdSet::give_back() noexcept {
  if (slots_.capacity() > 0) spare_tables().give(std::move(slots_));
  slots_ = Slots();
}

}  // namespace vornik::graph

// Reference lists the process keeps between files. A walk's lists start with the room that an
// earlier file's lists made, so a large file's lists neither grow by moving their records again
// nor touch fresh pages each time; the facts then get one list of the exact size. What is kept is
// given back when memory is short (core/memory_room.hpp).
#pragma once

#include <vector>

#include "graph/types.hpp"

namespace vornik::extract::frame {

/// An empty list, with the room of a list an earlier walk gave back when one is kept.
std::vector<graph::Reference> spare_reference_list();

/// Takes `list` back, emptied, for a later walk while the kept lists stay within
/// kKeptReferenceBytes of room; otherwise it is freed.
void give_back(std::vector<graph::Reference>&& list) noexcept;

inline constexpr std::size_t kKeptReferenceBytes = std::size_t{32} << 20;

}  // namespace vornik::extract::frame

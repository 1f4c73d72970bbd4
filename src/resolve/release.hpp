// Hands freed memory back to the system after a large resolution.
#pragma once

#include <cstddef>

namespace vornik::resolve {

/// Once a resolution of `reference_count` references has dropped its working lists: a large
/// one's freed pages go back to the system. glibc keeps free blocks that lie below live ones, and
/// a graph's blocks are made last, so a process that keeps the graph would keep them all (about
/// as many bytes again as the graph in the tier "scope").
void release_freed_memory(std::size_t reference_count);

}  // namespace vornik::resolve

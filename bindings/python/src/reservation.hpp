// How much room to reserve for a caller's container: len() may promise far more items than
// there are (range(10**18), a lying __len__), so it only sizes the start; growth does the rest.
#pragma once

#include <Python.h>

#include <algorithm>
#include <cstddef>

namespace vornik::py {

/// Items reserved at most on the strength of a caller's len().
inline constexpr std::size_t kMaxTrustedLength = 4096;

inline std::size_t trusted_reservation(Py_ssize_t length) noexcept {
  return length <= 0 ? 0 : std::min(static_cast<std::size_t>(length), kMaxTrustedLength);
}

}  // namespace vornik::py

// How much room to reserve for a caller's container: len() may promise far more items than
// there are (range(10**18), a lying __len__), so only a built-in list or tuple, whose items are
// all there, sizes the reservation in full; for any other the promise sizes the start only, and
// growth does the rest.
#pragma once

#include <Python.h>

#include <algorithm>
#include <cstddef>

namespace vornik::py {

/// Items reserved at most on the strength of a caller's len().
inline constexpr std::size_t kMaxTrustedLength = 4096;

inline std::size_t trusted_reservation(PyObject* container, Py_ssize_t length) noexcept {
  if (length <= 0) return 0;
  if (PyList_CheckExact(container) || PyTuple_CheckExact(container)) return static_cast<std::size_t>(length);
  return std::min(static_cast<std::size_t>(length), kMaxTrustedLength);
}

}  // namespace vornik::py

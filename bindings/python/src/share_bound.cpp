// The bound on the repeats of one read of a caller's value.
#include "share_bound.hpp"

#include <string>

#include "convert.hpp"

namespace vornik::py {

Py_ssize_t text_size(PyObject* value) noexcept {
  if (PyUnicode_Check(value)) {
    // Short even at four bytes a character: its UTF-8 form is left unmade.
    const Py_ssize_t length = PyUnicode_GetLength(value);
    if (length < kLongText / 4) return length;
    // The reader asks for the same form next, and the str keeps it: it is made once.
    Py_ssize_t size = 0;
    if (PyUnicode_AsUTF8AndSize(value, &size) == nullptr) return -1;
    return size;
  }
  if (PyBytes_Check(value)) return PyBytes_Size(value);
  if (PyByteArray_Check(value)) return PyByteArray_Size(value);
  return 0;
}

ShareBound::~ShareBound() {
  for (PyObject* container : met_) Py_DECREF(container);
}

bool ShareBound::is_repeat(PyObject* container, bool inside_repeat) {
  // Inside a repeat nothing is recorded: a container met there first is new on a later path.
  if (inside_repeat) return true;
  // Held by its parent and by the reader only, it lies on no other path: most records are, and
  // they need no room here.
  if (Py_REFCNT(container) <= 2) return false;
  if (!met_.insert(container).second) return true;
  Py_INCREF(container);
  return false;
}

graph::ReadResult<void> ShareBound::take(PyObject* item, bool repeat) {
  if (auto slot = count(1, repeat); !slot) return slot;
  return take_text(item, repeat);
}

graph::ReadResult<void> ShareBound::take_text(PyObject* text, bool repeat) {
  const Py_ssize_t size = text_size(text);
  if (size < 0) return fail_pending();
  if (size < kLongText) return {};
  if (is_repeat(text, repeat)) return copy_again(static_cast<std::uint64_t>(size));
  return count(static_cast<std::uint64_t>(size / kTextPerItem), false);
}

graph::ReadResult<void> ShareBound::count(std::uint64_t units, bool repeat) {
  if (!repeat) {
    once_ += units;
    return {};
  }
  repeated_ += units;
  if (repeated_ <= kRepeatsPerItem * once_ + kRepeatAllowance) return {};
  return graph::read_error("value reaches its shared containers too often: " + std::to_string(repeated_) +
                           " items reached again through containers already read, against " +
                           std::to_string(once_) + " read once (a container is read once per path to it)");
}

graph::ReadResult<void> ShareBound::copy_again(std::uint64_t bytes) {
  copied_again_ += bytes;
  if (copied_again_ <= kTextCopiedAgain) return {};
  return graph::read_error("value reaches its shared containers too often: long texts already read would be copied again, " +
                           std::to_string(copied_again_) + " bytes past the " + std::to_string(kTextCopiedAgain) +
                           " allowed (a long text is copied once per path to it)");
}

}  // namespace vornik::py

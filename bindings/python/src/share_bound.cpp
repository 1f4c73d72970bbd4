// The bound on the repeats of one read of a caller's value.
#include "share_bound.hpp"

#include <string>

#include "convert.hpp"

namespace vornik::py {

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
  auto size = text_size(text);
  if (!size) return std::unexpected(std::move(size.error()));
  if (size->most < static_cast<std::uint64_t>(kLongText)) return {};
  if (is_repeat(text, repeat)) return copy_again(size->most);
  return count(size->least / kTextPerItem, false);
}

graph::ReadResult<ShareBound::TextSize> ShareBound::text_size(PyObject* value) {
  const auto exactly = [](Py_ssize_t size) {
    return TextSize{static_cast<std::uint64_t>(size), static_cast<std::uint64_t>(size)};
  };
  if (PyBytes_Check(value)) return exactly(PyBytes_Size(value));
  if (PyByteArray_Check(value)) return exactly(PyByteArray_Size(value));
  if (!PyUnicode_Check(value)) return TextSize{};
  // A code point takes one to four bytes of UTF-8.
  const auto length = static_cast<std::uint64_t>(PyUnicode_GetLength(value));
  if (length * 4 < static_cast<std::uint64_t>(kLongText)) return TextSize{length, length * 4};
  // An ASCII str takes one byte a character. The built-in type's method answers from a flag the
  // str keeps, and a subclass cannot change its answer.
  if (!is_ascii_) {
    is_ascii_ = Ref::steal(PyObject_GetAttrString(reinterpret_cast<PyObject*>(&PyUnicode_Type), "isascii"));
    if (!is_ascii_) return fail_pending();
  }
  Ref answer = Ref::steal(PyObject_CallFunctionObjArgs(is_ascii_.get(), value, nullptr));
  if (!answer) return fail_pending();
  return TextSize{length, answer.get() == Py_True ? length : length * 4};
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

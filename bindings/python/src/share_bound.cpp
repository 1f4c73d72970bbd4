// The bound on the repeats of one read of a caller's value.
#include "share_bound.hpp"

#include <string>

#include "convert.hpp"

namespace vornik::py {

namespace {

// The bytes a copy of a text takes at the least: a str's code points; 0 for a value that is no text.
std::uint64_t least_size(PyObject* value) noexcept {
  Py_ssize_t size = 0;
  if (PyUnicode_Check(value)) {
    size = PyUnicode_GetLength(value);
  } else if (PyBytes_Check(value)) {
    size = PyBytes_Size(value);
  } else if (PyByteArray_Check(value)) {
    size = PyByteArray_Size(value);
  }
  return static_cast<std::uint64_t>(size);
}

}  // namespace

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
  // A code point takes one to four bytes of UTF-8.
  const std::uint64_t least = least_size(text);
  if ((PyUnicode_Check(text) ? least * 4 : least) < static_cast<std::uint64_t>(kLongText)) return {};
  if (!is_repeat(text, repeat)) return count(least / kTextPerItem, false);
  auto most = copy_size(text, least);
  if (!most) return std::unexpected(std::move(most.error()));
  return copy_again(*most);
}

graph::ReadResult<std::uint64_t> ShareBound::copy_size(PyObject* text, std::uint64_t least) {
  if (!PyUnicode_Check(text)) return least;
  // A text held in met_ keeps its address for the read: its answer serves every later meeting.
  const bool held = met_.contains(text);
  if (held) {
    if (auto known = copy_sizes_.find(text); known != copy_sizes_.end()) return known->second;
  }
  // An ASCII str takes one byte a code point. The built-in type's method answers from a flag the
  // str keeps, and a subclass cannot change its answer.
  if (!is_ascii_) {
    is_ascii_ = Ref::steal(PyObject_GetAttrString(reinterpret_cast<PyObject*>(&PyUnicode_Type), "isascii"));
    if (!is_ascii_) return fail_pending();
  }
  Ref answer = Ref::steal(PyObject_CallFunctionObjArgs(is_ascii_.get(), text, nullptr));
  if (!answer) return fail_pending();
  const std::uint64_t most = answer.get() == Py_True ? least : least * 4;
  if (held) copy_sizes_.emplace(text, most);
  return most;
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

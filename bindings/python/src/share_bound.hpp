// The bound on how often one read of a caller's value may read again what it has read before.
// A value can hold one container in many places: `v = [v, v]` twenty-five times is 25 lists
// and 2^25 paths, and a reader that follows every path works exponentially in what the value
// holds. Items reached through a container met before are repeats; they may be many times the
// items read once, plus a fixed allowance, and past that the read ends with its error.
//
// A long text counts as an item per 64 bytes the first time it is met. Met again (the same str
// object in another slot, as `extract` gives every reference to one name), it is no repeat: only
// its copy costs, and the copies of texts met before may reach a fixed total, above what the
// facts of any file the module parses hold, but far below one long str in every slot of a list
// of a million (a terabyte). A str is weighed by its UTF-8 form, which is what a copy takes, but
// bounded without making it: the value may lie under a key no reader looks at, and a str with a
// lone surrogate has no such form. Its copies are charged at the most they can take, four bytes
// a character unless it is ASCII, and what it adds to the items read once at the least.
#pragma once

#include <Python.h>

#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <unordered_set>

#include "graph/read_error.hpp"
#include "py_ref.hpp"

namespace vornik::py {

/// Repeats allowed per item read once, and in any case.
inline constexpr std::uint64_t kRepeatsPerItem = 16;
inline constexpr std::uint64_t kRepeatAllowance = std::uint64_t{1} << 20;
/// Texts (str, bytes, bytearray) that may take this size in bytes are long: weighed by size, known by
/// identity.
inline constexpr Py_ssize_t kLongText = 256;
inline constexpr Py_ssize_t kTextPerItem = 64;
/// Bytes of long texts met before that one read may copy again.
inline constexpr std::uint64_t kTextCopiedAgain = std::uint64_t{1} << 30;

class ShareBound {
 public:
  ShareBound() = default;
  ~ShareBound();
  ShareBound(const ShareBound&) = delete;
  ShareBound& operator=(const ShareBound&) = delete;

  /// Whether the items of `container` (or a long text) repeat what was read already: they do
  /// inside a repeat, and when it was met before in this read. The reader holds one reference
  /// to it, its parent another.
  [[nodiscard]] bool is_repeat(PyObject* container, bool inside_repeat);
  [[nodiscard]] bool inside_repeat() const noexcept { return repeat_depth_ > 0; }
  /// Counts one item about to be read from a container (`repeat` when the container is one);
  /// the read's error once the repeats pass the bound. The reader holds one reference to `item`.
  [[nodiscard]] graph::ReadResult<void> take(PyObject* item, bool repeat);
  /// Counts what reading a text costs beyond its slot (only long texts cost more): for keys. A
  /// long text met before, or inside a repeat, costs its copy only.
  [[nodiscard]] graph::ReadResult<void> take_text(PyObject* text, bool repeat);

  /// One container being read by a reader that recurses: its items count as repeats when it is one.
  class Visit {
   public:
    Visit(ShareBound& bound, PyObject* container)
        : bound_(bound), repeat_(bound.is_repeat(container, bound.inside_repeat())) {
      bound_.repeat_depth_ += repeat_ ? 1 : 0;
    }
    ~Visit() { bound_.repeat_depth_ -= repeat_ ? 1 : 0; }
    Visit(const Visit&) = delete;
    Visit& operator=(const Visit&) = delete;
    [[nodiscard]] graph::ReadResult<void> take(PyObject* item) { return bound_.take(item, repeat_); }

   private:
    ShareBound& bound_;
    bool repeat_;
  };

 private:
  // The bytes a copy of a long text met again takes at the most, from the least it takes.
  graph::ReadResult<std::uint64_t> copy_size(PyObject* text, std::uint64_t least);
  graph::ReadResult<void> count(std::uint64_t units, bool repeat);
  graph::ReadResult<void> copy_again(std::uint64_t bytes);

  // Met containers, held: a freed container's address may come back as another one's.
  std::unordered_set<PyObject*> met_;
  std::uint64_t once_ = 0;
  std::uint64_t repeated_ = 0;
  std::uint64_t copied_again_ = 0;  // bytes of long texts met before
  std::size_t repeat_depth_ = 0;
  std::unordered_map<PyObject*, std::uint64_t> copy_sizes_;  // of the long strs in met_
  Ref is_ascii_;  // str.isascii of the built-in type, looked up at the first long str met again
};

}  // namespace vornik::py

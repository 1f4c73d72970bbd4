#include "utf8_copy.hpp"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <new>
#include <optional>

#include "core/memory_room.hpp"
#include "py_ref.hpp"

namespace vornik::py {

namespace {

// A str this short is counted at the most it could take, unasked: the bound is small, and asking
// would cost a call for every name of a graph.
constexpr Py_ssize_t kShortText = 256;
// The code points read at a time where a long str's copy must be measured.
constexpr Py_ssize_t kPiece = 4096;
// The allocator's headers of the encoder's buffer and of the copy.
constexpr std::size_t kBlockOverhead = 128;

// Bytes a code point can take in UTF-8, for a str that stores its code points in `width` bytes:
// the interpreter's encoder reserves that much for each before it encodes.
std::size_t utf8_per_point(std::size_t width) { return width == 1 ? 2 : width == 2 ? 3 : 4; }

// What the interpreter takes to make the copy of a str of `length` code points stored in `width`
// bytes each, which encodes to `encoded` bytes: its encoder's buffer and the copy it keeps.
std::size_t encoding_bytes(Py_ssize_t length, std::size_t width, std::size_t encoded) {
  return static_cast<std::size_t>(length) * utf8_per_point(width) + encoded + kBlockOverhead;
}

std::optional<Py_ssize_t> size_of(PyObject* object) {
  static PyObject* name = PyUnicode_InternFromString("__sizeof__");
  if (name == nullptr) return std::nullopt;
  Ref answer = Ref::steal(PyObject_CallMethodObjArgs(object, name, nullptr));
  if (!answer) return std::nullopt;
  const Py_ssize_t size = PyLong_AsSsize_t(answer.get());
  if (size < 0) return std::nullopt;
  return size;
}

// The header of a str that is not ASCII, as this interpreter lays it out: what __sizeof__ gives
// less the code points and the terminator, the same for the three widths, or none (a layout this
// reading does not know).
std::optional<Py_ssize_t> compact_header() {
  static const std::optional<Py_ssize_t> header = []() -> std::optional<Py_ssize_t> {
    std::optional<Py_ssize_t> found;
    for (const auto& [text, width] : {std::pair{"\xc3\xa9", 1}, std::pair{"\xc4\x80", 2}, std::pair{"\xf0\xa0\x80\x80", 4}}) {
      Ref str = Ref::steal(PyUnicode_FromString(text));
      std::optional<Py_ssize_t> size = str ? size_of(str.get()) : std::nullopt;
      if (!size || (found && *found != *size - 2 * width)) {
        PyErr_Clear();
        return std::nullopt;
      }
      found = *size - 2 * width;
    }
    return found;
  }();
  return header;
}

// What the copy of a long str that is not ASCII will take, from what the str's __sizeof__ says of
// it: its width, and whether it holds its copy already (nothing then). Where that cannot be told,
// or tells of two widths, the most it can take. None where this interpreter's layout is not known.
std::optional<std::size_t> copy_bytes_from_size(PyObject* text, Py_ssize_t length) {
  const std::optional<Py_ssize_t> header = compact_header();
  if (!header) return std::nullopt;
  const std::optional<Py_ssize_t> size = size_of(text);
  if (!size) {
    PyErr_Clear();
    return std::nullopt;
  }
  const std::size_t points = static_cast<std::size_t>(length);
  for (const std::size_t width : {4, 2, 1}) {  // the widest first: a size both widths could give
    const auto bare = static_cast<std::size_t>(*header) + (points + 1) * width;
    if (static_cast<std::size_t>(*size) == bare) return encoding_bytes(length, width, points * utf8_per_point(width));
  }
  for (const std::size_t width : {1, 2, 4}) {
    const auto bare = static_cast<std::size_t>(*header) + (points + 1) * width;
    const auto with_copy = static_cast<std::size_t>(*size);
    // A copy of more bytes than code points (one is past ASCII), and at most the widest.
    if (with_copy > bare + points + 1 && with_copy <= bare + points * utf8_per_point(width) + 1) return 0;
  }
  return std::nullopt;
}

// What the copy of a long str that is not ASCII will take, read a piece at a time; nullopt with the
// error set.
std::optional<std::size_t> measured_copy_bytes(PyObject* text, Py_ssize_t length) {
  std::array<Py_UCS4, kPiece> points;
  Py_UCS4 widest = 0;
  std::size_t encoded = 0;
  for (Py_ssize_t at = 0; at < length; at += kPiece) {
    const Py_ssize_t end = std::min(length, at + kPiece);
    Ref piece = Ref::steal(PyUnicode_Substring(text, at, end));
    if (!piece || PyUnicode_AsUCS4(piece.get(), points.data(), kPiece, 0) == nullptr) return std::nullopt;
    for (Py_ssize_t i = 0; i < end - at; ++i) {
      const Py_UCS4 point = points[static_cast<std::size_t>(i)];
      widest = std::max(widest, point);
      encoded += point < 0x80 ? 1 : point < 0x800 ? 2 : point < 0x10000 ? 3 : 4;
    }
  }
  return encoding_bytes(length, widest < 0x100 ? 1 : widest < 0x10000 ? 2 : 4, encoded);
}

// Whether the str is ASCII, a flag it carries; nullopt with the error set.
std::optional<bool> is_ascii(PyObject* text) {
  static PyObject* name = PyUnicode_InternFromString("isascii");
  if (name == nullptr) return std::nullopt;
  Ref answer = Ref::steal(PyObject_CallMethodObjArgs(text, name, nullptr));
  if (!answer) return std::nullopt;
  return answer.get() == Py_True;
}

// What asking for the str's copy will take now; nullopt with the error set.
std::optional<std::size_t> copy_bytes(PyObject* text, Py_ssize_t length) {
  if (length <= kShortText) return encoding_bytes(length, 4, static_cast<std::size_t>(length) * 4);
  const std::optional<bool> ascii = is_ascii(text);
  if (!ascii) return std::nullopt;
  if (*ascii) return 0;
  if (std::optional<std::size_t> told = copy_bytes_from_size(text, length)) return told;
  return measured_copy_bytes(text, length);
}

}  // namespace

const char* utf8_and_size(PyObject* text, Py_ssize_t* size) {
  const Py_ssize_t length = PyUnicode_GetLength(text);
  if (length < 0) return nullptr;
  const std::optional<std::size_t> cost = copy_bytes(text, length);
  if (!cost) return nullptr;
  // Refused as the module's own allocations are: the call ends in its MemoryError, never in a read
  // error naming the interpreter's.
  if (*cost > 0 && !memory::take(*cost)) throw std::bad_alloc();
  return PyUnicode_AsUTF8AndSize(text, size);
}

}  // namespace vornik::py

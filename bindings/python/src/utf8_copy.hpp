// The UTF-8 form of a str, as the interpreter gives it and keeps it with the str. For a str of
// ASCII that is the str's own bytes. For any other the interpreter makes it as it is first asked:
// an encoder's buffer of the str's length times the most bytes one of its code points can take,
// then the copy it keeps. That memory is the module's to count (core/memory_room.hpp) before it
// asks, as it counts its own: in a memory cgroup the kernel ends a process that passes the limit
// with nothing refused first, and under an address-space limit the refusal must be the module's
// MemoryError, not the interpreter's.
//
//   Py_ssize_t size = 0;
//   const char* text = utf8_and_size(str, &size);  // null with the error set (a lone surrogate)
#pragma once

#include <Python.h>

namespace vornik::py {

/// PyUnicode_AsUTF8AndSize, its copy counted first: std::bad_alloc (the module's MemoryError, as
/// any of its allocations refused) where the room the process has cannot hold it.
const char* utf8_and_size(PyObject* text, Py_ssize_t* size);

}  // namespace vornik::py

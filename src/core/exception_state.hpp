// The C++ runtime's exception state of the module (exception_state.cpp): a thread's exception
// globals, in static TLS, and the memory every thrown exception lives in, from malloc or, where
// malloc refuses, from slots of the module's own static storage. Nothing here is called by name:
// the runtime calls the ABI's functions, which the core defines in place of the C++ library's.
#pragma once

#include <cstddef>

namespace vornik::memory {

/// The header g++'s runtime keeps before a thrown object (__cxa_refcounted_exception), and the
/// record a rethrown exception_ptr is thrown as (__cxa_dependent_exception), on x86_64.
inline constexpr std::size_t kThrownHeaderBytes = 128;
inline constexpr std::size_t kDependentBytes = 112;

/// The exceptions the static storage holds at once, and the most each may take, header included.
inline constexpr std::size_t kExceptionSlots = 64;
inline constexpr std::size_t kExceptionSlotBytes = 1024;

/// The exceptions in the static storage now: those allocated while malloc refused and not yet
/// freed (caught and finished, and every exception_ptr to them dropped).
[[nodiscard]] std::size_t exceptions_in_slots() noexcept;

}  // namespace vornik::memory

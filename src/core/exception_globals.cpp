// The C++ runtime's exception globals (the exceptions caught and not yet finished on this thread),
// which it would otherwise keep in a thread-local of its own, allocated with malloc by the C
// library at a thread's first throw: under an address-space or data limit that refusal ends the
// process. Defined here, in static TLS, which the C library sets up with the thread's stack, the
// runtime linked into the module takes these.
namespace __cxxabiv1 {
struct __cxa_eh_globals {
  void* caughtExceptions;
  unsigned int uncaughtExceptions;
};

namespace {
__thread __cxa_eh_globals eh_globals __attribute__((tls_model("initial-exec")));
}  // namespace

extern "C" __cxa_eh_globals* __cxa_get_globals() noexcept { return &eh_globals; }
extern "C" __cxa_eh_globals* __cxa_get_globals_fast() noexcept { return &eh_globals; }
}  // namespace __cxxabiv1

"""Loads bench/in_process.cpp's library (ctypes) for the scripts beside it that time the bare
parse and the C++ extraction in their own process (extract_overhead.py, road.py)."""
import ctypes


def load(path):
    """The library at `path`, its calls typed: vornik_bench_parse(path, text, size, int* parsed) and
    vornik_bench_extract(path, text, size) give CPU nanoseconds; vornik_bench_settle() ends a
    caller's own timed part as theirs end."""
    lib = ctypes.CDLL(str(path))
    for name, extra in (("vornik_bench_parse", [ctypes.POINTER(ctypes.c_int)]), ("vornik_bench_extract", [])):
        function = getattr(lib, name)
        function.argtypes = [ctypes.c_char_p, ctypes.c_char_p, ctypes.c_size_t, *extra]
        function.restype = ctypes.c_longlong
    lib.vornik_bench_settle.argtypes = []
    lib.vornik_bench_settle.restype = None
    return lib

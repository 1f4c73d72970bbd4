"""Write grammars/scanners/scanner_chars.h: the character classes the grammars' external scanners use,
as tables, so that a scanner classifies a character the same way under any locale.

    python3 tools/gen_scanner_chars.py [OUT]

The C library's iswalpha and friends follow the calling thread's LC_CTYPE: under "C" every
character past ASCII is neither a letter nor a space, under "C.UTF-8" the library's Unicode tables
decide, and another C library (or another version of this one) has other tables. The tables here
are read once, from glibc's C.UTF-8 locale on the machine that runs this script, so a scanner
that calls vk_is_alpha where it called iswalpha reads every text as it did under C.UTF-8, on any
host and under any locale. Run it again only to move the tables to a newer Unicode; the header
names the glibc and Unicode versions it was made from, both read from that C library (never from
the Python that runs this), so any Python on one machine writes the same bytes.

The header also holds what several scanners share beside the classes: ASCII white space and the
UTF-8 encoder their heredoc words are kept in.
"""
import ctypes
import ctypes.util
import os
import sys

LC_CTYPE_MASK = 1 << 0
MAX_CODE_POINT = 0x10FFFF

# The classes the scanners need, by the glibc function that defines them today. Digits and hex
# digits are ASCII in every locale (POSIX), so they need no table.
CLASSES = [
    ("alpha", "iswalpha", "a letter, or a digit of a script other than Latin (glibc counts those as alpha)"),
    ("space", "iswspace", "white space: the ASCII spaces and Unicode's separators but the no-break ones"),
    ("upper", "iswupper", "an uppercase letter"),
    ("lower", "iswlower", "a lowercase letter"),
]


# The first letter of each Unicode version, the newest last: the tables are of the newest version
# whose letter glibc's C.UTF-8 calls alpha. glibc's tables are made from one Unicode version whole,
# so its letters tell it, where Python's unicodedata tells only Python's own version.
UNICODE_PROBES = [
    ("10.0", 0x11A00),  # ZANABAZAR SQUARE LETTER A
    ("11.0", 0x10F30),  # SOGDIAN LETTER ALEPH
    ("12.0", 0x10FE0),  # ELYMAIC LETTER ALEPH
    ("13.0", 0x30000),  # the first of CJK Unified Ideographs Extension G
    ("14.0", 0x0870),  # ARABIC LETTER ALEF WITH ATTACHED FATHA
    ("15.0", 0x31350),  # the first of CJK Unified Ideographs Extension H
    ("15.1", 0x2EBF0),  # the first of CJK Unified Ideographs Extension I
    ("16.0", 0x13460),  # the first of Egyptian Hieroglyphs Extended-A
]


def unicode_version_of(is_alpha):
    known = [is_alpha(c) for _, c in UNICODE_PROBES]
    count = known.index(False) if False in known else len(known)
    if count == 0:
        sys.exit("gen_scanner_chars: this C library's tables are older than Unicode " + UNICODE_PROBES[0][0])
    if count == len(known):
        sys.exit("gen_scanner_chars: this C library has the letters of Unicode " + UNICODE_PROBES[-1][0]
                 + "; add the first letter of the next version to UNICODE_PROBES")
    if any(known[count:]):
        sys.exit("gen_scanner_chars: this C library's letters are of no one Unicode version")
    return UNICODE_PROBES[count - 1][0]


def glibc_in_c_utf8():
    libc = ctypes.CDLL(ctypes.util.find_library("c"))
    libc.newlocale.restype = ctypes.c_void_p
    libc.newlocale.argtypes = [ctypes.c_int, ctypes.c_char_p, ctypes.c_void_p]
    libc.uselocale.restype = ctypes.c_void_p
    libc.uselocale.argtypes = [ctypes.c_void_p]
    locale = libc.newlocale(LC_CTYPE_MASK, b"C.UTF-8", None)
    if not locale:
        sys.exit("gen_scanner_chars: this C library has no C.UTF-8 locale")
    libc.uselocale(locale)
    libc.gnu_get_libc_version.restype = ctypes.c_char_p
    return libc, libc.gnu_get_libc_version().decode()


def ranges_of(predicate):
    ranges = []
    start = None
    for c in range(MAX_CODE_POINT + 2):
        inside = c <= MAX_CODE_POINT and predicate(c)
        if inside and start is None:
            start = c
        elif not inside and start is not None:
            ranges.append((start, c - 1))
            start = None
    return ranges


def table(name, ranges):
    lines = [f"  static const VkCharRange ranges[{len(ranges)}] = {{"]
    row = "   "
    for first, last in ranges:
        item = f" {{0x{first:X}, 0x{last:X}}},"
        if len(row) + len(item) > 100:
            lines.append(row)
            row = "   "
        row += item
    lines.append(row)
    lines.append("  };")
    return "\n".join(lines)


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(
        os.path.dirname(os.path.abspath(__file__)), "..", "grammars", "scanners", "scanner_chars.h")
    libc, glibc_version = glibc_in_c_utf8()
    libc.iswalpha.argtypes = [ctypes.c_uint]
    libc.iswalpha.restype = ctypes.c_int
    unicode_version = unicode_version_of(lambda c: libc.iswalpha(c) != 0)
    functions = []
    for name, glibc_name, what in CLASSES:
        function = getattr(libc, glibc_name)
        function.argtypes = [ctypes.c_uint]
        function.restype = ctypes.c_int
        ranges = ranges_of(lambda c: function(c) != 0)
        ascii_ranges = [r for r in ranges if r[1] < 0x80]
        wide = [r for r in ranges if r[1] >= 0x80]
        ascii_test = " || ".join(
            f"c == 0x{a:X}" if a == b else f"(c >= 0x{a:X} && c <= 0x{b:X})" for a, b in ascii_ranges) or "false"
        functions.append(f"""// Whether `c` is {what}.
static inline bool vk_is_{name}(int32_t c) {{
  if (c < 0x80) return {ascii_test};
{table(name, wide)}
  return vk_in_ranges(ranges, sizeof(ranges) / sizeof(ranges[0]), c);
}}""")
    text = f"""// Character classes for the grammars' external scanners, the same under any locale.
//
// Generated by tools/gen_scanner_chars.py from glibc {glibc_version}'s C.UTF-8 locale, whose classes
// are those of Unicode {unicode_version}; do not edit. The C library's iswalpha and friends follow the
// thread's LC_CTYPE, so a scanner calling them reads a text one way under "C.UTF-8" and another
// under "C"; and isdigit and friends are defined only for byte values, so a scanner calling them on
// a code point past 255 reads outside the library's table. These take any int32_t (the runtime
// gives -1 for a byte it cannot decode) and answer for a code point as glibc's C.UTF-8 does,
// whatever the locale.
#ifndef VORNIK_SCANNER_CHARS_H_
#define VORNIK_SCANNER_CHARS_H_

#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

// The C library whose C.UTF-8 locale the tables were read from.
#define VK_SCANNER_CHARS_GLIBC "{glibc_version}"

typedef struct {{
  int32_t first;
  int32_t last;
}} VkCharRange;

// Whether `c` lies in one of `count` sorted, disjoint ranges.
static inline bool vk_in_ranges(const VkCharRange *ranges, size_t count, int32_t c) {{
  size_t low = 0;
  size_t high = count;
  while (low < high) {{
    size_t middle = low + (high - low) / 2;
    if (c < ranges[middle].first) {{
      high = middle;
    }} else if (c > ranges[middle].last) {{
      low = middle + 1;
    }} else {{
      return true;
    }}
  }}
  return false;
}}

// Whether `c` is ASCII white space: space, tab, line feed, vertical tab, form feed and carriage
// return (isspace's in the "C" locale).
static inline bool vk_is_ascii_space(int32_t c) {{ return c == ' ' || (c >= '\\t' && c <= '\\r'); }}

// Whether `c` is an ASCII digit: the only digits of iswdigit in any locale.
static inline bool vk_is_digit(int32_t c) {{ return c >= '0' && c <= '9'; }}

// Whether `c` is an ASCII hex digit: the only ones of iswxdigit in any locale.
static inline bool vk_is_xdigit(int32_t c) {{
  return vk_is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}}

{chr(10).join(f + chr(10) for f in functions)}
// Whether `c` is a letter or a digit, as iswalnum.
static inline bool vk_is_alnum(int32_t c) {{ return vk_is_digit(c) || vk_is_alpha(c); }}

// `c` in upper case where it is an ASCII letter; any other character unchanged.
static inline int32_t vk_ascii_upper(int32_t c) {{ return c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c; }}

// The most bytes vk_utf8_encode writes.
#define VK_UTF8_MAX_BYTES 4

// Writes `c` in UTF-8 to `out` and returns the count of bytes, 1 to 4. A value that is no
// character (the runtime's -1 for a byte it cannot decode, a surrogate, anything past U+10FFFF) is
// written as U+FFFD, the replacement character, as a decoder reads such bytes: the bytes written
// are always valid UTF-8, so a saved word decodes back in step, and a character is never dropped.
static inline unsigned vk_utf8_encode(int32_t c, char out[VK_UTF8_MAX_BYTES]) {{
  if (c < 0 || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = 0xFFFD;
  if (c < 0x80) {{
    out[0] = (char)c;
    return 1;
  }}
  unsigned size = c < 0x800 ? 2 : c < 0x10000 ? 3 : 4;
  static const unsigned char lead[] = {{0, 0, 0xC0, 0xE0, 0xF0}};
  for (unsigned i = size - 1; i > 0; i--) {{
    out[i] = (char)(0x80 | (c & 0x3F));
    c >>= 6;
  }}
  out[0] = (char)(lead[size] | c);
  return size;
}}

#endif  // VORNIK_SCANNER_CHARS_H_
"""
    with open(out, "w", encoding="ascii", newline="\n") as f:
        f.write(text)


if __name__ == "__main__":
    main()

// Numbers in a grammar scanner's saved state, for the patches that make states fit the runtime's
// buffer (grammars/patches): in groups of 7 bits from the lowest, each but the last with the high
// bit set, so a count below 128 takes one byte and a larger one only the bytes it needs.
#ifndef VORNIK_SCANNER_STATE_H_
#define VORNIK_SCANNER_STATE_H_

#include <stddef.h>
#include <stdint.h>

// The bytes vk_write_varint takes for `value`.
static inline unsigned vk_varint_length(uint64_t value) {
  unsigned length = 1;
  for (value >>= 7; value != 0; value >>= 7) length++;
  return length;
}

// Writes `value` at `buffer`; the count of bytes written.
static inline unsigned vk_write_varint(char *buffer, uint64_t value) {
  unsigned size = 0;
  for (; value >= 0x80; value >>= 7) buffer[size++] = (char)(0x80 | (value & 0x7F));
  buffer[size++] = (char)value;
  return size;
}

// Reads the number at `buffer[*at]` (which must be below `length`) and moves `*at` past it; a
// number the end of the state (`length`) cuts short ends there.
static inline uint64_t vk_read_varint(const char *buffer, size_t length, size_t *at) {
  uint8_t first = (uint8_t)buffer[(*at)++];
  if (first < 0x80) return first;
  uint64_t value = first & 0x7F;
  for (unsigned shift = 7; *at < length && shift < 64; shift += 7) {
    uint8_t byte = (uint8_t)buffer[(*at)++];
    value |= (uint64_t)(byte & 0x7F) << shift;
    if (byte < 0x80) break;
  }
  return value;
}

#endif  // VORNIK_SCANNER_STATE_H_

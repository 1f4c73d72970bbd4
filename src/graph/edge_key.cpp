// The canonical edge order and the debug text of an edge key.
#include <string>

#include "graph/types.hpp"

namespace vornik::graph {

// Keys order field by field: source, target, role, occurrence file, occurrence byte, then
// provenance. The first field that differs decides, so keys are equal only when all six fields
// match.
std::strong_ordering operator<=>(const EdgeKey& a, const EdgeKey& b) noexcept {
  if (auto c = a.from.cmp(b.from); c != 0) return c;
  if (auto c = a.to.cmp(b.to); c != 0) return c;
  if (auto c = a.role <=> b.role; c != 0) return c;
  // The occurrence file is compared with symbol::compare_bytes, not the string type's own
  // ordering.
  if (auto c = symbol::compare_bytes(a.occurrence_file, b.occurrence_file); c != 0) return c;
  if (auto c = a.occurrence_byte <=> b.occurrence_byte; c != 0) return c;
  return a.provenance <=> b.provenance;
}

// The fields appear in the same order the comparison uses, with role and provenance written by
// name and the file quoted.
std::string EdgeKey::debug_text() const {
  std::string out = "EdgeKey { from: ";
  out.append(from.debug_text());
  out.append(", to: ");
  out.append(to.debug_text());
  out.append(", role: ");
  out.append(name_of(role));
  out.append(", occurrence_file: ");
  out.append(symbol::debug_quoted(occurrence_file));
  out.append(", occurrence_byte: ");
  out.append(std::to_string(occurrence_byte));
  out.append(", provenance: ");
  out.append(name_of(provenance));
  out.append(" }");
  return out;
}

}  // namespace vornik::graph

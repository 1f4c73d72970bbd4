// The errors of the per-file limits.
#include "extract/frame/budgets.hpp"

#include <string>

namespace vornik::extract::frame {

// Builds the MalformedFacts error carrying the path and the limit in decimal. With 1 << 24 the
// message ends "more than 16777216 descriptors".
VornikError too_many_descriptors(std::string_view path) {
  return VornikError::malformed_facts(std::string(path), "symbol identifiers would hold more than " +
                                                             std::to_string(kMaxDescriptorsPerFile) + " descriptors");
}

// Same form for qualifier text; 1 << 27 prints as 134217728 bytes.
VornikError too_much_qualifier_text(std::string_view path) {
  return VornikError::malformed_facts(std::string(path), "qualifiers would hold more than " +
                                                             std::to_string(kMaxQualifierBytesPerFile) + " bytes");
}

// Same form for symbol text; 1 << 28 prints as 268435456 bytes of text.
VornikError too_much_symbol_text(std::string_view path) {
  return VornikError::malformed_facts(std::string(path), "symbols would hold more than " +
                                                             std::to_string(kMaxSymbolBytesPerFile) + " bytes of text");
}

}  // namespace vornik::extract::frame

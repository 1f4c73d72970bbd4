// Per-file limits on what identifiers, qualifiers and symbols hold, so a hostile file ends with an
// error instead of exhausting memory.
#pragma once

#include <tree_sitter/api.h>

#include <cstdint>
#include <string_view>

#include "core/error.hpp"

namespace vornik::extract::frame {

/// Every identifier holds its whole descriptor path, so symbols nested n deep cost n² descriptors
/// in all. A front end counts what its symbols hold and, past this many in one file, ends with
/// too_many_descriptors instead of exhausting memory; no real source comes near it.
inline constexpr std::uint64_t kMaxDescriptorsPerFile = std::uint64_t{1} << 24;

/// The MalformedFacts error of a file whose identifiers would exceed kMaxDescriptorsPerFile.
VornikError too_many_descriptors(std::string_view path);

/// Qualifiers hold their receiver's whole text, so a chain of n member calls costs n² bytes in
/// all. Front ends that qualify by the full receiver count those bytes and, past this many in one
/// file, end with too_much_qualifier_text; no real source comes near it.
inline constexpr std::uint64_t kMaxQualifierBytesPerFile = std::uint64_t{1} << 27;

/// The MalformedFacts error of a file whose qualifiers would exceed kMaxQualifierBytesPerFile.
VornikError too_much_qualifier_text(std::string_view path);

/// Counts the source text a file copies into qualifiers and other texts whose copies can overlap
/// (from-paths, type names) against kMaxQualifierBytesPerFile. A front end spends before it
/// copies; once past the limit it copies nothing more and ends with too_much_qualifier_text.
class QualifierBudget {
 public:
  /// Counts `bytes`; false once the total is past the limit (the text should not be copied).
  bool spend(std::uint64_t bytes) noexcept {
    used_ += bytes;
    return used_ <= kMaxQualifierBytesPerFile;
  }
  /// Counts the bytes `node` spans.
  bool spend(TSNode node) noexcept { return spend(ts_node_end_byte(node) - ts_node_start_byte(node)); }
  bool exceeded() const noexcept { return used_ > kMaxQualifierBytesPerFile; }

 private:
  std::uint64_t used_ = 0;
};

/// Symbols repeat text: each member's identifier holds its owner's name, and the targets of one
/// statement share its signature. Front ends where such copies can overlap count the bytes their
/// symbols hold and, past this many in one file, end with too_much_symbol_text; no real source
/// comes near it.
inline constexpr std::uint64_t kMaxSymbolBytesPerFile = std::uint64_t{1} << 28;

/// The MalformedFacts error of a file whose symbols would exceed kMaxSymbolBytesPerFile.
VornikError too_much_symbol_text(std::string_view path);

/// Counts what a file's symbols hold (descriptors, and the bytes of their names, signatures and
/// descriptor names) against the per-file limits above.
class SymbolBudget {
 public:
  /// Adds one symbol; false once the file is past either limit.
  bool charge(std::uint64_t descriptors, std::uint64_t bytes) {
    descriptors_ += descriptors;
    bytes_ += bytes;
    return within();
  }
  bool within() const { return descriptors_ <= kMaxDescriptorsPerFile && bytes_ <= kMaxSymbolBytesPerFile; }
  /// The error of the limit the file went past; only when !within().
  VornikError error(std::string_view path) const {
    return descriptors_ > kMaxDescriptorsPerFile ? too_many_descriptors(path) : too_much_symbol_text(path);
  }

 private:
  std::uint64_t descriptors_ = 0;
  std::uint64_t bytes_ = 0;
};

}  // namespace vornik::extract::frame

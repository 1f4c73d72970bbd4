// SymbolId: a shared, immutable identifier of a symbol, compared, hashed and ordered by value;
// its display string and its lossless wire form.
#pragma once

#include <atomic>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "symbol/descriptor.hpp"

namespace vornik::symbol {

struct Package {
  std::string manager;
  std::string name;
  std::string version;
  friend bool operator==(const Package&, const Package&) = default;
};

struct GlobalRepr {
  std::string scheme;
  Package package;
  std::string lang;
  std::vector<Descriptor> descriptors;
  friend bool operator==(const GlobalRepr&, const GlobalRepr&) = default;
};

struct LocalRepr {
  std::string file;
  std::string id;
  friend bool operator==(const LocalRepr&, const LocalRepr&) = default;
};

using SymbolRepr = std::variant<GlobalRepr, LocalRepr>;

namespace detail {
/// The heap block an identifier's handles share: the representation with its reference count in
/// front, so a copy touches one line and a handle is one pointer.
struct SymbolBlock {
  std::atomic<std::size_t> refs;
  SymbolRepr repr;
};
/// What every default identifier points at; never counted nor freed.
extern constinit SymbolBlock empty_symbol_block;
std::size_t hash_of_empty_repr() noexcept;
/// The hash of empty_symbol_block's identifier. Inline, because every move leaves one behind.
inline std::size_t empty_symbol_hash() noexcept {
  static const std::size_t hash = hash_of_empty_repr();
  return hash;
}
}  // namespace detail

/// The lossless record form of an identifier.
struct SymbolIdWire {
  std::uint32_t version = 1;
  std::string scip;
  std::optional<std::string> lang;
  std::optional<std::string> file;
  friend bool operator==(const SymbolIdWire&, const SymbolIdWire&) = default;
};

/// The failure of turning a wire record into an identifier.
struct SymbolIdWireError {
  enum class Kind : std::uint8_t { UnsupportedVersion, InvalidScip, InvalidGlobalWire, InvalidLocalWire };
  Kind kind;
  std::uint32_t version = 0;                              // UnsupportedVersion only
  SymbolParseError parse_error = SymbolParseError::Empty;  // InvalidScip only
  std::string text() const;
  friend bool operator==(const SymbolIdWireError&, const SymbolIdWireError&) = default;
};

class SymbolId {
 public:
  /// An empty global identifier (empty scheme, package and lang, no descriptors). Shares one
  /// static representation, so it costs no allocation; a moved-from identifier becomes this value.
  SymbolId() noexcept : block_(&detail::empty_symbol_block), hash_(detail::empty_symbol_hash()) {}
  SymbolId(const SymbolId& other) noexcept : block_(other.block_), hash_(other.hash_) { retain(); }
  SymbolId& operator=(const SymbolId& other) noexcept {
    other.retain();
    release();
    block_ = other.block_;
    hash_ = other.hash_;
    return *this;
  }
  SymbolId(SymbolId&& other) noexcept : block_(other.block_), hash_(other.hash_) {
    other.block_ = &detail::empty_symbol_block;
    other.hash_ = detail::empty_symbol_hash();
  }
  SymbolId& operator=(SymbolId&& other) noexcept {
    if (this != &other) {
      release();
      block_ = other.block_;
      hash_ = other.hash_;
      other.block_ = &detail::empty_symbol_block;
      other.hash_ = detail::empty_symbol_hash();
    }
    return *this;
  }
  ~SymbolId() { release(); }

  /// scheme "vornik", empty package, the given tag and path.
  [[nodiscard]] static SymbolId global(std::string_view lang, std::vector<Descriptor> descriptors);
  [[nodiscard]] static SymbolId local(std::string file, std::string id);
  [[nodiscard]] static SymbolId from_repr(SymbolRepr repr);

  const SymbolRepr& repr() const noexcept { return block_->repr; }
  bool is_global() const noexcept { return block_->repr.index() == 0; }
  bool is_local() const noexcept { return block_->repr.index() == 1; }
  const GlobalRepr* as_global() const noexcept { return std::get_if<GlobalRepr>(&block_->repr); }
  const LocalRepr* as_local() const noexcept { return std::get_if<LocalRepr>(&block_->repr); }
  bool same_handle(const SymbolId& other) const noexcept { return block_ == other.block_; }
  /// Where the shared representation and its count live: for prefetching ahead of copies.
  const void* block_address() const noexcept { return block_; }
  /// Raises the count by `copies` in one step, for as many adopt() copies to come: many copies of
  /// one identifier made far apart then touch its block once instead of once each.
  void add_copies(std::size_t copies) const noexcept {
    if (copies != 0 && block_ != &detail::empty_symbol_block) block_->refs.fetch_add(copies, std::memory_order_relaxed);
  }
  /// A copy that takes up one of the counts add_copies raised; it does not touch the block.
  [[nodiscard]] static SymbolId adopt(const SymbolId& id) noexcept { return SymbolId(id.block_, id.hash_); }

  friend bool operator==(const SymbolId& a, const SymbolId& b) noexcept;
  /// The canonical order: every global before every local; texts bytewise, a proper prefix first.
  std::strong_ordering cmp(const SymbolId& other) const noexcept;
  friend std::strong_ordering operator<=>(const SymbolId& a, const SymbolId& b) noexcept { return a.cmp(b); }
  /// Consistent with equality; never stored or printed.
  std::size_t hash() const noexcept { return hash_; }

  /// Names of the Namespace steps in order (views into this identifier); nothing for a local one.
  std::vector<std::string_view> namespaces_iter() const;
  /// Copies of namespaces_iter().
  std::vector<std::string> namespace_names() const;

  /// The SCIP-style display string.
  std::string to_scip_string() const;
  void push_scip_string(std::string& out) const;
  [[nodiscard]] static std::expected<SymbolId, SymbolParseError> from_scip_string(std::string_view text);

  SymbolIdWire to_wire() const;
  [[nodiscard]] static std::expected<SymbolId, SymbolIdWireError> try_from_wire(SymbolIdWire wire);

  /// SymbolId(Global { scheme: "vornik", package: Package { .. }, lang: "rust", descriptors: [..] })
  std::string debug_text() const;

 private:
  explicit SymbolId(detail::SymbolBlock* block) noexcept;
  SymbolId(detail::SymbolBlock* block, std::size_t hash) noexcept : block_(block), hash_(hash) {}
  void retain() const noexcept {
    if (block_ != &detail::empty_symbol_block) block_->refs.fetch_add(1, std::memory_order_relaxed);
  }
  void release() noexcept {
    if (block_ != &detail::empty_symbol_block && block_->refs.fetch_sub(1, std::memory_order_acq_rel) == 1)
      delete block_;
  }

  detail::SymbolBlock* block_;
  std::size_t hash_ = 0;
};

std::string debug_text(const Package& package);
std::string debug_text(const SymbolRepr& repr);

}  // namespace vornik::symbol

template <>
struct std::hash<vornik::symbol::SymbolId> {
  std::size_t operator()(const vornik::symbol::SymbolId& id) const noexcept { return id.hash(); }
};

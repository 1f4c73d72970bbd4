// SymbolId: construction, the precomputed hash, equality and the canonical order.
#include "symbol/id.hpp"

#include <bit>
#include <cstring>

namespace vornik::symbol {

// Constant-initialised, so it exists before any static SymbolId of another file is built.
constinit detail::SymbolBlock detail::empty_symbol_block{{0}, SymbolRepr{}};

namespace {

const SymbolRepr& kEmptyRepr = detail::empty_symbol_block.repr;

// Streaming 64-bit hash over the bytes equality compares; texts end in 0xFF, which never occurs
// in UTF-8, so neighbouring texts cannot run together. The stream is cut into little-endian
// 8-byte words; bytes short of a word wait in `pending_` (its low bytes), so a text is read a
// word at a time whatever its offset in the stream.
class Hasher {
 public:
  void word(std::uint64_t value) noexcept {
    length_ += 8;
    push_word(value);
  }
  void text(std::string_view value) noexcept {
    length_ += value.size() + 1;
    const auto* data = reinterpret_cast<const unsigned char*>(value.data());
    std::size_t size = value.size();
    for (; size >= 8; data += 8, size -= 8) {
      std::uint64_t word;
      std::memcpy(&word, data, 8);
      push_word(word);
    }
    std::uint64_t tail = 0;  // the last bytes and the end mark, at most eight
    for (std::size_t i = 0; i < size; ++i) tail |= static_cast<std::uint64_t>(data[i]) << (8 * i);
    tail |= std::uint64_t{0xFF} << (8 * size);
    push_bytes(tail, size + 1);
  }
  std::size_t finish() noexcept {
    mix(pending_ ^ (static_cast<std::uint64_t>(pending_size_) << 56));
    std::uint64_t h = state_ ^ length_;
    // The final avalanche of MurmurHash3.
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdULL;
    h ^= h >> 33;
    h *= 0xc4ceb9fe1a85ec53ULL;
    h ^= h >> 33;
    return static_cast<std::size_t>(h);
  }

 private:
  static_assert(std::endian::native == std::endian::little, "words are read little-endian");

  void mix(std::uint64_t word) noexcept {
    state_ ^= std::rotl(word * 0x87c37b91114253d5ULL, 31) * 0x4cf5ad432745937fULL;
    state_ = std::rotl(state_, 27) * 5 + 0x52dce729;
  }
  // Eight more bytes of the stream.
  void push_word(std::uint64_t value) noexcept {
    if (pending_size_ == 0) {
      mix(value);
      return;
    }
    const unsigned shift = 8 * pending_size_;
    mix(pending_ | (value << shift));
    pending_ = value >> (64 - shift);
  }
  // The low `count` (1..8) bytes of `bytes`, the bytes above them zero.
  void push_bytes(std::uint64_t bytes, std::size_t count) noexcept {
    if (count == 8) {
      push_word(bytes);
      return;
    }
    const unsigned shift = 8 * pending_size_;
    pending_ |= bytes << shift;
    pending_size_ += count;
    if (pending_size_ < 8) return;
    mix(pending_);
    pending_size_ -= 8;
    pending_ = pending_size_ == 0 ? 0 : bytes >> (8 * (count - pending_size_));
  }

  std::uint64_t state_ = 0x9e3779b97f4a7c15ULL;
  std::uint64_t length_ = 0;
  std::uint64_t pending_ = 0;  // pending_size_ bytes, the bytes above them zero
  std::size_t pending_size_ = 0;
};

std::size_t hash_repr(const SymbolRepr& repr) noexcept {
  Hasher hasher;
  hasher.word(repr.index());
  if (const auto* local = std::get_if<LocalRepr>(&repr)) {
    hasher.text(local->file);
    hasher.text(local->id);
    return hasher.finish();
  }
  const auto& global = std::get<GlobalRepr>(repr);
  hasher.text(global.scheme);
  hasher.text(global.package.manager);
  hasher.text(global.package.name);
  hasher.text(global.package.version);
  hasher.text(global.lang);
  hasher.word(global.descriptors.size());
  for (const Descriptor& descriptor : global.descriptors) {
    hasher.word(static_cast<std::uint64_t>(descriptor.kind));
    hasher.text(descriptor.name);
    if (descriptor.kind == Descriptor::Kind::Method) hasher.text(descriptor.disambiguator.text());
  }
  return hasher.finish();
}

std::strong_ordering compare_globals(const GlobalRepr& a, const GlobalRepr& b) noexcept {
  if (auto c = compare_bytes(a.scheme, b.scheme); c != 0) return c;
  if (auto c = compare_bytes(a.package.manager, b.package.manager); c != 0) return c;
  if (auto c = compare_bytes(a.package.name, b.package.name); c != 0) return c;
  if (auto c = compare_bytes(a.package.version, b.package.version); c != 0) return c;
  if (auto c = compare_bytes(a.lang, b.lang); c != 0) return c;
  const std::size_t common = std::min(a.descriptors.size(), b.descriptors.size());
  for (std::size_t idx = 0; idx < common; ++idx)
    if (auto c = a.descriptors[idx].cmp(b.descriptors[idx]); c != 0) return c;
  return a.descriptors.size() <=> b.descriptors.size();
}

}  // namespace

std::size_t detail::hash_of_empty_repr() noexcept { return hash_repr(kEmptyRepr); }

SymbolId::SymbolId(detail::SymbolBlock* block) noexcept : block_(block), hash_(hash_repr(block->repr)) {}

// Identifiers are made once per symbol: the representation is built in its block, not moved there.
SymbolId SymbolId::global(std::string_view lang, std::vector<Descriptor> descriptors) {
  return SymbolId(new detail::SymbolBlock{
      {1}, SymbolRepr(std::in_place_index<0>, "vornik", Package{}, std::string(lang), std::move(descriptors))});
}

SymbolId SymbolId::local(std::string file, std::string id) {
  return SymbolId(new detail::SymbolBlock{{1}, SymbolRepr(std::in_place_index<1>, std::move(file), std::move(id))});
}

SymbolId SymbolId::from_repr(SymbolRepr repr) {
  return SymbolId(new detail::SymbolBlock{{1}, std::move(repr)});
}

bool operator==(const SymbolId& a, const SymbolId& b) noexcept {
  if (a.block_ == b.block_) return true;
  if (a.hash_ != b.hash_) return false;
  return a.block_->repr == b.block_->repr;
}

std::strong_ordering SymbolId::cmp(const SymbolId& other) const noexcept {
  const auto* a_global = as_global();
  const auto* b_global = other.as_global();
  if (a_global && b_global) return compare_globals(*a_global, *b_global);
  if (a_global) return std::strong_ordering::less;
  if (b_global) return std::strong_ordering::greater;
  const auto& a = *as_local();
  const auto& b = *other.as_local();
  if (auto c = compare_bytes(a.file, b.file); c != 0) return c;
  return compare_bytes(a.id, b.id);
}

std::vector<std::string_view> SymbolId::namespaces_iter() const {
  std::vector<std::string_view> names;
  if (const auto* global = as_global())
    for (const Descriptor& descriptor : global->descriptors)
      if (descriptor.kind == Descriptor::Kind::Namespace) names.push_back(descriptor.name);
  return names;
}

std::vector<std::string> SymbolId::namespace_names() const {
  std::vector<std::string> names;
  for (std::string_view name : namespaces_iter()) names.emplace_back(name);
  return names;
}

}  // namespace vornik::symbol

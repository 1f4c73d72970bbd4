// An immutable text that many records hold at once: every symbol and reference of a file names
// the same path, so copies share one heap block instead of each owning a copy of the bytes.
//
//   graph::SharedText path("src/app/models.py");
//   ref.occ.file = path;            // no copy of the bytes
//   if (ref.occ.file == "src/app/models.py") ...
//   std::string_view view = ref.occ.file;
#pragma once

#include <atomic>
#include <cstddef>
#include <ostream>
#include <string>
#include <string_view>

#include "core/per_thread.hpp"

namespace vornik::graph {

class SharedText {
 public:
  SharedText() noexcept = default;
  SharedText(std::string text)  // NOLINT(google-explicit-constructor): stands in for std::string
      : block_(text.empty() ? nullptr : new Block{{1}, std::move(text)}) {}
  SharedText(std::string_view text) : SharedText(std::string(text)) {}  // NOLINT(google-explicit-constructor)
  SharedText(const char* text) : SharedText(std::string_view(text)) {}  // NOLINT(google-explicit-constructor)

  SharedText(const SharedText& other) noexcept : block_(other.block_) { retain(); }
  SharedText(SharedText&& other) noexcept : block_(other.block_) { other.block_ = nullptr; }
  SharedText& operator=(const SharedText& other) noexcept {
    other.retain();
    release();
    block_ = other.block_;
    return *this;
  }
  SharedText& operator=(SharedText&& other) noexcept {
    if (this != &other) {
      release();
      block_ = other.block_;
      other.block_ = nullptr;
    }
    return *this;
  }
  ~SharedText() { release(); }

  const std::string& str() const noexcept { return block_ ? block_->text : no_text(); }
  operator const std::string&() const noexcept { return str(); }  // NOLINT(google-explicit-constructor)
  operator std::string_view() const noexcept { return str(); }    // NOLINT(google-explicit-constructor)

  const char* data() const noexcept { return str().data(); }
  const char* c_str() const noexcept { return str().c_str(); }
  std::size_t size() const noexcept { return str().size(); }
  bool empty() const noexcept { return !block_; }
  auto begin() const noexcept { return str().begin(); }
  auto end() const noexcept { return str().end(); }

  friend bool operator==(const SharedText& a, const SharedText& b) noexcept {
    return a.block_ == b.block_ || a.str() == b.str();
  }
  friend bool operator==(const SharedText& a, std::string_view b) noexcept { return a.str() == b; }
  friend bool operator==(const SharedText& a, const std::string& b) noexcept { return a.str() == b; }
  friend bool operator==(const SharedText& a, const char* b) noexcept { return a.str() == b; }
  friend std::ostream& operator<<(std::ostream& out, const SharedText& text) { return out << text.str(); }

 private:
  static const std::string& no_text() noexcept {
    static const std::string none;
    return none;
  }

  // The text with its reference count in front: a copy touches one line, a handle is one pointer.
  struct Block {
    std::atomic<std::size_t> refs;
    const std::string text;
  };
  void retain() const noexcept {
    if (block_) block_->refs.fetch_add(1, std::memory_order_relaxed);
  }
  void release() noexcept {
    if (block_ && block_->refs.fetch_sub(1, std::memory_order_acq_rel) == 1) delete block_;
  }

  Block* block_ = nullptr;  // null when empty
};

/// `text` as a SharedText: the one this thread made last when equal, else a new one, so records
/// made one after another for one file share one copy of its path.
inline const SharedText& shared_last(std::string_view text) {
  static memory::PerThread<SharedText> last_made;
  SharedText& last = last_made.in_call();
  if (last != text) last = SharedText(text);
  return last;
}

}  // namespace vornik::graph

template <>
struct std::hash<vornik::graph::SharedText> {
  std::size_t operator()(const vornik::graph::SharedText& text) const noexcept {
    return std::hash<std::string_view>{}(text);
  }
};

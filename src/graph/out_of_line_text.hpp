// An optional text held behind a pointer: 8 bytes in a record, where std::optional<std::string>
// takes 40. For fields that are empty on most records (a reference's import-only texts): a file
// yields its references by the ten thousand, and every byte of the record is written, moved and
// read again on the way to the graph.
#pragma once

#include <concepts>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace vornik::graph {

class OutOfLineText {
 public:
  OutOfLineText() noexcept = default;
  OutOfLineText(std::nullopt_t) noexcept {}
  OutOfLineText(const OutOfLineText& other) : text_(copy_of(other)) {}
  OutOfLineText(OutOfLineText&&) noexcept = default;
  OutOfLineText& operator=(const OutOfLineText& other) {
    if (this != &other) text_ = copy_of(other);
    return *this;
  }
  OutOfLineText& operator=(OutOfLineText&&) noexcept = default;
  ~OutOfLineText() = default;

  OutOfLineText& operator=(std::string text) {
    if (text_)
      *text_ = std::move(text);
    else
      text_ = std::make_unique<std::string>(std::move(text));
    return *this;
  }
  OutOfLineText& operator=(std::nullopt_t) noexcept {
    text_.reset();
    return *this;
  }
  // Exactly an optional text: a string literal takes the overload above.
  template <std::same_as<std::optional<std::string>> Optional>
  OutOfLineText& operator=(Optional text) {
    if (text)
      return *this = std::move(*text);
    return *this = std::nullopt;
  }

  explicit operator bool() const noexcept { return text_ != nullptr; }
  bool has_value() const noexcept { return text_ != nullptr; }
  const std::string& operator*() const noexcept { return *text_; }
  std::string& operator*() noexcept { return *text_; }
  const std::string* operator->() const noexcept { return text_.get(); }
  std::string* operator->() noexcept { return text_.get(); }
  std::string value_or(std::string_view fallback) const { return text_ ? *text_ : std::string(fallback); }

  // One overload per form callers compare with: with the view alone, a literal or a string could
  // as well become an optional, and the comparison would be ambiguous.
  friend bool operator==(const OutOfLineText& a, const OutOfLineText& b) noexcept {
    return a.text_ ? b.text_ && *a.text_ == *b.text_ : !b.text_;
  }
  friend bool operator==(const OutOfLineText& a, std::nullopt_t) noexcept { return !a.text_; }
  friend bool operator==(const OutOfLineText& a, std::string_view b) noexcept { return a.text_ && *a.text_ == b; }
  friend bool operator==(const OutOfLineText& a, const char* b) noexcept { return a == std::string_view(b); }
  friend bool operator==(const OutOfLineText& a, const std::string& b) noexcept { return a == std::string_view(b); }
  friend bool operator==(const OutOfLineText& a, const std::optional<std::string>& b) noexcept {
    return b ? a == std::string_view(*b) : !a.text_;
  }

 private:
  static std::unique_ptr<std::string> copy_of(const OutOfLineText& other) {
    return other.text_ ? std::make_unique<std::string>(*other.text_) : nullptr;
  }

  std::unique_ptr<std::string> text_;
};

}  // namespace vornik::graph

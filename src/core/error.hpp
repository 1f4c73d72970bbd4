// The one error value of the core library: extraction, validation and resolution
// return either their result or a VornikError, whose text is what the caller sees.
#pragma once

#include <expected>
#include <string>

namespace vornik {

class VornikError {
 public:
  enum class Kind : unsigned char { UnsupportedLanguage, Parse, InvalidQuery, MalformedFacts };

  [[nodiscard]] static VornikError unsupported_language(std::string path) {
    return VornikError(Kind::UnsupportedLanguage, std::move(path), {});
  }
  [[nodiscard]] static VornikError parse(std::string path) { return VornikError(Kind::Parse, std::move(path), {}); }
  [[nodiscard]] static VornikError invalid_query(std::string lang, std::string message) {
    return VornikError(Kind::InvalidQuery, std::move(lang), std::move(message));
  }
  [[nodiscard]] static VornikError malformed_facts(std::string file, std::string message) {
    return VornikError(Kind::MalformedFacts, std::move(file), std::move(message));
  }

  Kind kind() const noexcept { return kind_; }
  /// The path, language tag or file the error is about.
  const std::string& subject() const noexcept { return subject_; }
  /// The message of InvalidQuery and MalformedFacts; empty for the others.
  const std::string& detail() const noexcept { return detail_; }
  /// The full text, e.g. "parse error in `a.py`".
  [[nodiscard]] std::string text() const;

  friend bool operator==(const VornikError&, const VornikError&) = default;

 private:
  VornikError(Kind kind, std::string subject, std::string detail)
      : kind_(kind), subject_(std::move(subject)), detail_(std::move(detail)) {}

  Kind kind_;
  std::string subject_;
  std::string detail_;
};

template <class T>
using Result = std::expected<T, VornikError>;

}  // namespace vornik

// The failure of reading a record from an outside form (a JSON value or a Python object):
// one message text, without position, path or key.
#pragma once

#include <expected>
#include <span>
#include <string>
#include <string_view>

namespace vornik::graph {

struct ReadError {
  std::string message;
  friend bool operator==(const ReadError&, const ReadError&) = default;
};

template <class T>
using ReadResult = std::expected<T, ReadError>;

/// An error value with `message`, for `return read_error(...)` in a reader.
inline std::unexpected<ReadError> read_error(std::string message) { return std::unexpected(ReadError{std::move(message)}); }

/// "unknown variant `{name}`, expected " and the names in backquotes: "`A` or `B`" for two,
/// "one of `A`, `B`, `C`" for more.
std::string unknown_variant_text(std::string_view name, std::span<const std::string_view> names);

/// "invalid type: {found}, expected {expected}".
std::string invalid_type_text(std::string_view found, std::string_view expected);
/// "invalid value: {found}, expected {expected}".
std::string invalid_value_text(std::string_view found, std::string_view expected);

}  // namespace vornik::graph

// File: the JSON value model of the graph's external forms.
//
//   Json::Object members;                      // built up unsorted, then frozen:
//   members.emplace_back("version", Json(std::uint64_t{1}));
//   Json id = Json::object(std::move(members));  // keys sorted bytewise; a repeated key: last wins
//   if (const Json* v = id.find("version")) ...
//
// A value is null, a boolean, a number (non-negative integer, negative integer or finite float),
// a string, an array or an object whose members are kept in ascending bytewise key order.
// Values are move-only, and a value of any depth is destroyed without recursion.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace vornik::graph {

class Json {
 public:
  enum class Kind : std::uint8_t { Null, Bool, UInt, Int, Float, String, Array, Object };
  using Array = std::vector<Json>;
  using Member = std::pair<std::string, Json>;
  using Object = std::vector<Member>;  // ascending bytewise keys, each once

  Json() noexcept = default;
  explicit Json(bool value) noexcept : value_(value) {}
  explicit Json(std::uint64_t value) noexcept : value_(value) {}
  /// A negative value is kept as Int, any other as UInt, so one number has one kind.
  explicit Json(std::int64_t value) noexcept;
  /// The caller keeps `value` finite.
  explicit Json(double value) noexcept : value_(value) {}
  explicit Json(std::string value) noexcept : value_(std::move(value)) {}
  explicit Json(Array value) noexcept : value_(std::move(value)) {}

  /// An object of `members`, sorted by key; of equal keys the last one given is kept.
  [[nodiscard]] static Json object(Object members);

  Json(Json&&) noexcept = default;
  Json& operator=(Json&& other) noexcept;
  Json(const Json&) = delete;
  Json& operator=(const Json&) = delete;
  ~Json();

  Kind kind() const noexcept { return static_cast<Kind>(value_.index()); }
  bool is_null() const noexcept { return kind() == Kind::Null; }
  bool as_bool() const noexcept { return std::get<bool>(value_); }
  std::uint64_t as_uint() const noexcept { return std::get<std::uint64_t>(value_); }
  std::int64_t as_int() const noexcept { return std::get<std::int64_t>(value_); }
  double as_float() const noexcept { return std::get<double>(value_); }
  const std::string& as_string() const noexcept { return std::get<std::string>(value_); }
  std::string& as_string() noexcept { return std::get<std::string>(value_); }
  const Array& as_array() const noexcept { return std::get<Array>(value_); }
  Array& as_array() noexcept { return std::get<Array>(value_); }
  const Object& as_object() const noexcept { return std::get<Object>(value_); }
  Object& as_object() noexcept { return std::get<Object>(value_); }

  /// The member under `key` of an object; null for a missing key or a value that is no object.
  const Json* find(std::string_view key) const noexcept;
  Json* find(std::string_view key) noexcept;
  /// Sets `key` of an object to `value`, replacing what it held.
  void put(std::string key, Json value);

 private:
  void release_children() noexcept;

  std::variant<std::monostate, bool, std::uint64_t, std::int64_t, double, std::string, Array, Object> value_;
};

/// How a value is named in a read error: "null", "boolean `true`", "integer `-3`",
/// "floating point `3.0`", "string \"a\\n\"", "sequence" or "map".
std::string describe(const Json& value);

/// The shortest decimal form that reads back as `value`; integral values of ordinary size end in ".0".
std::string float_text(double value);

}  // namespace vornik::graph

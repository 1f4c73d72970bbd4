// The JSON value model: sorted objects, iterative teardown, and the descriptions read errors use.
#include "graph/json.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "symbol/descriptor.hpp"

namespace vornik::graph {

namespace {

bool has_children(const Json& value) noexcept {
  switch (value.kind()) {
    case Json::Kind::Array: return !value.as_array().empty();
    case Json::Kind::Object: return !value.as_object().empty();
    case Json::Kind::Null:
    case Json::Kind::Bool:
    case Json::Kind::UInt:
    case Json::Kind::Int:
    case Json::Kind::Float:
    case Json::Kind::String: return false;
  }
  return false;
}

// Moves the children of `value` onto `stack`, leaving `value` with empty containers.
void move_children(Json& value, std::vector<Json>& stack) {
  if (value.kind() == Json::Kind::Array) {
    for (Json& child : value.as_array())
      if (has_children(child)) stack.push_back(std::move(child));
    value.as_array().clear();
  } else if (value.kind() == Json::Kind::Object) {
    for (Json::Member& member : value.as_object())
      if (has_children(member.second)) stack.push_back(std::move(member.second));
    value.as_object().clear();
  }
}

}  // namespace

Json::Json(std::int64_t value) noexcept {
  if (value < 0) {
    value_ = value;
  } else {
    value_ = static_cast<std::uint64_t>(value);
  }
}

Json Json::object(Object members) {
  // Stable, so that among equal keys the last given stays last and is the one kept. Records
  // have a handful of keys: an insertion sort moves fewer members than a merge sort there.
  const auto by_key = [](const Member& a, const Member& b) { return a.first < b.first; };
  if (members.size() <= 16) {
    for (std::size_t i = 1; i < members.size(); ++i) {
      if (!by_key(members[i], members[i - 1])) continue;
      Member moving = std::move(members[i]);
      std::size_t j = i;
      for (; j > 0 && by_key(moving, members[j - 1]); --j) members[j] = std::move(members[j - 1]);
      members[j] = std::move(moving);
    }
  } else {
    std::stable_sort(members.begin(), members.end(), by_key);
  }
  std::size_t kept = 0;
  for (std::size_t i = 0; i < members.size(); ++i) {
    if (i + 1 < members.size() && members[i].first == members[i + 1].first) continue;
    if (kept != i) members[kept] = std::move(members[i]);
    ++kept;
  }
  members.erase(members.begin() + static_cast<std::ptrdiff_t>(kept), members.end());
  Json json;
  json.value_ = std::move(members);
  return json;
}

Json& Json::operator=(Json&& other) noexcept {
  if (this != &other) {
    // Taken out first: `other` may live inside this value (x = std::move(x.as_array()[0])).
    Json taken(std::move(other));
    release_children();
    value_ = std::move(taken.value_);
  }
  return *this;
}

Json::~Json() { release_children(); }

// Children are taken apart from an explicit stack, so nesting depth never reaches the C stack.
void Json::release_children() noexcept {
  if (!has_children(*this)) return;
  try {
    std::vector<Json> stack;
    move_children(*this, stack);
    while (!stack.empty()) {
      Json node = std::move(stack.back());
      stack.pop_back();
      move_children(node, stack);
    }
  } catch (...) {
    // Out of memory for the stack: whatever is left is torn down by the plain destructors.
  }
}

const Json* Json::find(std::string_view key) const noexcept {
  if (kind() != Kind::Object) return nullptr;
  const Object& members = as_object();
  auto it = std::lower_bound(members.begin(), members.end(), key,
                             [](const Member& m, std::string_view k) { return std::string_view(m.first) < k; });
  return it != members.end() && it->first == key ? &it->second : nullptr;
}

Json* Json::find(std::string_view key) noexcept {
  return const_cast<Json*>(std::as_const(*this).find(key));
}

void Json::put(std::string key, Json value) {
  Object& members = as_object();
  auto it = std::lower_bound(members.begin(), members.end(), key,
                             [](const Member& m, const std::string& k) { return m.first < k; });
  if (it != members.end() && it->first == key) {
    it->second = std::move(value);
  } else {
    members.emplace(it, std::move(key), std::move(value));
  }
}

std::string float_text(double value) {
  char buffer[64];
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
  std::string text(buffer, ec == std::errc() ? end : buffer);
  if (!std::isfinite(value)) return text;
  const auto e = text.find('e');
  if (e == std::string::npos) {
    if (text.find('.') == std::string::npos) text += ".0";
  } else if (e + 1 < text.size() && text[e + 1] == '+') {
    text.erase(e + 1, 1);  // 1e16, not 1e+16
  }
  return text;
}

std::string describe(const Json& value) {
  switch (value.kind()) {
    case Json::Kind::Null: return "null";
    case Json::Kind::Bool: return value.as_bool() ? "boolean `true`" : "boolean `false`";
    case Json::Kind::UInt: return "integer `" + std::to_string(value.as_uint()) + "`";
    case Json::Kind::Int: return "integer `" + std::to_string(value.as_int()) + "`";
    case Json::Kind::Float: return "floating point `" + float_text(value.as_float()) + "`";
    case Json::Kind::String: return "string " + symbol::debug_quoted(value.as_string());
    case Json::Kind::Array: return "sequence";
    case Json::Kind::Object: return "map";
  }
  return {};
}

}  // namespace vornik::graph

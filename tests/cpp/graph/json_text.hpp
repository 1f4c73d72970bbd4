// Test helper: builds a graph::Json from JSON text, so fixtures read as the values they stand for.
// Small inputs only (recursive); integers without '.', 'e' or 'E' stay integers.
#pragma once

#include <cstdlib>
#include <stdexcept>
#include <string>
#include <string_view>

#include "graph/json.hpp"

namespace vornik::graph::testing {

// Recursive-descent reader over a borrowed view: pos_ only moves forward, and each parse method
// starts at pos_ and leaves it just past what it read.
class JsonText {
 public:
  // Keeps the view, not a copy, so the text must outlive the parser.
  explicit JsonText(std::string_view text) : text_(text) {}

  Json parse() {
    Json value = parse_value();
    skip_space();
    // Only whitespace may follow the single top-level value, so "1 2" throws.
    if (pos_ != text_.size()) throw std::invalid_argument("trailing text");
    return value;
  }

 private:
  void skip_space() {
    while (pos_ < text_.size() && std::string_view(" \n\t\r").find(text_[pos_]) != std::string_view::npos) ++pos_;
  }
  // Matches a literal after skipping whitespace; on a miss, pos_ stays past the skipped whitespace
  // and nothing else is consumed.
  bool take(std::string_view word) {
    skip_space();
    if (text_.substr(pos_, word.size()) != word) return false;
    pos_ += word.size();
    return true;
  }
  std::string parse_string() {
    if (!take("\"")) throw std::invalid_argument("expected string");
    std::string out;
    // at() throws std::out_of_range when the closing quote never comes.
    while (text_.at(pos_) != '"') {
      char c = text_[pos_++];
      if (c == '\\') {
        char e = text_.at(pos_++);
        c = e == 'n' ? '\n' : e == 't' ? '\t' : e == '0' ? '\0' : e;
      }
      out.push_back(c);
    }
    ++pos_;
    return out;
  }
  Json parse_value() {
    skip_space();
    if (take("null")) return Json();
    if (take("true")) return Json(true);
    if (take("false")) return Json(false);
    if (text_.at(pos_) == '"') return Json(parse_string());
    if (take("[")) {
      Json::Array items;
      if (!take("]")) {
        do items.push_back(parse_value());
        while (take(","));
        if (!take("]")) throw std::invalid_argument("expected ]");
      }
      return Json(std::move(items));
    }
    if (take("{")) {
      Json::Object members;
      if (!take("}")) {
        do {
          skip_space();
          std::string key = parse_string();
          if (!take(":")) throw std::invalid_argument("expected :");
          // Members are appended in the order they are written.
          members.emplace_back(std::move(key), parse_value());
        } while (take(","));
        if (!take("}")) throw std::invalid_argument("expected }");
      }
      return Json::object(std::move(members));
    }
    // Anything else is read as a number: the longest run of sign, digit, dot and exponent
    // characters from pos_.
    std::size_t end = pos_;
    while (end < text_.size() && std::string_view("+-.eE0123456789").find(text_[end]) != std::string_view::npos) ++end;
    std::string number(text_.substr(pos_, end - pos_));
    pos_ = end;
    // A dot or exponent makes a double ("1e3" gives 1000.0); otherwise a leading minus makes an
    // int64 ("-3") and the rest become uint64 ("42").
    if (number.find_first_of(".eE") != std::string::npos) return Json(std::strtod(number.c_str(), nullptr));
    if (number[0] == '-') return Json(static_cast<std::int64_t>(std::strtoll(number.c_str(), nullptr, 10)));
    return Json(static_cast<std::uint64_t>(std::strtoull(number.c_str(), nullptr, 10)));
  }

  std::string_view text_;
  std::size_t pos_ = 0;
};

inline Json json(std::string_view text) { return JsonText(text).parse(); }

}  // namespace vornik::graph::testing

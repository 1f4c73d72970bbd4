// OutOfLineText: an optional text as std::optional<std::string> reads it, in 8 bytes.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>

#include "graph/out_of_line_text.hpp"

namespace vornik::graph {
namespace {

TEST(OutOfLineText, ReadsAsAnOptionalText) {
  static_assert(sizeof(OutOfLineText) == sizeof(void*));
  OutOfLineText text;
  EXPECT_FALSE(text);
  EXPECT_EQ(text, std::nullopt);
  EXPECT_EQ(text, std::optional<std::string>());
  EXPECT_FALSE(text == "");  // empty is not the empty text
  EXPECT_EQ(text.value_or("-"), "-");

  text = "";
  EXPECT_TRUE(text.has_value());
  EXPECT_EQ(text, "");
  text = std::optional<std::string>("crate::a");
  EXPECT_EQ(text, std::string_view("crate::a"));
  EXPECT_EQ(text, std::string("crate::a"));
  EXPECT_EQ(text, std::optional<std::string>("crate::a"));
  EXPECT_NE(text, std::optional<std::string>("crate::b"));
  EXPECT_EQ(text->size(), 8u);
  EXPECT_EQ(text.value_or("-"), "crate::a");
  text = std::optional<std::string>();
  EXPECT_EQ(text, std::nullopt);
}

TEST(OutOfLineText, CopiesOwnTheirText) {
  OutOfLineText original;
  original = std::string(40, 'p');  // longer than a string keeps inline
  OutOfLineText copy = original;
  *copy += "q";
  EXPECT_EQ(original, std::string(40, 'p'));
  EXPECT_NE(original, copy);
  const OutOfLineText& alias = copy;
  copy = alias;
  EXPECT_EQ(copy, std::string(40, 'p') + "q");
  copy = OutOfLineText();
  EXPECT_EQ(copy, OutOfLineText());
  EXPECT_NE(copy, original);
  OutOfLineText moved = std::move(original);
  EXPECT_FALSE(original);  // NOLINT: a moved-from text is empty
  EXPECT_EQ(moved, std::string(40, 'p'));
  moved = std::nullopt;
  EXPECT_FALSE(moved);
}

}  // namespace
}  // namespace vornik::graph

// The deep-nesting table: one row per language and construct, nested a hundred thousand and a
// million levels deep. deep_nesting_test.cpp runs every row at every depth as its own test.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "front_ends/fixture.hpp"

namespace vornik::extract::deep_nesting {

using graph::FileFacts;

inline const std::vector<std::size_t> kBoth = {100'000, 1'000'000};
inline const std::vector<std::size_t> kHundredThousand = {100'000};
inline const std::vector<std::size_t> kMillion = {1'000'000};

/// One construct of one language, nested `level` deep (a row may nest less, say `level / 4`, where
/// the parser itself is slow). Either `check` sees the facts or `refused` sees the error.
// Every field has an initializer, so a row names only the fields it uses.
struct Nesting {
  std::string name{};  // "<Language>_<Construct>"
  Language language = Language::Sql;
  std::string path{};
  std::vector<std::size_t> levels{};
  std::function<std::string(std::size_t level)> source{};
  std::function<void(const FileFacts& facts, std::size_t level, const std::string& source)> check{};
  std::function<void(const VornikError& error)> refused{};
  bool default_rules = false;
};

/// The rows of the JVM languages and C#.
std::vector<Nesting> jvm_rows();
/// The rows of Dart and Swift.
std::vector<Nesting> mobile_rows();
/// The rows of PHP, Ruby, Shell, HCL, Lua and Luau.
std::vector<Nesting> scripting_rows();
/// The rows of C, C++, Go and Rust.
std::vector<Nesting> c_family_rows();
/// The rows of Pascal, Solidity, TypeScript/JavaScript and SQL.
std::vector<Nesting> other_rows();
/// The rows of Python.
std::vector<Nesting> python_rows();

}  // namespace vornik::extract::deep_nesting

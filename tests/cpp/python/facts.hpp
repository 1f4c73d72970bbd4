// The Python tests' helpers: the shared ones and extraction of a Python file.
#pragma once

#include <string_view>

#include "front_ends/fixture.hpp"

namespace vornik::extract::testing {

using front_end_testing::all_refs;
using front_end_testing::describe;
using front_end_testing::offset_of;
using front_end_testing::refs_of;

/// The validated facts of `source` at `path`; fails the test on an error.
inline graph::FileFacts extract(std::string_view source, std::string_view path = "pkg/mod.py",
                                const BindingRules& rules = {}) {
  return front_end_testing::extract(Language::Python, source, path, rules);
}

}  // namespace vornik::extract::testing

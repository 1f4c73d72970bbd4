// The Dart front end the driver calls for ".dart" files.
#pragma once

#include <string_view>

#include "core/error.hpp"
#include "graph/types.hpp"

namespace vornik::extract {

struct DartExtractor {
  [[nodiscard]] static Result<graph::FileFacts> extract_facts(std::string_view source, std::string_view path);
};

}  // namespace vornik::extract

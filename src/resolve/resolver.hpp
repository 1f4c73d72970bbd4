// The one operation every resolver offers: many files' facts in, one resolved graph out.
#pragma once

#include <span>

#include "core/error.hpp"
#include "graph/types.hpp"

namespace vornik::resolve {

class Resolver {
 public:
  virtual ~Resolver() = default;
  /// The resolved graph of `files`, or the MalformedFacts error of the first file (in input
  /// order) that fails structure validation. The input is only read.
  [[nodiscard]] virtual Result<graph::Vornik> resolve(std::span<const graph::FileFacts> files) const = 0;
};

}  // namespace vornik::resolve

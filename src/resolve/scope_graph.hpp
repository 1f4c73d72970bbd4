// The tier "scope": each file resolved through its own scopes and bindings, then what stays open
// stitched through an index of every file's definitions and re-exports.
#pragma once

#include "resolve/resolver.hpp"

namespace vornik::resolve {

class ScopeGraphResolver final : public Resolver {
 public:
  [[nodiscard]] Result<graph::Vornik> resolve(std::span<const graph::FileFacts> files) const override;
};

}  // namespace vornik::resolve

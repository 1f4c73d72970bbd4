// The tier "name": references matched by bare name against every file's symbols.
#pragma once

#include "resolve/resolver.hpp"

namespace vornik::resolve {

class SymbolTableResolver final : public Resolver {
 public:
  [[nodiscard]] Result<graph::Vornik> resolve(std::span<const graph::FileFacts> files) const override;
};

}  // namespace vornik::resolve

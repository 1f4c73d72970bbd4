// A deliberately plain model of both tiers: every rule written as the direct scan or recursion it
// describes, for small random inputs whose results the indexed resolvers must reproduce exactly.
#pragma once

#include <vector>

#include "core/error.hpp"
#include "graph/types.hpp"

namespace vornik::resolve::model {

[[nodiscard]] Result<graph::Vornik> resolve_name_tier(const std::vector<graph::FileFacts>& files);
[[nodiscard]] Result<graph::Vornik> resolve_scope_tier(const std::vector<graph::FileFacts>& files);

}  // namespace vornik::resolve::model

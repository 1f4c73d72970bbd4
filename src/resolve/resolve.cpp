// Picks the resolver of a tier; there is no registry, the choice is this switch.
#include "resolve/resolve.hpp"

namespace vornik::resolve {

std::optional<Tier> tier_from_name(std::string_view name) noexcept {
  if (name == "name") return Tier::Name;
  if (name == "scope") return Tier::Scope;
  return std::nullopt;
}

Result<graph::Vornik> resolve(std::vector<graph::FileFacts> files, Tier tier) {
  switch (tier) {
    case Tier::Name: return SymbolTableResolver{}.resolve(files);
    case Tier::Scope: return ScopeGraphResolver{}.resolve(files);
  }
  return SymbolTableResolver{}.resolve(files);
}

}  // namespace vornik::resolve

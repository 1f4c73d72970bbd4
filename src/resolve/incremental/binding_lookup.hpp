// Which binding a name used at a byte of a scope resolves to, walking out through the parents.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "graph/types.hpp"

namespace vornik::resolve::incremental {

struct BindingQuery {
  std::uint64_t scope = 0;
  std::string_view name;
  std::uint64_t byte = 0;
};

/// For each query, the position in `facts.bindings` of the binding it finds, or none: in the
/// innermost scope that has a visible binding of the name (a Local one is visible from its intro
/// on, the others everywhere), the one with the greatest intro, the later one on equal intros.
/// The facts must have passed structure validation (scope indices in range, no parent cycles).
[[nodiscard]] std::vector<std::optional<std::uint32_t>> lookup_bindings(const graph::FileFacts& facts,
                                                                        std::span<const BindingQuery> queries);

/// The buffers lookup_bindings works in, kept by a caller that runs it file after file.
class BindingScratch {
 public:
  BindingScratch();
  ~BindingScratch();
  BindingScratch(const BindingScratch&) = delete;
  BindingScratch& operator=(const BindingScratch&) = delete;

  struct Buffers;
  Buffers& buffers() noexcept { return *buffers_; }

 private:
  std::unique_ptr<Buffers> buffers_;
};
/// As lookup_bindings, into `found` and with the caller's buffers.
void lookup_bindings(const graph::FileFacts& facts, std::span<const BindingQuery> queries,
                     std::vector<std::optional<std::uint32_t>>& found, BindingScratch& scratch);

}  // namespace vornik::resolve::incremental

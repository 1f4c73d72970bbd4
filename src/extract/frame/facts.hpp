// The last steps of every front end: reference scopes, the three groups of bindings and the facts
// record.
#pragma once

#include <cstdint>
#include <iterator>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "extract/support.hpp"
#include "graph/types.hpp"
#include "core/lang.hpp"

namespace vornik::extract::frame {

/// A local or parameter binding found by the walk, before the scope list is finished.
struct PendingBinding {
  std::string name;
  std::uint64_t intro = 0;
  graph::BindingKind kind = graph::BindingKind::Local;
  std::optional<std::string> type_name;
  bool unless_in_module_scope = false;  // dropped when its innermost scope is scope 0
  bool only_in_function_scope = false;  // dropped unless its innermost scope is a Function or Block scope
};

/// The file's facts from the lists the passes built: every reference gets its innermost scope,
/// and the bindings are the local ones with a name (each in its innermost scope, else 0; those
/// marked to be dropped in the scope they land in left out), then
/// `definitions`, then one Import binding per Import reference. `ffi_exports` stays empty.
graph::FileFacts finish_facts(Language lang, std::string_view path, std::vector<graph::Symbol> symbols,
                              std::vector<graph::Reference> references, std::vector<graph::Scope> scopes,
                              std::span<PendingBinding> locals, std::vector<graph::Binding> definitions);

/// Appends `part` to `whole`, moving its elements; an empty `whole` with no room reserved takes
/// over `part`'s storage.
template <class T>
void append(std::vector<T>& whole, std::vector<T>&& part) {
  if (whole.empty() && whole.capacity() == 0) {
    whole = std::move(part);
    return;
  }
  whole.insert(whole.end(), std::make_move_iterator(part.begin()), std::make_move_iterator(part.end()));
}

}  // namespace vornik::extract::frame

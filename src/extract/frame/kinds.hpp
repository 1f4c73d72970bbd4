// A grammar's node kinds and field ids, looked up once, so walks compare small integers instead
// of names.
#pragma once

#include <tree_sitter/api.h>

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <optional>
#include <string_view>
#include <vector>

#include "extract/frame/walk.hpp"
#include "extract/support.hpp"
#include "extract/ts.hpp"

namespace vornik::extract::frame {

/// The id of the field called `name`, or 0 when the grammar has none.
TSFieldId field_id(const TSLanguage* language, std::string_view name);

/// The child of `node` under `field`, or none (also when `field` is 0).
inline std::optional<TSNode> field_child(TSNode node, TSFieldId field) {
  if (field == 0) return std::nullopt;
  const TSNode child = ts_node_child_by_field_id(node, field);
  if (ts_node_is_null(child)) return std::nullopt;
  return child;
}

/// The text of the child under `field` when it names something (name_text); none when there is
/// no such child or it is MISSING or empty.
inline std::optional<std::string_view> field_name(TSNode node, TSFieldId field, std::string_view source) {
  const std::optional<TSNode> child = field_child(node, field);
  return child ? name_text(*child, source) : std::nullopt;
}

/// Node kinds by grammar symbol, so walks compare small integers instead of kind names.
/// `Kind{}` stands for every kind the table does not name.
template <class Kind>
class KindTable {
 public:
  struct Entry {
    std::string_view name;
    Kind kind;
    bool named = true;  // false for an anonymous token such as "this"
  };

  KindTable(const TSLanguage* language, std::initializer_list<Entry> entries) {
    // Aliases have symbols of their own; every symbol whose name and namedness fit is mapped.
    const std::uint32_t count = ts_language_symbol_count(language);
    kinds_.assign(count, Kind{});
    for (std::uint32_t symbol = 0; symbol < count; ++symbol) {
      const char* raw = ts_language_symbol_name(language, static_cast<TSSymbol>(symbol));
      if (raw == nullptr) continue;
      const std::string_view name(raw, std::strlen(raw));
      const TSSymbolType type = ts_language_symbol_type(language, static_cast<TSSymbol>(symbol));
      for (const Entry& entry : entries) {
        if (entry.name != name) continue;
        if (entry.named ? type == TSSymbolTypeRegular : type == TSSymbolTypeAnonymous) {
          kinds_[symbol] = entry.kind;
          break;
        }
      }
    }
  }

  Kind kind(TSNode node) const noexcept {
    const TSSymbol symbol = ts_node_symbol(node);
    return symbol < kinds_.size() ? kinds_[symbol] : Kind{};
  }

 private:
  std::vector<Kind> kinds_;
};

/// The first direct child (named or anonymous) whose kind is `kind`, or none.
template <class Kind>
std::optional<TSNode> first_child_of_kind(const KindTable<Kind>& kinds, TSNode node, Kind kind) {
  return first_child_where(node, [&](TSNode child) { return kinds.kind(child) == kind; });
}

}  // namespace vornik::extract::frame

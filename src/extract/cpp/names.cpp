// C++ declarator and type leaf names, and the namespaces of a C++ path.
#include <array>

#include "extract/cpp/passes.hpp"

namespace vornik::extract::cpp {

std::vector<std::string> cpp_namespaces(std::string_view path) {
  static constexpr std::array<std::string_view, 6> kSuffixes = {".cc", ".cpp", ".cxx", ".hh", ".hpp", ".hxx"};
  return c::path_namespaces(path, kSuffixes);
}

std::optional<c::DeclaratorName> declarator_name(TSNode node, const Syntax& syntax, std::string_view source) {
  return c::declarator_name(node, syntax, source, c::Dialect::Cpp);
}

std::optional<std::string> type_leaf_name(TSNode node, const Syntax& syntax, std::string_view source) {
  for (;;) {
    switch (syntax.kind(node)) {
      case Kind::TypeIdentifier:
        if (std::optional<std::string_view> name = name_text(node, source)) return std::string(*name);
        return std::nullopt;
      case Kind::QualifiedIdentifier:
        if (std::optional<std::string_view> name = c::qualified_name(node, syntax, source)) return std::string(*name);
        return std::nullopt;
      case Kind::TemplateType: {
        const std::optional<TSNode> name = c::field_child(node, syntax.name);
        if (!name) return std::nullopt;
        node = *name;
        continue;
      }
      default:
        return std::nullopt;
    }
  }
}

}  // namespace vornik::extract::cpp

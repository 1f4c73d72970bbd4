// C++ declarator and type leaf names, and the namespaces of a C++ path.
#include <array>

#include "extract/cpp/passes.hpp"
#include "extract/frame/namespaces.hpp"

namespace vornik::extract::cpp {

std::vector<std::string> cpp_namespaces(std::string_view path) {
  static constexpr std::array<std::string_view, 6> kSuffixes = {".cc", ".cpp", ".cxx", ".hh", ".hpp", ".hxx"};
  static constexpr std::array<std::string_view, 1> kFolders = {"src/"};
  return frame::path_namespaces(path, kSuffixes, kFolders);
}

std::optional<c::DeclaratorName> declarator_name(TSNode node, const Syntax& syntax, std::string_view source) {
  return c::declarator_name(node, syntax, source, c::Dialect::Cpp);
}

}  // namespace vornik::extract::cpp

// Namespaces from paths and dotted names.
#include "extract/frame/namespaces.hpp"

namespace vornik::extract::frame {

std::vector<std::string> split_name(std::string_view text, char separator) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  // The test is start <= size, so a last part after the final separator is still taken. For
  // "a..b." with '.', the parts are "a" and "b"; the end > start test skips the empty pieces
  // between and after the dots. Empty text gives no parts.
  while (start <= text.size()) {
    std::size_t end = text.find(separator, start);
    if (end == std::string_view::npos) end = text.size();
    if (end > start) parts.emplace_back(text.substr(start, end - start));
    start = end + 1;
  }
  return parts;
}

std::vector<std::string> path_namespaces(std::string_view path, std::span<const std::string_view> suffixes,
                                         std::span<const std::string_view> folders) {
  for (std::string_view suffix : suffixes) {
    // Suffixes are tried in the given order and only the first match is cut. With ".ts" listed
    // before ".d.ts", the path "x.d.ts" is cut to "x.d".
    if (path.ends_with(suffix)) {
      path.remove_suffix(suffix.size());
      break;
    }
  }
  for (std::string_view folder : folders) {
    if (path.starts_with(folder)) {
      path.remove_prefix(folder.size());
      break;
    }
  }
  return split_name(path, '/');
}

std::vector<symbol::Descriptor> namespace_descriptors(std::span<const std::string> namespaces) {
  std::vector<symbol::Descriptor> descriptors;
  // The reserve leaves room for two more descriptors beyond the namespaces before the vector has
  // to grow.
  descriptors.reserve(namespaces.size() + 2);
  for (const std::string& name : namespaces) descriptors.push_back(symbol::Descriptor::namespace_(name));
  return descriptors;
}

std::vector<symbol::Descriptor> descriptors_under(std::span<const symbol::Descriptor> owner, symbol::Descriptor own) {
  std::vector<symbol::Descriptor> descriptors;
  descriptors.reserve(owner.size() + 1);
  descriptors.assign(owner.begin(), owner.end());
  descriptors.push_back(std::move(own));
  return descriptors;
}

}  // namespace vornik::extract::frame

// The namespaces of a file: from a package or namespace declaration's name, or from its path.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "symbol/descriptor.hpp"

namespace vornik::extract::frame {

/// The namespaces a path gives: the first of `suffixes` the path ends with is cut (at most one),
/// then the first of `folders` it starts with (at most one, only at the very start); the rest is
/// split at '/' and empty parts are dropped. Comparisons are byte for byte.
std::vector<std::string> path_namespaces(std::string_view path, std::span<const std::string_view> suffixes,
                                         std::span<const std::string_view> folders);

/// `text` split at every `separator`, empty parts dropped.
std::vector<std::string> split_name(std::string_view text, char separator);

/// One Namespace descriptor per namespace, in order.
std::vector<symbol::Descriptor> namespace_descriptors(std::span<const std::string> namespaces);

/// The identifier of a symbol `own` declared under `owner`: `owner`'s descriptors, then `own`.
std::vector<symbol::Descriptor> descriptors_under(std::span<const symbol::Descriptor> owner, symbol::Descriptor own);

}  // namespace vornik::extract::frame

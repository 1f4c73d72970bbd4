// Path and module-specifier helpers of the TypeScript/JavaScript front end, shared with the
// Svelte front end, which names its component the same way.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vornik::extract::ecmascript {

/// The path split on '/', empty parts dropped, the last part cut before its last '.'
/// ("src/app/main.ts" gives src, app, main).
std::vector<std::string> namespaces(std::string_view path);

/// The specifier without a trailing ".ts", ".js", ".tsx", ".jsx", ".mts", ".cts", ".mjs" or ".cjs"
/// (not when the '.' is its first byte); otherwise unchanged.
std::string_view strip_module_extension(std::string_view specifier);

/// Whether the path is parsed with the tsx grammar: it ends in ".tsx" or ".jsx", byte for byte.
bool is_tsx_path(std::string_view path);

}  // namespace vornik::extract::ecmascript

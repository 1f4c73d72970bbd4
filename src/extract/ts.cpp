// The front-end frame: one whole parse, every tree-sitter object in its owner.
#include "extract/ts.hpp"

#include <limits>

namespace vornik::ts {

std::optional<ParsedTree> parse_text(const TSLanguage* grammar, std::string_view text) {
  LanguageHandle language(grammar);
  if (!language) return std::nullopt;
  const std::uint32_t abi = ts_language_abi_version(language.get());
  if (abi < kMinAbiVersion || abi > kMaxAbiVersion) return std::nullopt;
  // Byte offsets in a tree are 32-bit: a longer text would wrap them.
  if (text.size() > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;

  Parser parser(ts_parser_new());
  if (!parser || !ts_parser_set_language(parser.get(), language.get())) return std::nullopt;
  const char* data = text.empty() ? "" : text.data();
  Tree tree(ts_parser_parse_string_encoding(parser.get(), nullptr, data, static_cast<std::uint32_t>(text.size()),
                                            TSInputEncodingUTF8));
  if (!tree) return std::nullopt;
  return ParsedTree(std::move(language), std::move(tree));
}

Result<ParsedTree> parse_file(const TSLanguage* grammar, std::string_view source, std::string_view path) {
  std::optional<ParsedTree> parsed = parse_text(grammar, source);
  if (!parsed) return std::unexpected(VornikError::parse(std::string(path)));
  return std::move(*parsed);
}

}  // namespace vornik::ts

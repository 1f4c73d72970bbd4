// The SCIP-style display string: printing and parsing of names, steps and whole identifiers.
// Simple identifier characters and every delimiter are ASCII, so the parser works on bytes;
// a multi-byte character is never simple and inside backticks is copied unchanged.
#include <array>

#include "symbol/id.hpp"
#include "core/unicode_tables.hpp"

namespace vornik::symbol {

namespace {

// Casting to unsigned char passes a byte of 0x80 or above, such as any byte of a multi-byte
// character, as 128..255 rather than as a negative char.
bool is_simple_byte(char c) noexcept { return is_simple_ident_char(static_cast<unsigned char>(c)); }

// An empty name is not simple, so push_ident prints it as two backticks, which parse_ident reads
// back as an empty name; printed bare it would fail to parse with ExpectedIdentifier.
bool is_simple_name(std::string_view name) noexcept {
  if (name.empty()) return false;
  for (char c : name)
    if (!is_simple_byte(c)) return false;
  return true;
}

// Removes leading and trailing Unicode white space; undecodable bytes count as text.
std::string_view trim_white_space(std::string_view text) noexcept {
  // Decodes one code point at a time from the front and drops it while it is white space; a
  // sequence decode_utf8 rejects ends the trim, so broken bytes stay.
  while (!text.empty()) {
    std::size_t length = 0;
    auto code = unicode::decode_utf8(text, length);
    if (!code || !unicode::is_white_space(*code)) break;
    text.remove_prefix(length);
  }
  while (!text.empty()) {
    // Steps back from the last byte over at most three continuation bytes (10xxxxxx) to the lead
    // byte of the last character: for a text ending in a three-byte character, start is size - 3.
    std::size_t start = text.size() - 1;
    while (start > 0 && text.size() - start < 4 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
    std::size_t length = 0;
    auto code = unicode::decode_utf8(text.substr(start), length);
    // The decode must end exactly at the end of the text; if the last bytes are not one whole
    // character, such as a stray continuation byte, trimming stops there.
    if (!code || start + length != text.size() || !unicode::is_white_space(*code)) break;
    text.remove_suffix(length);
  }
  return text;
}

// An empty or all-white-space field prints as "." so the header always keeps four non-empty,
// space-separated parts; package_field turns "." back into the empty string.
void push_package_field(std::string& out, std::string_view field) {
  const std::string_view trimmed = trim_white_space(field);
  if (trimmed.empty()) {
    out.push_back('.');
  } else {
    out.append(trimmed);
  }
}

// A "." header part stands for the empty package field.
std::string package_field(std::string_view part) { return part == "." ? std::string() : std::string(part); }

// The input starts with the opening bracket, which is skipped; one identifier must follow and then
// the close byte at once. "(x)" gives Parameter x with an empty rest, and "()" fails in
// parse_ident with ExpectedIdentifier.
std::expected<std::pair<Descriptor, std::string_view>, SymbolParseError> parse_bracketed(Descriptor::Kind kind,
                                                                                        std::string_view input,
                                                                                        char close) {
  auto name = parse_ident(input.substr(1));
  if (!name) return std::unexpected(name.error());
  std::string_view rest = name->second;
  if (rest.empty() || rest.front() != close) return std::unexpected(SymbolParseError::UnknownSuffix);
  return std::pair{Descriptor{kind, std::move(name->first), {}}, rest.substr(1)};
}

}  // namespace

// The inverse of parse_ident: a simple name is written bare; any other name is wrapped in
// backticks with each inner backtick doubled, so a`b prints as `a``b`.
void push_ident(std::string& out, std::string_view name) {
  if (is_simple_name(name)) {
    out.append(name);
    return;
  }
  out.push_back('`');
  for (char c : name) {
    out.push_back(c);
    if (c == '`') out.push_back('`');
  }
  out.push_back('`');
}

// Each kind is the name plus one suffix byte, except Parameter and TypeParameter, which bracket
// the name, and Method, which writes the disambiguator text in parentheses and then a dot, as
// run(d). for text d; parse_descriptor reads these same forms.
void push_descriptor(std::string& out, const Descriptor& descriptor) {
  switch (descriptor.kind) {
    case Descriptor::Kind::Namespace:
      push_ident(out, descriptor.name);
      out.push_back('/');
      return;
    case Descriptor::Kind::Type:
      push_ident(out, descriptor.name);
      out.push_back('#');
      return;
    case Descriptor::Kind::Term:
      push_ident(out, descriptor.name);
      out.push_back('.');
      return;
    case Descriptor::Kind::Method:
      push_ident(out, descriptor.name);
      out.push_back('(');
      out.append(descriptor.disambiguator.text());
      out.append(").");
      return;
    case Descriptor::Kind::TypeParameter:
      out.push_back('[');
      push_ident(out, descriptor.name);
      out.push_back(']');
      return;
    case Descriptor::Kind::Parameter:
      out.push_back('(');
      push_ident(out, descriptor.name);
      out.push_back(')');
      return;
    case Descriptor::Kind::Meta:
      push_ident(out, descriptor.name);
      out.push_back(':');
      return;
    case Descriptor::Kind::Macro:
      push_ident(out, descriptor.name);
      out.push_back('!');
      return;
  }
}

// Returns the name and the input after it. Unquoted, the name is the longest run of simple bytes,
// and an empty run, empty input included, is ExpectedIdentifier. Quoted, bytes are copied up to a
// lone backtick: "`a``b`#" gives a`b with rest "#", and "`abc" gives UnterminatedBacktick.
std::expected<std::pair<std::string, std::string_view>, SymbolParseError> parse_ident(std::string_view input) {
  if (input.empty() || input.front() != '`') {
    std::size_t end = 0;
    while (end < input.size() && is_simple_byte(input[end])) ++end;
    if (end == 0) return std::unexpected(SymbolParseError::ExpectedIdentifier);
    return std::pair{std::string(input.substr(0, end)), input.substr(end)};
  }
  std::string name;
  std::size_t pos = 1;
  while (pos < input.size()) {
    const char c = input[pos];
    if (c != '`') {
      name.push_back(c);
      ++pos;
      continue;
    }
    // A doubled backtick stands for one backtick in the name and does not close it.
    if (pos + 1 < input.size() && input[pos + 1] == '`') {
      name.push_back('`');
      pos += 2;
      continue;
    }
    return std::pair{std::move(name), input.substr(pos + 1)};
  }
  return std::unexpected(SymbolParseError::UnterminatedBacktick);
}

std::expected<std::pair<Descriptor, std::string_view>, SymbolParseError> parse_descriptor(std::string_view input) {
  if (input.empty()) return std::unexpected(SymbolParseError::ExpectedIdentifier);
  if (input.front() == '(') return parse_bracketed(Descriptor::Kind::Parameter, input, ')');
  if (input.front() == '[') return parse_bracketed(Descriptor::Kind::TypeParameter, input, ']');

  auto name = parse_ident(input);
  if (!name) return std::unexpected(name.error());
  std::string_view rest = name->second;
  // A name with nothing after it lacks the suffix that gives its kind.
  if (rest.empty()) return std::unexpected(SymbolParseError::UnknownSuffix);
  // Consumes the one suffix byte; it moves the parsed name out, so it is called at most once.
  const auto simple = [&](Descriptor::Kind kind) {
    return std::pair{Descriptor{kind, std::move(name->first), {}}, rest.substr(1)};
  };
  switch (rest.front()) {
    case '/': return simple(Descriptor::Kind::Namespace);
    case '#': return simple(Descriptor::Kind::Type);
    case '.': return simple(Descriptor::Kind::Term);
    case ':': return simple(Descriptor::Kind::Meta);
    case '!': return simple(Descriptor::Kind::Macro);
    case '(': break;
    default: return std::unexpected(SymbolParseError::UnknownSuffix);
  }
  // The disambiguator runs to the first ')', so it can never hold one: "run(d)." gives
  // disambiguator "d" and then needs the dot. A refusal from MethodDisambiguator::make is passed
  // on unchanged.
  const std::size_t close = rest.find(')');
  if (close == std::string_view::npos) return std::unexpected(SymbolParseError::UnknownSuffix);
  auto disambiguator = MethodDisambiguator::make(std::string(rest.substr(1, close - 1)));
  if (!disambiguator) return std::unexpected(disambiguator.error());
  rest = rest.substr(close + 1);
  if (rest.empty() || rest.front() != '.') return std::unexpected(SymbolParseError::UnknownSuffix);
  return std::pair{Descriptor::method(std::move(name->first), std::move(*disambiguator)), rest.substr(1)};
}

// Neither a local's file nor a global's lang is printed, which is why the wire record carries them
// beside this text. Each of the four header fields is followed by a space, and descriptors follow
// with no separator: scheme vornik, empty package, Namespace a and Type B print as "vornik . . .
// a/B#".
void SymbolId::push_scip_string(std::string& out) const {
  if (const auto* local = as_local()) {
    out.append("local ");
    out.append(local->id);
    return;
  }
  const GlobalRepr& global = *as_global();
  out.append(global.scheme);
  out.push_back(' ');
  push_package_field(out, global.package.manager);
  out.push_back(' ');
  push_package_field(out, global.package.name);
  out.push_back(' ');
  push_package_field(out, global.package.version);
  out.push_back(' ');
  for (const Descriptor& descriptor : global.descriptors) push_descriptor(out, descriptor);
}

std::string SymbolId::to_scip_string() const {
  std::string out;
  push_scip_string(out);
  return out;
}

// Empty text is Empty. Text after "local " becomes the id of a local identifier with an empty
// file; nothing after the prefix is ExpectedIdentifier.
std::expected<SymbolId, SymbolParseError> SymbolId::from_scip_string(std::string_view text) {
  if (text.empty()) return std::unexpected(SymbolParseError::Empty);
  constexpr std::string_view kLocalPrefix = "local ";
  if (text.starts_with(kLocalPrefix)) {
    const std::string_view id = text.substr(kLocalPrefix.size());
    if (id.empty()) return std::unexpected(SymbolParseError::ExpectedIdentifier);
    return local(std::string(), std::string(id));
  }

  // scheme, manager, name, version, then the descriptor text (which may hold further spaces).
  std::array<std::string_view, 5> parts;
  std::string_view rest = text;
  // Cuts four space-ended parts; the fifth is all the rest, spaces included, so spaces inside
  // backticked names survive: "vornik . . . a/B#" splits into vornik, ".", ".", "." and "a/B#".
  for (std::size_t part_idx = 0; part_idx < 4; ++part_idx) {
    const std::size_t space = rest.find(' ');
    if (space == std::string_view::npos) return std::unexpected(SymbolParseError::MalformedHeader);
    parts[part_idx] = rest.substr(0, space);
    rest = rest.substr(space + 1);
  }
  parts[4] = rest;
  // Any empty part, as from two spaces in a row or a text ending after the version, is
  // MalformedHeader.
  for (std::string_view part : parts)
    if (part.empty()) return std::unexpected(SymbolParseError::MalformedHeader);

  GlobalRepr global;
  global.scheme = std::string(parts[0]);
  global.package = Package{package_field(parts[1]), package_field(parts[2]), package_field(parts[3])};
  std::string_view descriptors = parts[4];
  // Steps are parsed one after another until no text is left; the first failing step ends the
  // parse with its error.
  while (!descriptors.empty()) {
    auto step = parse_descriptor(descriptors);
    if (!step) return std::unexpected(step.error());
    global.descriptors.push_back(std::move(step->first));
    descriptors = step->second;
  }
  // The result's lang is empty, since the text does not hold it; try_from_wire sets it from the
  // record.
  return from_repr(std::move(global));
}

}  // namespace vornik::symbol

// Debug text forms: one-line, Rust-Debug-like renderings of identifiers and their parts, used
// where a message must show an identifier's full value (the file and language included).
#include "symbol/id.hpp"
#include "core/unicode_tables.hpp"

namespace vornik::symbol {

namespace {

// Turns identifier parts into one-line debug strings. push_quoted builds every quoted text by
// escaping control characters, quotes, backslashes, bytes that are not valid UTF-8 and characters
// in unicode::debug_escaped(). The push_debug overloads nest one another to build the whole form:
// an identifier wraps its representation, a global representation holds its package and descriptor
// list, and each descriptor holds its name and, for Method, its disambiguator. to_debug and the
// public debug_text functions each start an empty string and fill it through the matching
// overload.
constexpr char kHexDigits[] = "0123456789abcdef";

void push_unicode_escape(std::string& out, char32_t code) {
  out.append("\\u{");
  char digits[8];
  int count = 0;
  do {
    digits[count++] = kHexDigits[code & 0xF];
    code >>= 4;
  } while (code != 0);
  while (count > 0) out.push_back(digits[--count]);
  out.push_back('}');
}

void push_quoted(std::string& out, std::string_view text) {
  out.push_back('"');
  std::size_t pos = 0;
  while (pos < text.size()) {
    const unsigned char byte = static_cast<unsigned char>(text[pos]);
    if (byte < 0x80) {
      switch (byte) {
        case '\0': out.append("\\0"); break;
        case '\t': out.append("\\t"); break;
        case '\r': out.append("\\r"); break;
        case '\n': out.append("\\n"); break;
        case '"': out.append("\\\""); break;
        case '\\': out.append("\\\\"); break;
        default:
          if (byte < 0x20 || byte == 0x7F) {
            push_unicode_escape(out, byte);
          } else {
            out.push_back(static_cast<char>(byte));
          }
      }
      ++pos;
      continue;
    }
    // A byte of 0x80 or above starts a multi-byte sequence; decode_utf8 reports its byte length in
    // `length`, which the loop then skips past.
    std::size_t length = 0;
    auto code = unicode::decode_utf8(text.substr(pos), length);
    if (!code) {
      // Not UTF-8 (never the case for texts that came through Python): show the raw byte.
      out.append("\\x");
      // Only the first byte is shown, as two lowercase hex digits: 0xC3 becomes \xc3.
      out.push_back(kHexDigits[byte >> 4]);
      out.push_back(kHexDigits[byte & 0xF]);
    } else if (unicode::in_ranges(unicode::debug_escaped(), *code)) {
      push_unicode_escape(out, *code);
    } else {
      // A printable character is copied as its original UTF-8 bytes, not re-encoded.
      out.append(text.substr(pos, length));
    }
    pos += length;
  }
  out.push_back('"');
}

void push_debug(std::string& out, const MethodDisambiguator& disambiguator) {
  out.append("MethodDisambiguator(");
  push_quoted(out, disambiguator.text());
  out.push_back(')');
}

std::string_view variant_name(Descriptor::Kind kind) noexcept {
  switch (kind) {
    case Descriptor::Kind::Namespace: return "Namespace";
    case Descriptor::Kind::Type: return "Type";
    case Descriptor::Kind::Term: return "Term";
    case Descriptor::Kind::Method: return "Method";
    case Descriptor::Kind::TypeParameter: return "TypeParameter";
    case Descriptor::Kind::Parameter: return "Parameter";
    case Descriptor::Kind::Meta: return "Meta";
    case Descriptor::Kind::Macro: return "Macro";
  }
  // Reached only for a kind outside the enumerators, which then prints with no variant name.
  return {};
}

void push_debug(std::string& out, const Descriptor& descriptor) {
  // Only Method is printed with named fields, because it alone carries a disambiguator. The other
  // kinds print as Kind("name").
  if (descriptor.kind == Descriptor::Kind::Method) {
    out.append("Method { name: ");
    push_quoted(out, descriptor.name);
    out.append(", disambiguator: ");
    push_debug(out, descriptor.disambiguator);
    out.append(" }");
    return;
  }
  out.append(variant_name(descriptor.kind));
  out.push_back('(');
  push_quoted(out, descriptor.name);
  out.push_back(')');
}

void push_debug(std::string& out, const std::vector<Descriptor>& descriptors) {
  out.push_back('[');
  for (std::size_t idx = 0; idx < descriptors.size(); ++idx) {
    if (idx != 0) out.append(", ");
    push_debug(out, descriptors[idx]);
  }
  out.push_back(']');
}

void push_debug(std::string& out, const Package& package) {
  out.append("Package { manager: ");
  push_quoted(out, package.manager);
  out.append(", name: ");
  push_quoted(out, package.name);
  out.append(", version: ");
  push_quoted(out, package.version);
  out.append(" }");
}

// A representation that is not LocalRepr is read as GlobalRepr, so std::get assumes those are the
// only two alternatives.
void push_debug(std::string& out, const SymbolRepr& repr) {
  if (const auto* local = std::get_if<LocalRepr>(&repr)) {
    out.append("Local { file: ");
    push_quoted(out, local->file);
    out.append(", id: ");
    push_quoted(out, local->id);
    out.append(" }");
    return;
  }
  const auto& global = std::get<GlobalRepr>(repr);
  out.append("Global { scheme: ");
  push_quoted(out, global.scheme);
  out.append(", package: ");
  push_debug(out, global.package);
  out.append(", lang: ");
  push_quoted(out, global.lang);
  out.append(", descriptors: ");
  push_debug(out, global.descriptors);
  out.append(" }");
}

// Overload resolution on T picks the push_debug that matches.
template <class T>
std::string to_debug(const T& value) {
  std::string out;
  push_debug(out, value);
  return out;
}

}  // namespace

std::string debug_quoted(std::string_view text) {
  std::string out;
  push_quoted(out, text);
  return out;
}

std::string debug_text(const Descriptor& descriptor) { return to_debug(descriptor); }
std::string debug_text(const std::vector<Descriptor>& descriptors) { return to_debug(descriptors); }
std::string debug_text(const MethodDisambiguator& disambiguator) { return to_debug(disambiguator); }
std::string debug_text(const Package& package) { return to_debug(package); }
std::string debug_text(const SymbolRepr& repr) { return to_debug(repr); }

// The form is the representation's debug text wrapped in SymbolId(...), e.g. SymbolId(Local {
// file: "a", id: "b" }).
std::string SymbolId::debug_text() const {
  std::string out = "SymbolId(";
  push_debug(out, repr());
  out.push_back(')');
  return out;
}

}  // namespace vornik::symbol

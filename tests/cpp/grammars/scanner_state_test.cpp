// A grammar's external scanner saves its state after each token it gives and restores it before
// each token it reads. Every bundled scanner gets back exactly the state it saved, for any heredoc
// word, delimiter, nesting depth or indentation (grammars/patches/<crate>/ fix those that did not),
// and saves a state too large for the runtime's buffer as a state of its own, never as none (which
// the runtime restores as a new scanner's): the Ruby, Python, C# and Svelte scanners end the parse
// there, the others read the rest as the literal's text. The text after such a literal keeps its
// facts, and the text inside one too long to save is never read as code.
#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "extract/dispatch.hpp"
#include "extract/ts.hpp"
#include "tools/grammar_table.hpp"

#include VORNIK_TS_LANGUAGE_HEADER

namespace {

std::string repeat(std::string_view part, std::size_t count) {
  std::string out;
  out.reserve(part.size() * count);
  for (std::size_t i = 0; i < count; ++i) out += part;
  return out;
}

// --- the round trip --------------------------------------------------------------------------

// The scanner of the grammar being watched. The runtime restores a state with deserialize before
// each scan; the watch saves it again at once, and saves it from a new scanner given the same
// state. A restored state must not depend on what the scanner held before, and must be saved as it
// was given: a scanner that reads back another state than it wrote shows as other bytes. An empty
// state stands for a new scanner's.
struct Watch {
  TSLanguage language{};
  decltype(TSLanguage::external_scanner) real{};
  std::vector<char> fresh;  // what a new scanner saves
  int restores = 0;
  int states_lost = 0;  // states saved as none where a new scanner saves some
  std::vector<std::string> faults;
};

Watch* watching = nullptr;

using StateBytes = std::vector<char>;

std::string hex(const StateBytes& bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  for (std::size_t i = 0; i < bytes.size() && i < 24; ++i) {
    out += kDigits[static_cast<unsigned char>(bytes[i]) >> 4];
    out += kDigits[static_cast<unsigned char>(bytes[i]) & 15];
  }
  return out + (bytes.size() > 24 ? "..." : "") + " (" + std::to_string(bytes.size()) + " bytes)";
}

StateBytes save(const Watch& watch, void* payload) {
  char bytes[TREE_SITTER_SERIALIZATION_BUFFER_SIZE + 64];
  return StateBytes(bytes, bytes + watch.real.serialize(payload, bytes));
}

void watched_deserialize(void* payload, const char* buffer, unsigned length) {
  Watch& watch = *watching;
  ++watch.restores;
  const StateBytes given = length == 0 ? watch.fresh : StateBytes(buffer, buffer + length);
  watch.real.deserialize(payload, buffer, length);
  const StateBytes saved = save(watch, payload);
  void* other = watch.real.create();
  watch.real.deserialize(other, buffer, length);
  const StateBytes saved_by_new = save(watch, other);
  watch.real.destroy(other);
  std::string fault;
  if (saved != saved_by_new) {
    fault = "restored " + hex(given) + " over an older state: saved again as " + hex(saved) + ", by a new scanner as " +
            hex(saved_by_new);
  } else if (saved != given) {
    fault = "restored " + hex(given) + ", saved again as " + hex(saved);
  }
  if (!fault.empty() && watch.faults.size() < 3) watch.faults.push_back(fault);
  // Saving may change a scanner (SQL's gives its tag away): restore once more for the scan.
  watch.real.deserialize(payload, buffer, length);
}

unsigned watched_serialize(void* payload, char* buffer) {
  Watch& watch = *watching;
  const unsigned length = watch.real.serialize(payload, buffer);
  if (length == 0 && !watch.fresh.empty()) ++watch.states_lost;
  return length;
}

struct RoundTrip {
  std::vector<std::string> faults;
  bool has_tree = false;
};

// Parses `text` with `grammar`, its scanner watched: the faults seen, and whether the parse gave a
// tree.
RoundTrip round_trip(const TSLanguage* grammar, std::string_view text) {
  Watch watch;
  // A grammar of ABI 14 has none of the fields version 15 added at the end: they stay empty.
  std::memcpy(&watch.language, grammar,
              grammar->abi_version >= 15 ? sizeof(TSLanguage) : offsetof(TSLanguage, name));
  watch.real = grammar->external_scanner;
  watch.language.external_scanner.deserialize = &watched_deserialize;
  watch.language.external_scanner.serialize = &watched_serialize;
  void* fresh = watch.real.create();
  watch.fresh = save(watch, fresh);
  watch.real.destroy(fresh);
  watching = &watch;
  std::unique_ptr<TSParser, decltype(&ts_parser_delete)> parser(ts_parser_new(), ts_parser_delete);
  EXPECT_TRUE(ts_parser_set_language(parser.get(), &watch.language));
  std::unique_ptr<TSTree, decltype(&ts_tree_delete)> tree(
      ts_parser_parse_string(parser.get(), nullptr, text.data(), static_cast<uint32_t>(text.size())), ts_tree_delete);
  parser.reset();
  watching = nullptr;
  EXPECT_GT(watch.restores, 0);
  if (watch.states_lost > 0) {
    watch.faults.push_back(std::to_string(watch.states_lost) + " states saved as none: restored as a new scanner's");
  }
  return {watch.faults, tree != nullptr};
}

struct Shape {
  std::string grammar;
  std::string what;
  std::string text;
  bool fits = true;  // false: its state does not fit in the buffer, and the parse ends with no tree
};

struct SvelteCase {
  std::string what;
  std::string text;
  bool fits = true;
};

// Svelte's open tags, saved as runs of equal tags after the count of the outer tags there was no
// room for: a byte for an element's run of one, a component's run three and its name, or where the
// name does not fit its length and digest (13 to 16 bytes), which close it as the name did. A scan
// that needs an outer tag without room ends the parse: an end tag that closes no inner tag, and
// once the inner tags are closed, what follows (a tag, the end of the file). 1,024 bytes hold the
// count and 1,023 runs of one element, so 1,023 tags in turn and any tag opened inside them end
// it. The text carries no script: the facts' table adds one.
std::vector<SvelteCase> svelte_cases() {
  std::vector<SvelteCase> cases;
  const auto add = [&](std::string what, std::string text, bool fits = true) {
    cases.push_back({std::move(what), std::move(text), fits});
  };
  for (std::size_t n : {1'019, 1'020, 1'021, 1'022, 2'000, 70'000}) {
    const std::string name = "C" + std::string(n - 1, 'b'), size = std::to_string(n);
    add("component name of " + size + " bytes, text inside", "<" + name + ">x</" + name + ">\n");
    add("component name of " + size + " bytes, nothing inside", "<" + name + "></" + name + ">\n");
    add("component name of " + size + " bytes, a tag inside", "<" + name + "><div></div></" + name + ">\n");
    add("component name of " + size + " bytes, self-closing", "<" + name + "/>\n");
    add("component name of " + size + " bytes, nested in itself",
        "<" + name + "><" + name + ">x</" + name + "></" + name + ">\n");
  }
  // Alternating tags, `<div><span>...` to `n` tags, with `inside` in the innermost; the outermost
  // `left_open` of them never close.
  const auto in_turn = [](std::size_t n, std::string_view inside, std::size_t left_open = 0) {
    std::string text;
    for (std::size_t i = 0; i < n; ++i) text += i % 2 ? "<span>" : "<div>";
    text += inside;
    for (std::size_t i = n; i-- > left_open;) text += i % 2 ? "</span>" : "</div>";
    return text + "\n";
  };
  add("1,022 tags in turn", in_turn(1'022, ""));
  add("1,022 tags in turn, a tag inside", in_turn(1'022, "<b>x</b>"));
  add("1,023 tags in turn", in_turn(1'023, "x"));
  add("1,023 tags in turn, a tag inside", in_turn(1'023, "<b>x</b>"), false);
  add("1,023 tags in turn, one like the innermost inside", in_turn(1'023, "<div>x</div>"), false);
  add("1,023 tags in turn, a self-closing tag inside", in_turn(1'023, "<br/>"), false);
  add("1,024 tags in turn", in_turn(1'024, ""), false);
  // Outer tags left open: the end of the file needs the outermost once the inner ones close.
  add("1,023 tags in turn, a tag inside, the outermost left open", in_turn(1'023, "<b>x</b>", 1), false);
  add("1,023 tags in turn, a tag inside, two left open", in_turn(1'023, "<b>x</b>", 2));
  add("1,023 tags in turn, a stray end tag inside", in_turn(1'023, "<b>x</b></p>"), false);
  add("1,022 tags in turn, a stray end tag inside", in_turn(1'022, "<b>x</b></p>"));
  // A component named by 2,000 bytes takes 13: 1,010 tags in turn and it fit.
  const std::string component = "<C" + std::string(1'999, 'b') + ">x</C" + std::string(1'999, 'b') + ">";
  add("1,010 tags in turn around a component of 2,000 bytes", in_turn(1'010, component));
  add("1,011 tags in turn around a component of 2,000 bytes", in_turn(1'011, component), false);
  return cases;
}

// Literals whose scanner state holds a length, a count or a word, at sizes on both sides of a
// byte (255/256), of a signed byte (127/128) and of the runtime's 1,024-byte state buffer.
std::vector<Shape> state_shapes() {
  std::vector<Shape> shapes;
  const auto add = [&](std::string grammar, std::string what, std::string text, bool fits = true) {
    shapes.push_back({std::move(grammar), std::move(what), std::move(text), fits});
  };
  for (std::size_t n : {1, 127, 128, 200, 255, 256, 300, 1'000, 1'016, 1'017, 1'018, 1'019, 1'020, 1'100}) {
    const std::string size = std::to_string(n);
    const std::string word(n, 'W');
    // A Ruby state holds two counts, then five bytes and the word for each open heredoc.
    add("ruby", "heredoc word of " + size, "x = <<~" + word + "\n  body\n" + word + "\ny = 1\n", n <= 1'017);
    add("ruby", "quoted heredoc word of " + size, "x = <<\"" + word + "\"\nbody\n" + word + "\n", n <= 1'017);
    add("ruby", "two heredocs, words of " + size, "f(<<A, <<" + word + ")\na\nA\nb\n" + word + "\n", n <= 1'011);
    add("bash", "heredoc delimiter of " + size, "cat <<" + word + "\nbody\n" + word + "\necho done\n");
    add("php", "heredoc word of " + size, "<?php\n$x = <<<" + word + "\nbody $y\n" + word + ";\n");
    add("php", "nowdoc word of " + size, "<?php\n$x = <<<'" + word + "'\nbody\n" + word + ";\n");
    add("hcl", "heredoc identifier of " + size, "x = <<" + word + "\nbody\n" + word + "\n");
    // Characters of two, three and four bytes, about `n` bytes in all.
    const std::string wide = repeat("\u00e9\u7d42\U0001d49c", n / 9 + 1);
    add("bash", "non-ASCII heredoc delimiter of " + std::to_string(wide.size()) + " bytes",
        "cat <<" + wide + "\nbody\n" + wide + "\necho done\n");
    add("php", "non-ASCII heredoc word of " + std::to_string(wide.size()) + " bytes",
        "<?php\n$x = <<<" + wide + "\nbody $y\n" + wide + ";\n");
    add("hcl", "non-ASCII heredoc identifier of " + std::to_string(wide.size()) + " bytes",
        "x = <<" + wide + "\nbody\n" + wide + "\n");
    add("sql", "dollar tag of " + size, "SELECT $" + word + "$ body $" + word + "$;\n");
    add("sql", "function body tagged by " + size,
        "CREATE FUNCTION f() RETURNS int AS $" + word + "$ SELECT 1; $" + word + "$ LANGUAGE sql;\n");
    // A Svelte state holds a count, a byte, two of length and the name for a component (its
    // length and digest where the name does not fit), a byte for `div`.
    add("svelte", "tag name of " + size, "<C" + word + "><div></div></C" + word + ">\n");
    const std::string letters = repeat("\u00c9", n);  // two bytes each in a saved name or tag
    add("svelte", "tag name of " + size + " letters past ASCII", "<C" + letters + "><div></div></C" + letters + ">\n");
    add("sql", "dollar tag of " + size + " letters past ASCII", "SELECT $" + letters + "$ body $" + letters + "$;\n");
    add("cpp", "raw string delimiter of " + size, "auto s = R\"" + word + "(x)" + word + "\";\n");
    const std::string hashes(n, '#');
    add("rust", size + " hashes", "let s = r" + hashes + "\"x\"" + hashes + ";\n");
    add("swift", size + " hashes", "let s = " + hashes + "\"a \\" + hashes + "(x) b\"" + hashes + "\n");
    const std::string equals(n, '=');
    add("lua", "long bracket of level " + size, "s = [" + equals + "[ ]] ]" + equals + "]\n");
    add("luau", "long bracket of level " + size, "local s = [" + equals + "[ ]] ]" + equals + "]\n");
    const std::string quotes(n < 3 ? 3 : n, '"');
    add("c_sharp", size + " quotes", "var s = " + quotes + "\nx\n" + quotes + ";\n");
    add("c_sharp", size + " dollars", "var s = " + std::string(n, '$') + "\"\"\"{x}\"\"\";\n");
    add("python", "indentation of " + size, "def f():\n" + std::string(n, ' ') + "x = 1\n" +
                                                  std::string(n, ' ') + "y = 2\nz = 3\n");
    add("scala", "indentation of " + size, "object A:\n" + std::string(n, ' ') + "def f = 1\n" +
                                                std::string(n, ' ') + "def g = 2\n");
  }
  for (std::size_t n : {100, 145, 146, 200, 255, 256, 300}) {
    const std::string size = std::to_string(n);
    std::string ruby = "f(", bash = "cat", php = "<?php\nf(", bodies, php_bodies;
    for (std::size_t i = 0; i < n; ++i) {
      const std::string word = "H" + std::to_string(i);
      ruby += (i ? ", <<" : "<<") + word;
      bash += " <<" + word;
      php += std::string(i ? ", " : "") + "<<<" + word + "\nx\n" + word;
      bodies += "x\n" + word + "\n";
    }
    add("ruby", size + " open heredocs", ruby + ")\n" + bodies, n <= 125);  // H0-H124: 1,017 bytes
    add("bash", size + " open heredocs", bash + "\n" + bodies);
    add("php", size + " heredocs", php + ");\n");
  }
  for (std::size_t n : {100, 255, 256, 300, 1'000}) {
    const std::string size = std::to_string(n);
    // Five bytes a literal: 204 fit.
    add("ruby", "interpolation " + size + " deep", "x = " + repeat("\"#{", n) + "1" + repeat("}\"", n) + "\n", n <= 204);
    add("ruby", "percent literal " + size + " deep", "x = %w(" + repeat("(", n) + " a " + repeat(")", n) + ")\n");
    add("python", "f-string " + size + " deep", "x = " + repeat("f\"{", n) + "1" + repeat("}\"", n) + "\n");
    add("python", size + " indented blocks",
        [&] {
          std::string text;
          for (std::size_t i = 0; i < n; ++i) text += std::string(i, ' ') + "if a:\n";
          return text + std::string(n, ' ') + "pass\nz = 1\n";
        }());
    // Four bytes a string: 255 fit.
    add("c_sharp", "interpolation " + size + " deep", "var s = " + repeat("$\"{", n) + "1" + repeat("}\"", n) + ";\n",
        n <= 255);
    add("hcl", "interpolation " + size + " deep", "x = " + repeat("\"${", n) + "1" + repeat("}\"", n) + "\n");
    add("scala", "interpolation " + size + " deep", "val x = " + repeat("s\"${", n) + "1" + repeat("}\"", n) + "\n");
    add("bash", "substitution " + size + " deep", "x=" + repeat("\"$(", n) + "1" + repeat(")\"", n) + "\n");
    add("svelte", size + " nested tags", repeat("<div>", n) + repeat("</div>", n) + "\n");
    add("swift", "interpolation " + size + " deep", "let s = " + repeat("\"\\(", n) + "1" + repeat(")\"", n) + "\n");
    add("kotlin", "template " + size + " deep", "val s = " + repeat("\"${", n) + "1" + repeat("}\"", n) + "\n");
    add("dart", "interpolation " + size + " deep", "var s = " + repeat("\"${", n) + "1" + repeat("}\"", n) + ";\n");
    add("typescript", "template " + size + " deep", "let s = " + repeat("`${", n) + "1" + repeat("}`", n) + ";\n");
  }
  // A heredoc word past ASCII is saved in UTF-8, two bytes a letter here.
  for (std::size_t n : {1, 508, 509}) {
    const std::string word = repeat("É", n);
    add("ruby", "heredoc word of " + std::to_string(n) + " letters past ASCII",
        "x = <<" + word + "\nbody\n" + word + "\ny = 1\n", n <= 508);
  }
  // Indentation is saved by runs of levels that rise alike: blocks a column deeper each fit at
  // any depth, and 1,022 levels rising by 1 and 2 columns in turn, a byte each.
  const auto nested = [](std::size_t levels, std::size_t rises) {
    std::string text;
    std::size_t column = 0;
    for (std::size_t i = 0; i < levels; ++i, column += 1 + i % rises) text += std::string(column, ' ') + "if a:\n";
    return text + std::string(column, ' ') + "pass\nz = 1\n";
  };
  add("python", "2,000 blocks a column deeper each", nested(2'000, 1));
  // A Python state holds a flag, the count of open strings (two bytes past 127) and a byte each.
  add("python", "f-string 1,021 deep", "x = " + repeat("f\"{", 1'021) + "1" + repeat("}\"", 1'021) + "\n");
  add("python", "f-string 1,022 deep", "x = " + repeat("f\"{", 1'022) + "1" + repeat("}\"", 1'022) + "\n", false);
  add("python", "1,022 blocks rising by 1 and 2", nested(1'022, 2));
  add("python", "1,023 blocks rising by 1 and 2", nested(1'023, 2), false);
  add("python", "indentation of 65,536 and more",
      "def f():\n" + std::string(65'536, ' ') + "if a:\n" + std::string(65'536 + 200'000, ' ') + "x = 1\nz = 3\n");
  // Svelte saves runs of equal tags: one run holds any depth, and 1,023 runs of one tag fit after
  // the count of the outer tags there was no room for. A scan that needs one of those ends the
  // parse; tags left open are never needed.
  for (std::size_t n : {1'020, 70'000}) {
    add("svelte", std::to_string(n) + " nested tags", repeat("<div>", n) + repeat("</div>", n) + "\n");
  }
  add("svelte", "1,020 unclosed tags", repeat("<div>", 1'020) + "\n");
  add("svelte", "1,020 nested components", repeat("<Ab>", 1'020) + repeat("</Ab>", 1'020) + "\n");
  add("svelte", "2,000 unclosed tags in turn", repeat("<div><span>", 1'000) + "\n");
  for (const SvelteCase& c : svelte_cases()) add("svelte", c.what, c.text, c.fits);
  // Past the 4,088 contexts (two bits each; 2,044 levels here) that HCL's state holds.
  add("hcl", "interpolation 2,500 deep", "x = " + repeat("\"${", 2'500) + "1" + repeat("}\"", 2'500) + "\n");
  return shapes;
}

TEST(ScannerState, EveryScannerRestoresTheStateItSaved) {
  for (const Shape& shape : state_shapes()) {
    const auto* grammar = vornik::tools::find_grammar(shape.grammar);
    ASSERT_NE(grammar, nullptr) << shape.grammar;
    const RoundTrip trip = round_trip(grammar->language(), shape.text);
    EXPECT_TRUE(trip.faults.empty()) << shape.grammar << ", " << shape.what << ": " << trip.faults.front();
    EXPECT_EQ(trip.has_tree, shape.fits) << shape.grammar << ", " << shape.what
                                         << (shape.fits ? ": no tree" : ": a tree from a state that does not fit");
  }
}

// A Svelte component whose name a state has no room for is saved by its name's length and digest:
// its end tag closes it, one of another name of that length does not, as with short names.
TEST(ScannerState, AComponentKnownByItsDigestClosesAtItsOwnEndTag) {
  const auto tree = [](const std::string& text) {
    std::unique_ptr<TSParser, decltype(&ts_parser_delete)> parser(ts_parser_new(), ts_parser_delete);
    EXPECT_TRUE(ts_parser_set_language(parser.get(), vornik::tools::find_grammar("svelte")->language()));
    std::unique_ptr<TSTree, decltype(&ts_tree_delete)> parsed(
        ts_parser_parse_string(parser.get(), nullptr, text.data(), static_cast<uint32_t>(text.size())), ts_tree_delete);
    if (!parsed) return std::string("no tree");
    char* sexp = ts_node_string(ts_tree_root_node(parsed.get()));
    std::string out = sexp;
    vornik::ts::runtime_free(sexp);
    return out;
  };
  for (std::size_t n : {1'021, 2'000}) {
    const std::string name = "C" + std::string(n - 1, 'b');
    std::string last_differs = name;
    last_differs.back() = 'c';
    const std::string shorter = name.substr(0, n - 1);
    EXPECT_EQ(tree("<" + name + ">x</" + name + ">\n"), tree("<Cb>x</Cb>\n")) << n;
    EXPECT_EQ(tree("<" + name + ">x</" + last_differs + ">\n"), tree("<Cb>x</Cc>\n")) << n;
    EXPECT_EQ(tree("<" + name + "><" + name + ">x</" + shorter + ">\n"), tree("<Cbb><Cbb>x</Cb>\n")) << n;
  }
}

// --- the facts after such a literal ------------------------------------------------------------

struct LiteralCase {
  vornik::Language lang;
  std::string path;
  std::string what;
  std::string text;
};

// Valid code with a literal a scanner once lost or misread: `after`, declared after it, keeps its
// facts, and `inner`, text inside it, is no symbol.
std::vector<LiteralCase> literal_cases() {
  using vornik::Language;
  std::vector<LiteralCase> cases;
  const auto add = [&](Language lang, std::string path, std::string what, std::string text) {
    cases.push_back({lang, std::move(path), std::move(what), std::move(text)});
  };
  for (std::size_t n : {255, 256, 300, 1'000}) {
    const std::string size = std::to_string(n);
    const std::string word(n, 'A');
    add(Language::Ruby, "a.rb", "heredoc word of " + size,
        "x = <<" + word + "\ndef inner; end\n" + word + "\ndef after; end\n");
    add(Language::Ruby, "a.rb", "squiggly heredoc word of " + size,
        "x = <<~" + word + "\n  def inner; end\n  " + word + "\ndef after; end\n");
    add(Language::Ruby, "a.rb", "quoted heredoc word of " + size,
        "x = <<\"" + word + "\"\ndef inner; end\n" + word + "\ndef after; end\n");
  }
  for (std::size_t n : {254, 255, 256, 300}) {
    const std::string size = std::to_string(n);
    const std::string indent(n, ' '), equals(n, '='), name(n, 'a'), quotes(n, '"');
    add(Language::Ruby, "a.rb", size + " openers in a percent literal",
        "x = %w(" + repeat("(", n) + " def inner; end " + repeat(")", n) + ")\ndef after; end\n");
    add(Language::Python, "a.py", "a body indented by " + size,
        "def f():\n" + indent + "x = 1\n" + indent + "y = 2\ndef after():\n    pass\n");
    add(Language::Lua, "a.lua", "long bracket of level " + size,
        "s = [" + equals + "[ ]] function inner() end ]" + equals + "]\nfunction after() end\n");
    add(Language::Luau, "a.luau", "long bracket of level " + size,
        "local s = [" + equals + "[ ]] function inner() end ]" + equals + "]\nfunction after() end\n");
    add(Language::Svelte, "a.svelte", "component name of " + size,
        "<C" + name + "><div></div></C" + name + ">\n<script>\nfunction after() {}\n</script>\n");
    const std::string letters = repeat("\u00e9", n);
    add(Language::Svelte, "a.svelte", "component name of " + size + " letters past ASCII",
        "<C" + letters + "><div></div></C" + letters + ">\n<script>\nfunction after() {}\n</script>\n");
    add(Language::CSharp, "a.cs", "raw string of " + size + " quotes",
        "class A { string s = " + quotes + "\nvoid Inner() {}\n" + quotes + "; void after() {} }\n");
  }
  // Heredoc words past ASCII: letters of two, three and four bytes, and `Ł` (U+0141), whose low
  // byte is `A`. The body holds a line `A`, which closes none of them.
  for (const std::string word : {"É", "ÉND", "Ł", "終", "𝔄"}) {
    add(Language::Ruby, "a.rb", "heredoc word " + word,
        "x = <<" + word + "\nA\ndef inner; end\n" + word + "\ndef after; end\n");
    add(Language::Ruby, "a.rb", "quoted heredoc word " + word,
        "x = <<~\"" + word + "\"\n  A\n  def inner; end\n  " + word + "\ndef after; end\n");
  }
  // Nesting a column deeper each level; and a body indented past 16 bits.
  for (std::size_t levels : {511, 512, 2'000}) {
    std::string text;
    for (std::size_t i = 0; i < levels; ++i) text += std::string(i, ' ') + "if a:\n";
    add(Language::Python, "a.py", std::to_string(levels) + " nested blocks",
        text + std::string(levels, ' ') + "pass\ndef after():\n    pass\n");
  }
  for (std::size_t n : {255, 256, 1'021}) {
    add(Language::Python, "a.py", "f-string " + std::to_string(n) + " deep",
        "x = " + repeat("f\"{", n) + "1" + repeat("}\"", n) + "\ndef after():\n    pass\n");
  }
  for (std::size_t n : {65'535, 65'536, 70'000}) {
    const std::string indent(n, ' ');
    add(Language::Python, "a.py", "a body indented by " + std::to_string(n),
        "def f():\n" + indent + "x = 1\n" + indent + "y = 2\ndef after():\n    pass\n");
  }
  // Heredoc words up to the most each scanner saves, and words past ASCII: a line `A` ended a
  // heredoc of `Ł` in scanners that kept a character's low byte, and no line ended one of `énd`.
  std::vector<std::string> words = {"\u0141", "\u00e9nd", "\u7d42\u308f\u308a", "\U0001d49cx"};
  for (std::size_t n : {127, 128, 254, 255, 256, 1'000, 1'017, 1'019}) words.emplace_back(n, 'W');
  for (const std::string& word : words) {
    const std::string what = "heredoc word of " + std::to_string(word.size()) + " bytes";
    if (word.size() <= 1'017) {
      add(Language::Shell, "a.sh", what,
          "cat <<" + word + "\nA\nfunction inner { :; }\n" + word + "\nfunction after { :; }\n");
    }
    add(Language::Php, "a.php", what,
        "<?php\n$x = <<<" + word + "\nA\nfunction inner() {}\n" + word + ";\nfunction after() {}\n");
    add(Language::Php, "a.php", "nowdoc " + what,
        "<?php\n$x = <<<'" + word + "'\nA\nfunction inner() {}\n" + word + ";\nfunction after() {}\n");
    add(Language::Hcl, "a.tf", what,
        "x = <<" + word + "\nA\nresource \"a\" \"inner\" {}\n" + word + "\nresource \"a\" \"after\" {}\n");
  }
  // A raw string's delimiter of up to 16 characters, the most C++ allows: 16 read as code.
  for (std::size_t n : {1, 15, 16}) {
    const std::string delimiter(n, 'd');
    add(Language::Cpp, "a.cpp", "raw string delimiter of " + std::to_string(n),
        "auto s = R\"" + delimiter + "(int inner() {})" + delimiter + "\";\nint after() { return 0; }\n");
  }
  // Interpolated strings up to the depth C#'s saved state holds.
  for (std::size_t n : {254, 255}) {
    add(Language::CSharp, "a.cs", "interpolation " + std::to_string(n) + " deep",
        "class A { string s = " + repeat("$\"{", n) + "1" + repeat("}\"", n) + "; void after() {} }\n");
  }
  // Elements nested past the 1,019 tags a state once held, and past 65,535 (a count of two bytes);
  // tags left open past what a state holds.
  for (std::size_t n : {1'019, 1'020, 65'536}) {
    add(Language::Svelte, "a.svelte", "element " + std::to_string(n) + " deep",
        repeat("<div>", n) + "x" + repeat("</div>", n) + "\n<script>\nfunction after() {}\n</script>\n");
  }
  add(Language::Svelte, "a.svelte", "2,000 tags in turn left open",
      "<script>\nfunction after() {}\n</script>\n" + repeat("<div><span>", 1'000) + "x\n");
  const std::string script = "<script>\nfunction after() {}\n</script>\n";
  for (const SvelteCase& c : svelte_cases()) {
    if (!c.fits) continue;
    add(Language::Svelte, "a.svelte", c.what + ", before the script", c.text + script);
    add(Language::Svelte, "a.svelte", c.what + ", after the script", script + c.text);
  }
  for (std::size_t n : {127, 128, 200, 255, 256, 300}) {
    const std::string hashes(n, '#');
    add(Language::Swift, "a.swift", std::to_string(n) + " hashes around an interpolation",
        "let s = " + hashes + "\"a \\" + hashes + "(x) func inner() {} \"" + hashes + "\nfunc after() {}\n");
  }
  return cases;
}

std::vector<std::string> symbol_names(const LiteralCase& c) {
  auto facts = vornik::extract::extract_file_with_bindings(c.lang, c.text, c.path, {});
  if (!facts) {
    ADD_FAILURE() << c.path << ", " << c.what << ": " << facts.error().text();
    return {};
  }
  std::vector<std::string> names;
  for (const auto& symbol : facts->symbols) names.push_back(symbol.name);
  return names;
}

TEST(ScannerState, CodeAfterALongLiteralKeepsItsFacts) {
  for (const LiteralCase& c : literal_cases()) {
    const std::vector<std::string> names = symbol_names(c);
    const auto has = [&](std::string_view name) { return std::find(names.begin(), names.end(), name) != names.end(); };
    EXPECT_TRUE(has("after")) << c.path << ", " << c.what;
    EXPECT_FALSE(has("inner") || has("Inner")) << c.path << ", " << c.what;
  }
}

// --- a word too long to save ------------------------------------------------------------------

// Heredocs whose word the scanner cannot save whole (Bash keeps 1,017 bytes, PHP and HCL 1,019):
// the heredoc runs to the end of the text, and `inner` in it is neither a symbol nor a reference,
// where a state saved as none once read the body as code.
std::vector<LiteralCase> unsaved_word_cases() {
  using vornik::Language;
  std::vector<LiteralCase> cases;
  const auto add = [&](Language lang, std::string path, std::string what, std::string text) {
    cases.push_back({lang, std::move(path), std::move(what), std::move(text)});
  };
  std::vector<std::string> words = {repeat("\u00e9", 510)};  // 510 characters, 1,020 bytes
  for (std::size_t n : {1'018, 1'020, 5'000}) words.emplace_back(n, 'W');
  for (const std::string& word : words) {
    const std::string what = "heredoc word of " + std::to_string(word.size()) + " bytes";
    add(Language::Shell, "a.sh", what, "cat <<" + word + "\ninner\nfunction inner { :; }\n" + word + "\n");
    if (word.size() < 1'020) continue;
    add(Language::Php, "a.php", what, "<?php\n$x = <<<" + word + "\ninner();\n" + word + ";\n");
    add(Language::Php, "a.php", "nowdoc " + what, "<?php\n$x = <<<'" + word + "'\ninner();\n" + word + ";\n");
    add(Language::Hcl, "a.tf", what, "x = <<" + word + "\nresource \"a\" \"inner\" {}\n" + word + "\n");
  }
  return cases;
}

TEST(ScannerState, TextInAWordTooLongToSaveIsNeverCode) {
  for (const LiteralCase& c : unsaved_word_cases()) {
    auto facts = vornik::extract::extract_file_with_bindings(c.lang, c.text, c.path, {});
    ASSERT_TRUE(facts) << c.path << ", " << c.what << ": " << facts.error().text();
    for (const auto& symbol : facts->symbols) EXPECT_NE(symbol.name, "inner") << c.path << ", " << c.what;
    for (const auto& reference : facts->references) EXPECT_NE(reference.name, "inner") << c.path << ", " << c.what;
  }
}

}  // namespace

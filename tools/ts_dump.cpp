// ts_dump <grammar> <file>: prints a file's syntax tree, one node per line, to look at what a
// grammar really produces before writing a rule that walks it.
//
//   field: kind [start, end) row:col        named node ("field:" only under a field)
//   field: "kind" [start, end) row:col      anonymous node
// ERROR and MISSING nodes are flagged (and noted on stderr). "-" reads the source from stdin.

#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>

#include "tools/grammar_table.hpp"

namespace {

// Control bytes with no short escape become \x and two hex digits (byte 1 gives \x01); bytes from
// 0x20 up, including those above 0x7f, are copied unchanged.
std::string quoted(std::string_view text) {
  std::string out = "\"";
  for (unsigned char c : text) {
    switch (c) {
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      default:
        if (c < 0x20) {
          char buf[8];
          std::snprintf(buf, sizeof buf, "\\x%02x", c);
          out += buf;
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  return out + "\"";
}

// "-" reads all of stdin and always succeeds; a file is read in binary so its bytes reach the
// parser untranslated, and false comes only when it cannot be opened.
bool read_source(const char* path, std::string& out) {
  if (std::string_view(path) == "-") {
    out.assign(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>());
    return true;
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream buffer;
  buffer << in.rdbuf();
  out = std::move(buffer).str();
  return true;
}

// Indent is two spaces per depth, the byte range is half-open, and the row is printed 1-based
// while the column stays a 0-based byte offset; a named identifier under field name at bytes 4 to
// 7 on the first row, at depth 1, prints "  name: identifier [4, 7) 1:4".
void print_node(const TSTreeCursor& cursor, unsigned depth) {
  TSNode node = ts_tree_cursor_current_node(&cursor);
  std::string line(2 * depth, ' ');
  if (const char* field = ts_tree_cursor_current_field_name(&cursor)) {
    line += field;
    line += ": ";
  }
  line += ts_node_is_named(node) ? std::string(ts_node_type(node)) : quoted(ts_node_type(node));
  TSPoint start = ts_node_start_point(node);
  line += " [" + std::to_string(ts_node_start_byte(node)) + ", " +
          std::to_string(ts_node_end_byte(node)) + ") " + std::to_string(start.row + 1) + ":" +
          std::to_string(start.column);
  if (ts_node_is_missing(node)) line += " MISSING";
  if (ts_node_is_error(node)) line += " ERROR";
  std::puts(line.c_str());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: ts_dump <grammar> <file|->\ngrammars:");
    for (const auto& entry : vornik::tools::kGrammars) {
      std::fprintf(stderr, " %.*s", static_cast<int>(entry.name.size()), entry.name.data());
    }
    std::fputc('\n', stderr);
    return 2;
  }
  const auto* grammar = vornik::tools::find_grammar(argv[1]);
  if (!grammar) {
    std::fprintf(stderr, "ts_dump: unknown grammar '%s' (run without arguments for the list)\n", argv[1]);
    return 2;
  }
  std::string source;
  if (!read_source(argv[2], source)) {
    std::fprintf(stderr, "ts_dump: cannot read %s\n", argv[2]);
    return 1;
  }

  // The deleters free the parser and the tree on every return below.
  std::unique_ptr<TSParser, decltype(&ts_parser_delete)> parser(ts_parser_new(), ts_parser_delete);
  // This fails when the grammar was generated for an ABI version the linked runtime does not
  // accept.
  if (!ts_parser_set_language(parser.get(), grammar->language())) {
    std::fprintf(stderr, "ts_dump: grammar %s has an unsupported ABI version\n", argv[1]);
    return 1;
  }
  // A null old tree asks for a fresh parse; the length is narrowed to uint32_t.
  std::unique_ptr<TSTree, decltype(&ts_tree_delete)> tree(
      ts_parser_parse_string(parser.get(), nullptr, source.data(), static_cast<uint32_t>(source.size())),
      ts_tree_delete);
  if (!tree) {
    std::fprintf(stderr, "ts_dump: parse failed\n");
    return 1;
  }

  // Pre-order walk without recursion: after printing a node, go down to its first child, or else
  // to the next sibling, climbing parents until one has a sibling; depth follows each step down
  // and up.
  TSTreeCursor cursor = ts_tree_cursor_new(ts_tree_root_node(tree.get()));
  unsigned depth = 0;
  for (;;) {
    print_node(cursor, depth);
    if (ts_tree_cursor_goto_first_child(&cursor)) {
      ++depth;
      continue;
    }
    bool done = false;
    while (!ts_tree_cursor_goto_next_sibling(&cursor)) {
      // Failing to climb means the cursor is back at the root, so every node has been printed.
      if (!ts_tree_cursor_goto_parent(&cursor)) {
        done = true;
        break;
      }
      --depth;
    }
    if (done) break;
  }
  ts_tree_cursor_delete(&cursor);
  // The check covers the whole tree once printing is done, and the exit status stays 0 even when
  // errors are found.
  if (ts_node_has_error(ts_tree_root_node(tree.get()))) std::fputs("ts_dump: the tree has errors\n", stderr);
  return 0;
}

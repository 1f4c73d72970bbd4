// vornik_example [dir]: parses every source file under a directory (default: the current one)
// with the grammars and prints, per grammar, the files, bytes, nodes and files with errors.
// A placeholder until the Python module exists.

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>
#include <system_error>

#include "tools/grammar_table.hpp"

namespace {

namespace fs = std::filesystem;

// One grammar's sums over the files parsed with it; main also uses one for the final total row.
struct Totals {
  unsigned files = 0;
  unsigned long long bytes = 0;
  unsigned long long nodes = 0;
  unsigned files_with_errors = 0;
};

// Extension (lowercase, without the dot) to grammar name; a small subset is enough here.
std::string_view grammar_for(std::string ext) {
  // Only ASCII letters are lowered, so "PY" and "Py" find "py", and any other byte is left as it
  // is.
  for (char& c : ext) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  static const std::map<std::string, std::string_view, std::less<>> kByExtension{
      {"rs", "rust"},     {"ts", "typescript"}, {"js", "typescript"}, {"mjs", "typescript"},
      {"tsx", "tsx"},     {"jsx", "tsx"},       {"py", "python"},     {"go", "go"},
      {"sh", "bash"},     {"bash", "bash"},     {"c", "c"},           {"h", "c"},
      {"cc", "cpp"},      {"cpp", "cpp"},       {"hpp", "cpp"},       {"java", "java"},
      {"rb", "ruby"},     {"php", "php"},       {"swift", "swift"},   {"kt", "kotlin"},
      {"sol", "solidity"}, {"sql", "sql"},      {"tf", "hcl"},        {"hcl", "hcl"},
      {"cs", "c_sharp"},  {"scala", "scala"},   {"lua", "lua"},       {"luau", "luau"},
      {"pas", "pascal"},  {"svelte", "svelte"}};
  auto it = kByExtension.find(ext);
  return it == kByExtension.end() ? std::string_view{} : it->second;
}

// Walks the whole tree depth-first with one cursor and counts each node the cursor stops on: a
// root with two leaf children gives 3.
unsigned long long count_nodes(TSNode root) {
  TSTreeCursor cursor = ts_tree_cursor_new(root);
  unsigned long long count = 0;
  for (;;) {
    ++count;
    if (ts_tree_cursor_goto_first_child(&cursor)) continue;
    // With no child, the cursor climbs until some ancestor has a next sibling; when it reaches the
    // root with none left, the walk is over and the cursor is freed.
    while (!ts_tree_cursor_goto_next_sibling(&cursor)) {
      if (!ts_tree_cursor_goto_parent(&cursor)) {
        ts_tree_cursor_delete(&cursor);
        return count;
      }
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  const fs::path root = argc > 1 ? fs::path(argv[1]) : fs::current_path();
  std::map<std::string_view, Totals> totals;
  std::unique_ptr<TSParser, decltype(&ts_parser_delete)> parser(ts_parser_new(), ts_parser_delete);

  std::error_code ec;
  // Folders the process may not open are passed over, not errors; only a root that cannot be
  // opened ends the program, with status 1.
  auto it = fs::recursive_directory_iterator(root, fs::directory_options::skip_permission_denied, ec);
  if (ec) {
    std::fprintf(stderr, "vornik_example: cannot read %s: %s\n", root.c_str(), ec.message().c_str());
    return 1;
  }
  // An error while advancing ends the walk, and the totals gathered so far are still printed.
  for (; it != fs::recursive_directory_iterator(); it.increment(ec)) {
    if (ec) break;
    const fs::path& path = it->path();
    const std::string name = path.filename().string();
    // Matches names by prefix, so "build", "buildx" and ".git" are all pruned along with
    // node_modules.
    if (it->is_directory() && (name == "node_modules" || name.starts_with("build") || name.starts_with("."))) {
      it.disable_recursion_pending();
      continue;
    }
    if (!it->is_regular_file() || !path.has_extension()) continue;
    // substr(1) drops the leading dot, which has_extension guarantees is there.
    const std::string_view grammar_name = grammar_for(path.extension().string().substr(1));
    const auto* grammar = vornik::tools::find_grammar(grammar_name);
    if (!grammar) continue;

    // A file that cannot be opened is read as empty text and still parsed and counted.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream buffer;
    buffer << in.rdbuf();
    const std::string source = std::move(buffer).str();
    // Set for each file, since the files in a row of the walk can need different grammars.
    if (!ts_parser_set_language(parser.get(), grammar->language())) continue;
    std::unique_ptr<TSTree, decltype(&ts_tree_delete)> tree(
        ts_parser_parse_string(parser.get(), nullptr, source.data(), static_cast<uint32_t>(source.size())),
        ts_tree_delete);
    if (!tree) continue;

    // Rows are keyed by the grammar's own name, so extensions that map to one grammar share a row.
    Totals& t = totals[grammar->name];
    ++t.files;
    t.bytes += source.size();
    t.nodes += count_nodes(ts_tree_root_node(tree.get()));
    // A file counts once here, however many errors its tree holds.
    if (ts_node_has_error(ts_tree_root_node(tree.get()))) ++t.files_with_errors;
  }

  std::printf("%-12s %8s %12s %12s %8s\n", "grammar", "files", "bytes", "nodes", "errors");
  Totals all;
  for (const auto& [grammar_name, t] : totals) {
    // The key is a string_view with no terminator, so its length is passed to %.*s.
    std::printf("%-12.*s %8u %12llu %12llu %8u\n", static_cast<int>(grammar_name.size()), grammar_name.data(),
                t.files, t.bytes, t.nodes, t.files_with_errors);
    all.files += t.files;
    all.bytes += t.bytes;
    all.nodes += t.nodes;
    all.files_with_errors += t.files_with_errors;
  }
  std::printf("%-12s %8u %12llu %12llu %8u\n", "total", all.files, all.bytes, all.nodes, all.files_with_errors);
  return 0;
}

// Extraction against a bare tree-sitter parse of the same text (for Svelte, with its scripts'
// TypeScript parse), per language. Each benchmark times both on one generated file (a seeded unit
// repeated with numbered names) and reports parse_ms, extract_ms and their ratio. A language is one
// line of kLanguages; languages whose front end is not served yet are skipped. Real code is timed
// the same way: the corpus variables below, or VORNIK_BENCH_FILES for every served language found
// under one directory.
#include <benchmark/benchmark.h>

#include <chrono>
#include <ctime>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "bare_parse.hpp"
#include "extract/dispatch.hpp"
#include "extract/grammars.hpp"
#include "extract/ts.hpp"

namespace {

using namespace vornik;

// One generated benchmark: the front end's language, the path given to parsing and extraction (and
// used by write_units as the output file), the repeated unit, and text written once before and
// once after the copies.
struct BenchLanguage {
  Language lang;
  std::string_view path;
  std::string_view unit;  // "{n}" becomes the unit's number
  // Written once before all copies, e.g. Go's package clause or C#'s opening namespace; empty by
  // default.
  std::string_view prologue = {};
  // Written once after all copies, e.g. the brace closing C#'s namespace or Pascal's main block;
  // empty by default.
  std::string_view epilogue = {};
};

// Every {n} in one copy takes that copy's number, so with 512 the class Widget512 is the one
// helper512 instantiates; each unit ends in a newline, so copies never run together on one line.
constexpr std::string_view kPython = R"(import os.path{n}
from pkg{n} import thing{n} as alias{n}

class Widget{n}(Base{n}):
    def run{n}(self, count: int) -> str:
        value{n} = self.helper{n}(count)
        for item in range(count):
            print(item, value{n}, alias{n}.call{n}())
        return cursor.execute("SELECT id FROM table{n} JOIN other ON table{n}.id = other.id")

def helper{n}(a, b=2):
    return Widget{n}().run{n}(a + b)
)";

// Differs from kJavaScript in its type annotations, the implements clause and the count{n} field.
constexpr std::string_view kTypeScript = R"(import { thing{n} } from "./mod{n}";
export class Widget{n} extends Base{n} implements Face{n} {
  private count{n}: number = 0;
  run{n}(value: string): string {
    const local{n}: Widget{n} = this.helper{n}(value);
    if (local{n}.length > 3) { console.log(local{n}, other.call{n}()); }
    return knex.raw("SELECT id FROM table{n}");
  }
  helper{n}(v: string): string { return v + thing{n}(v); }
}
export function make{n}(x: number): Widget{n} { return new Widget{n}(); }
)";

// Also the Svelte entry's unit: kLanguages wraps it in a script element, so the Svelte bare parse
// includes parsing it again as TypeScript.
constexpr std::string_view kJavaScript = R"(import { thing{n} } from "./mod{n}";
export class Widget{n} extends Base{n} {
  run{n}(value) {
    const local{n} = this.helper{n}(value);
    if (local{n}.length > 3) { console.log(local{n}, other.call{n}()); }
    return knex.raw("SELECT id FROM table{n}");
  }
  helper{n}(v) { return v + thing{n}(v); }
}
export function make{n}(x) { return new Widget{n}(); }
)";

constexpr std::string_view kSql = R"(CREATE TABLE table{n} (id INT PRIMARY KEY, name TEXT);
CREATE VIEW view{n} AS SELECT t.id, o.name FROM table{n} t JOIN other{n} o ON t.id = o.id
  WHERE t.id IN (SELECT id FROM sub{n});
INSERT INTO table{n} (id, name) VALUES (1, 'a');
)";

// No package clause here: Go's goes once in the prologue given in kLanguages, and only the import
// and declarations repeat.
constexpr std::string_view kGo = R"(import "example.com/mod{n}"

type Widget{n} struct {
	count{n} map[string]*Item{n}
}

func (w *Widget{n}) Run{n}(value string) (int, error) {
	local{n} := w.helper{n}(value)
	for i, item := range local{n} {
		if item > 3 {
			fmt.Println(i, mod{n}.Call{n}(item))
		}
	}
	total = total + len(value)
	return 0, nil
}
)";

constexpr std::string_view kC = R"(#include "mod{n}.h"
#define LIMIT{n} 16
typedef struct Widget{n} { int count; struct Item{n} *items; } Widget{n};

static int helper{n}(Widget{n} *w, const char *name) {
  int total = 0;
  for (int i = 0; i < w->count; i++) {
    if (check{n}(w->items, name)) { total += lookup{n}(name, LIMIT{n}); }
  }
  return total;
}

int run{n}(struct Item{n} *item, int value) { Widget{n} w = make{n}(item); return helper{n}(&w, "x") + value; }
)";

constexpr std::string_view kCpp = R"(#include "mod{n}.hpp"
namespace app{n} {
class Widget{n} : public Base{n}<int> {
 public:
  int run{n}(const std::vector<Item{n}>& items, int value) {
    int total = 0;
    for (const auto& item : items) { total += this->helper{n}(item); }
    auto check = [&](Item{n} i) { return store.find(i) != store.end(); };
    return total + value;
  }
 private:
  int helper{n}(const Item{n}& item) { return item.size() + lookup{n}(item); }
  std::map<std::string, Item{n}> store;
};
}  // namespace app{n}
)";

// Only the exact three characters {n} are replaced, so format strings such as "{} {}" and "w{}"
// pass through unchanged.
constexpr std::string_view kRust = R"(use crate::store{n}::{Item{n}, Store{n}};
use std::collections::HashMap;

#[derive(Debug, Clone)]
pub struct Widget{n}<T> {
    count{n}: usize,
    items: HashMap<String, Item{n}>,
    extra: Vec<T>,
}

impl<T: Clone> Widget{n}<T> {
    pub fn run{n}(&mut self, value: &str, store: &Store{n}) -> Result<usize, Error> {
        let local{n} = self.helper{n}(value);
        for (key, item) in self.items.iter() {
            if item.size > 3 { println!("{} {}", key, local{n}); }
        }
        self.count{n} += store.lookup{n}(value)?;
        let rows = sqlx::query("SELECT id FROM table{n} WHERE name = $1").bind(value);
        Ok(self.count{n} + rows.len())
    }

    fn helper{n}(&self, v: &str) -> usize { v.len() + Item{n}::default().size }
}

impl fmt::Display for Widget{n}<u8> {
    fn fmt(&self, f: &mut fmt::Formatter) -> fmt::Result { write!(f, "w{}", self.count{n}) }
}

#[no_mangle]
pub extern "C" fn make{n}(x: i32) -> i32 {
    let w = Widget{n}::<u8>::new();
    let total = x + w.count{n} as i32;
    total
}
)";

// The Java, Kotlin, Scala, C#, Swift and Dart units share one shape, a class with a map-typed
// field, a loop calling into each item and a helper, in each language's syntax.
constexpr std::string_view kJava = R"(class Widget{n} extends Base{n} implements Face{n} {
  private Map<String, Item{n}> count{n};
  public int run{n}(String value, List<Item{n}> items) {
    Widget{n} local{n} = this.helper{n}(value);
    for (Item{n} item : items) {
      if (item.size() > 3) { System.out.println(local{n}.call{n}(item)); }
    }
    total = total + value.length();
    return new Widget{n}().hashCode();
  }
  native Widget{n} helper{n}(String v);
}
)";

constexpr std::string_view kKotlin = R"(class Widget{n}(val id: Int) : Base{n}(), Face{n} {
  private var count{n}: Map<String, Item{n}> = mapOf()
  fun run{n}(value: String, items: List<Item{n}>): Int {
    val local{n} = this.helper{n}(value)
    for (item in items) {
      if (item.size() > 3) { println(local{n}.call{n}(item)) }
    }
    total = total + value.length
    return items.map { it.size() }.sum()
  }
  fun helper{n}(v: String): Widget{n} = Widget{n}(v.length)
}
)";

constexpr std::string_view kScala = R"(class Widget{n}(val id: Int) extends Base{n}(id) with Face{n} {
  private var count{n}: Map[String, Item{n}] = Map()
  def run{n}(value: String, items: List[Item{n}]): Int = {
    val local{n} = this.helper{n}(value)
    for (item <- items) {
      if (item.size() > 3) { println(local{n}.call{n}(item)) }
    }
    total = total + value.length
    items.map(it => it.size()).sum
  }
  def helper{n}(v: String): Widget{n} = new Widget{n}(v.length)
}
)";

// kLanguages wraps this in a namespace Bench block, opened in the prologue and closed in the
// epilogue.
constexpr std::string_view kCSharp = R"(public class Widget{n} : Base{n}, IFace{n} {
  private Dictionary<string, Item{n}> count{n};
  public int Run{n}(string value, List<Item{n}> items) {
    var local{n} = this.Helper{n}(value);
    foreach (var item in items) {
      if (item.Size() > 3) { Console.WriteLine(local{n}.Call{n}(item)); }
    }
    total = total + value.Length;
    return 0;
  }
  Widget{n} Helper{n}(string v) { return new Widget{n}(); }
}
)";

constexpr std::string_view kRuby = R"(class Widget{n} < Base{n}
  LIMIT{n} = 3
  def run{n}(value, items = [], &blk)
    local{n} = helper{n}(value)
    items.each do |item|
      puts(item, local{n}.call{n}(item)) if item.size > LIMIT{n}
    end
    total = total + value.length
    self.save{n}(total)
  end
  def self.build{n}(x) = new(x)
end
)";

constexpr std::string_view kPhp = R"(class Widget{n} extends Base{n} implements Face{n} {
  private const LIMIT{n} = 3;
  protected ?Item{n} $count{n};
  public function run{n}(string $value, array $items = []): Widget{n} {
    $local{n} = $this->helper{n}($value);
    foreach ($items as $key => $item) {
      if (count($item) > self::LIMIT{n}) { echo $local{n}->call{n}($item, $key); }
    }
    $total = $total + strlen($value);
    return new Widget{n}();
  }
  private function helper{n}(string $v): string { return fn($x) => $x . $v; }
}
)";

constexpr std::string_view kSwift = R"(public class Widget{n}: Base{n}, Face{n} {
  private var count{n}: [String: Item{n}] = [:]
  func run{n}(value: String, items: [Item{n}]) -> Int {
    let local{n} = self.helper{n}(value)
    for item in items {
      if item.size() > 3 { print(local{n}.call{n}(item)) }
    }
    total = total + value.count
    return items.map { (x: Item{n}) in x.size() }.count
  }
  func helper{n}(_ v: String) -> Widget{n} { return Widget{n}() }
}
)";

constexpr std::string_view kDart = R"(class Widget{n} extends Base{n} with Mixin{n} implements Face{n} {
  final Map<String, Item{n}> items{n} = {};
  int count{n} = 0;
  Future<int> run{n}(String value, List<Item{n}> all) async {
    final local{n} = this.helper{n}(value);
    for (final item in all) {
      if (item.size() > 3) { print(local{n}.call{n}(item)); }
    }
    count{n} += value.length;
    return all.map((Item{n} x) => x.size()).length;
  }
  Widget{n} helper{n}(String v) => Widget{n}();
}
enum Mode{n} { on, off }
)";

// Here version = {n} becomes a number literal, e.g. version = 512, not part of a name.
constexpr std::string_view kLua = R"(local M{n} = { version = {n}, helper{n} = function(a) return a end }
local cfg{n} = require("app.config{n}")
function M{n}.run{n}(self, value, items)
  local total = 0
  for i, item in ipairs(items) do
    if item.size > 3 then total = total + self:helper{n}(item) end
  end
  print(string.format("%d", total), cfg{n}.call{n}(value))
  count{n} = count{n} + 1
  return total
end
)";

constexpr std::string_view kLuau = R"(export type Item{n} = { size: number }
local M{n} = { version = {n}, helper{n} = function(a: Item{n}): number return a.size end }
local cfg{n} = require("app.config{n}")
function M{n}.run{n}(self, value: string, items: { Item{n} }): number
  local total: number = 0
  for i, item in ipairs(items) do
    if item.size > 3 then total += self:helper{n}(item) end
  end
  print(string.format("%d", total), cfg{n}.call{n}(value))
  return total
end
)";

constexpr std::string_view kSolidity = R"(contract Widget{n} is Base{n}, Face{n} {
  mapping(address => Item{n}) private items{n};
  uint256 public constant LIMIT{n} = 3;
  event Moved{n}(address from, uint256 amount);
  function run{n}(uint256 value, Item{n}[] memory list) public returns (uint256 total) {
    uint256 local{n} = helper{n}(value);
    for (uint256 i = 0; i < list.length; i++) {
      if (list[i].size > LIMIT{n}) { total += token.transfer(msg.sender, local{n}); }
    }
    total = total + value;
  }
  function helper{n}(uint256 v) internal pure returns (uint256) { return v * 2; }
}
)";

// Inside ${target{n}} only the {n} is replaced, giving ${target512}; the shell's own braces stay.
constexpr std::string_view kShell = R"(deploy{n}() {
  local target{n}="$1" count=0
  for host in $HOSTS{n}; do
    if ssh "$host" test -d "${target{n}}"; then
      rsync -a ./build/ "$host:${target{n}}" && count=$((count + 1))
    fi
  done
  echo "deployed $count" | tee -a "$LOG{n}"
}
export STAGE{n}=prod
deploy{n} "/srv/app{n}"
)";

constexpr std::string_view kHcl = R"(resource "aws_instance" "web{n}" {
  ami           = data.aws_ami.ubuntu{n}.id
  instance_type = var.instance_type{n}
  subnet_id     = element(module.vpc{n}.private_subnets, count.index)
  tags = {
    Name = "${local.prefix{n}}-web"
  }
}
module "vpc{n}" {
  source = "./modules/vpc"
  cidr   = var.cidr{n}
}
)";

// The prologue supplies the program header and uses clause and the epilogue the main begin...end.
// block, so all copies of this procedure sit between them.
constexpr std::string_view kPascal = R"(procedure Run{n}(Value: Integer; const Items: TList);
var
  Local{n}, I: Integer;
begin
  Local{n} := Helper{n}(Value);
  for I := 0 to Items.Count - 1 do
  begin
    if Items[I].Size > 3 then
      Writeln(Shape.Resize(Local{n}));
  end;
  Total := Total + Value;
end;

)";

// One line per generated benchmark, registered in this order as extract_vs_parse/<language>;
// bench_language takes the first line for a language, and write_units writes each line's file.
constexpr BenchLanguage kLanguages[] = {
    {Language::Python, "bench/gen.py", kPython},
    {Language::TypeScript, "bench/gen.ts", kTypeScript},
    {Language::JavaScript, "bench/gen.js", kJavaScript},
    {Language::Svelte, "bench/Gen.svelte", kJavaScript, "<script>\n", "</script>\n<p>done</p>\n"},
    {Language::Sql, "bench/gen.sql", kSql},
    {Language::Go, "bench/gen.go", kGo, "package bench\n"},
    {Language::Rust, "bench/gen.rs", kRust},
    {Language::C, "bench/gen.c", kC},
    {Language::Cpp, "bench/gen.cpp", kCpp},
    {Language::Java, "bench/Gen.java", kJava, "package bench;\nimport java.util.List;\n"},
    {Language::CSharp, "bench/Gen.cs", kCSharp, "using System;\nnamespace Bench {\n", "}\n"},
    {Language::Kotlin, "bench/Gen.kt", kKotlin, "package bench\nimport kotlin.collections.List\n"},
    {Language::Scala, "bench/Gen.scala", kScala, "package bench\nimport scala.collection.immutable.List\n"},
    {Language::Ruby, "bench/gen.rb", kRuby},
    {Language::Php, "bench/gen.php", kPhp, "<?php\nnamespace Bench;\nuse App\\Models\\Item;\n"},
    {Language::Swift, "bench/Gen.swift", kSwift},
    {Language::Dart, "bench/lib/gen.dart", kDart, "import 'package:bench/base.dart' show Base0;\n"},
    {Language::Lua, "bench/gen.lua", kLua},
    {Language::Luau, "bench/gen.luau", kLuau},
    {Language::Solidity, "bench/Gen.sol", kSolidity,
     "// SPDX-License-Identifier: MIT\npragma solidity ^0.8.0;\nimport {Base} from \"./Base.sol\";\n"},
    {Language::Shell, "bench/gen.sh", kShell},
    {Language::Hcl, "bench/gen.tf", kHcl},
    {Language::Pascal, "bench/Gen.pas", kPascal,
     "program Bench;\nuses SysUtils, Classes;\n", "begin\nend.\n"},
};

// Copies of the unit per generated file, so a file is roughly 2000 times its unit, with each {n}
// grown to up to five digits, plus prologue and epilogue.
constexpr int kUnits = 2000;

// Prologue, then kUnits copies with their {n} markers replaced, then epilogue; with unit "f{n}();"
// and first draws 7 and 31, the body begins "f7();f31();".
std::string generate(const BenchLanguage& language) {
  std::mt19937 random(42);  // numbers are shuffled so names do not grow in source order
  std::string out(language.prologue);
  for (int i = 0; i < kUnits; ++i) {
    const std::string n = std::to_string(random() % 100000);
    std::string_view unit = language.unit;
    // Each search runs on the remaining view, which has already lost the text up to and including
    // the previous marker.
    for (std::size_t at = unit.find("{n}"); at != std::string_view::npos; at = unit.find("{n}")) {
      out += unit.substr(0, at);
      out += n;
      unit.remove_prefix(at + 3);
    }
    out += unit;
  }
  out += language.epilogue;
  return out;
}

// One round is a bare parse of the generated file, then its extraction, each side ending with its
// memory freed and settled; both sums are divided by the round count.
void extract_vs_parse(benchmark::State& state, const BenchLanguage& language) {
  const std::string source = generate(language);
  const extract::BindingRules rules = extract::BindingRules::with_defaults();
  // An untimed extraction first: on any failure, such as a language whose front end is not served,
  // the benchmark is skipped with the error's text and nothing is timed.
  if (Result<graph::FileFacts> probe = extract::extract_file_with_bindings(language.lang, source, language.path, rules);
      !probe) {
    state.SkipWithError(probe.error().text().c_str());
    return;
  }
  using Clock = std::chrono::steady_clock;
  Clock::duration parse_time{};
  Clock::duration extract_time{};
  for (auto _ : state) {
    const Clock::time_point start = Clock::now();
    bench::bare_parse(language.lang, source, language.path);  // the tree goes inside the timed part
    // Settling here bills the parse's freed blocks to the parse side rather than to the extraction
    // that follows.
    bench::settle_freed_blocks();
    const Clock::time_point parsed_at = Clock::now();
    Result<graph::FileFacts> facts = extract::extract_file_with_bindings(language.lang, source, language.path, rules);
    benchmark::DoNotOptimize(facts);
    // Replacing the facts destroys them before extracted_at, so their freeing counts toward
    // extraction.
    facts = std::unexpected(VornikError::parse(""));
    bench::settle_freed_blocks();
    const Clock::time_point extracted_at = Clock::now();
    parse_time += parsed_at - start;
    extract_time += extracted_at - parsed_at;
  }
  const auto ms = [&](Clock::duration total) {
    return std::chrono::duration<double, std::milli>(total).count() / static_cast<double>(state.iterations());
  };
  state.counters["bytes"] = static_cast<double>(source.size());
  state.counters["parse_ms"] = ms(parse_time);
  state.counters["extract_ms"] = ms(extract_time);
  // Per-round extract time over per-round parse time; parse 20 ms and extract 50 ms give 2.5.
  state.counters["ratio"] = ms(extract_time) / ms(parse_time);
}

// Real code: every file with the language's extension under the directory named by its
// environment variable (for Python an interpreter's lib/python3.x, for Rust a cargo registry's
// src/), each parsed and extracted on its own; the counters are the totals over all files.
struct CorpusFile {
  // Relative to the corpus root; handed to both the bare parse and extraction.
  std::string path;
  std::string source;
};

// A real-code corpus: the language, its grammar's constructor for the bare parse, the file
// extension with its dot, and the environment variable naming the root.
struct Corpus {
  Language lang;
  const TSLanguage* (*grammar)();
  std::string_view extension;
  const char* variable;
};

// Keeps only regular files whose extension equals the given one exactly, so ".py" takes "a.py" but
// not "a.pyi"; an error opening or walking ends the walk with the files read so far.
std::vector<CorpusFile> read_corpus(const char* root, std::string_view extension) {
  std::vector<CorpusFile> files;
  std::error_code error;
  for (auto it = std::filesystem::recursive_directory_iterator(root, error);
       !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
    if (!it->is_regular_file() || it->path().extension() != extension) continue;
    std::ifstream in(it->path(), std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    files.push_back({std::filesystem::relative(it->path(), root).string(), std::move(text).str()});
  }
  return files;
}

// Each file's bare parse (`bare_parse`, the tree freed inside the timed part) against its
// extraction; the counters are the totals over all files, per round.
template <class Clock, class BareParse>
void time_files(benchmark::State& state, Language lang, const std::vector<CorpusFile>& files, BareParse&& bare_parse) {
  // The rules are built once, before the rounds, so their construction is never timed.
  const extract::BindingRules rules = extract::BindingRules::with_defaults();
  typename Clock::duration parse_time{};
  typename Clock::duration extract_time{};
  std::size_t bytes = 0;
  std::size_t failed = 0;
  // Bytes are summed once, as a per-round figure, so unlike the time counters they are not divided
  // by rounds.
  for (const CorpusFile& file : files) bytes += file.source.size();
  for (auto _ : state) {
    for (const CorpusFile& file : files) {
      const typename Clock::time_point start = Clock::now();
      // Both callers' callables free the tree before returning, so its teardown falls on the parse
      // side.
      bare_parse(file);
      bench::settle_freed_blocks();
      const typename Clock::time_point parsed_at = Clock::now();
      Result<graph::FileFacts> facts = extract::extract_file_with_bindings(lang, file.source, file.path, rules);
      // A failed extraction still has its time counted; the failures are summed over all rounds.
      if (!facts) ++failed;
      benchmark::DoNotOptimize(facts);
      facts = std::unexpected(VornikError::parse(""));
      bench::settle_freed_blocks();
      const typename Clock::time_point extracted_at = Clock::now();
      parse_time += parsed_at - start;
      extract_time += extracted_at - parsed_at;
    }
  }
  const auto ms = [&](typename Clock::duration total) {
    return std::chrono::duration<double, std::milli>(total).count() / static_cast<double>(state.iterations());
  };
  state.counters["files"] = static_cast<double>(files.size());
  // Divided by rounds: 6 failures over 3 rounds report 2, the failing files per round.
  state.counters["failed"] = static_cast<double>(failed) / static_cast<double>(state.iterations());
  state.counters["bytes"] = static_cast<double>(bytes);
  state.counters["parse_ms"] = ms(parse_time);
  state.counters["extract_ms"] = ms(extract_time);
  state.counters["ratio"] = ms(extract_time) / ms(parse_time);
}

// Here the bare parse is parse_file with the corpus's fixed grammar, not bench::bare_parse, so no
// Svelte or tsx choice enters; the temporary tree dies at the end of the call statement, inside
// the timed part.
void corpus_vs_parse(benchmark::State& state, const Corpus& corpus) {
  const char* root = std::getenv(corpus.variable);
  if (root == nullptr) {
    state.SkipWithError(("set " + std::string(corpus.variable) + " to a directory of source files").c_str());
    return;
  }
  time_files<std::chrono::steady_clock>(state, corpus.lang, read_corpus(root, corpus.extension),
                                        [&](const CorpusFile& file) {
                                          benchmark::DoNotOptimize(ts::parse_file(corpus.grammar(), file.source, file.path));
                                        });
}

// Every served file under VORNIK_BENCH_FILES, grouped by the language its path names, so that a
// caller (bench/extract_overhead.py) can time the same files from Python in the same run.
const BenchLanguage* bench_language(Language lang) {
  // The first kLanguages line for lang, or nullptr when the language has no generated benchmark,
  // in which case no files benchmark is registered for it.
  for (const BenchLanguage& language : kLanguages)
    if (language.lang == lang) return &language;
  return nullptr;
}

// Unlike read_corpus, a file is picked by the language Language::from_path names for its relative
// path, so every extension of that language is taken.
std::vector<CorpusFile> read_language_files(const char* root, Language lang) {
  std::vector<CorpusFile> files;
  std::error_code error;
  for (auto it = std::filesystem::recursive_directory_iterator(root, error);
       !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
    if (!it->is_regular_file()) continue;
    std::string path = std::filesystem::relative(it->path(), root).string();
    if (Language::from_path(path) != lang) continue;
    std::ifstream in(it->path(), std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    files.push_back({std::move(path), std::move(text).str()});
  }
  return files;
}

// The calling thread's CPU time: on a shared machine the time waiting for a core is left out, as
// on the Python side of bench/extract_overhead.py (time.thread_time).
struct ThreadCpuClock {
  using duration = std::chrono::nanoseconds;
  using rep = duration::rep;
  using period = duration::period;
  using time_point = std::chrono::time_point<ThreadCpuClock>;
  // A thread's CPU time never goes backwards, so the clock reports itself steady.
  static constexpr bool is_steady = true;
  // Reads CLOCK_THREAD_CPUTIME_ID, so a point is CPU time this thread has used; only differences
  // between two points taken on one thread mean anything.
  static time_point now() noexcept {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    // Seconds and nanoseconds folded into nanoseconds: 2 s and 500 ns give 2000000500.
    return time_point(duration(static_cast<rep>(now.tv_sec) * 1'000'000'000 + now.tv_nsec));
  }
};

void files_vs_parse(benchmark::State& state, const BenchLanguage& language, const char* root) {
  time_files<ThreadCpuClock>(state, language.lang, read_language_files(root, language.lang),
                             [&](const CorpusFile& file) { bench::bare_parse(language.lang, file.source, file.path); });
}

// Stops at the first matching file; called once per language at start-up, so a language with no
// files under root registers no files benchmark.
bool has_language_files(const char* root, Language lang) {
  std::error_code error;
  for (auto it = std::filesystem::recursive_directory_iterator(root, error);
       !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
    if (it->is_regular_file() && Language::from_path(std::filesystem::relative(it->path(), root).string()) == lang) {
      return true;
    }
  }
  return false;
}

// VORNIK_BENCH_WRITE_UNITS=DIR writes each language's generated file under DIR (at its bench path).
void write_units(const char* root) {
  // Svelte and JavaScript share a unit but not a path, so each gets its own file; parent
  // directories such as bench/lib for Dart are created first.
  for (const BenchLanguage& language : kLanguages) {
    const std::filesystem::path path = std::filesystem::path(root) / language.path;
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << generate(language);
  }
}

// Runs once while this file's statics are initialized: it writes units if asked, then registers
// files benchmarks, corpus benchmarks and generated benchmarks, in that order.
const bool kRegistered = [] {
  if (const char* root = std::getenv("VORNIK_BENCH_WRITE_UNITS")) write_units(root);
  // Only languages with a kLanguages line and at least one matching file under root get a files
  // benchmark.
  if (const char* root = std::getenv("VORNIK_BENCH_FILES")) {
    for (Language lang : Language::all()) {
      const BenchLanguage* language = bench_language(lang);
      if (language == nullptr || !has_language_files(root, lang)) continue;
      // The lambda captures the pointer into kLanguages and the root pointer by value, so it does
      // not depend on this loop's locals.
      benchmark::RegisterBenchmark(("extract_vs_parse_files/" + std::string(lang.as_str())).c_str(),
                                   [language, root](benchmark::State& state) { files_vs_parse(state, *language, root); })
          ->Unit(benchmark::kMillisecond);
    }
  }
  // Static so that the &corpus captured below still refers to a live entry when a benchmark runs
  // after this lambda has returned.
  static constexpr Corpus kCorpora[] = {
      {Language::Python, tree_sitter_python, ".py", "VORNIK_BENCH_PYTHON_CORPUS"},
      {Language::Rust, tree_sitter_rust, ".rs", "VORNIK_BENCH_RUST_CORPUS"},
      {Language::Go, tree_sitter_go, ".go", "VORNIK_BENCH_GO_CORPUS"},
      {Language::Java, tree_sitter_java, ".java", "VORNIK_BENCH_JAVA_CORPUS"},
      {Language::Php, tree_sitter_php, ".php", "VORNIK_BENCH_PHP_CORPUS"},
      {Language::Pascal, tree_sitter_pascal, ".pas", "VORNIK_BENCH_PASCAL_CORPUS"},
      {Language::Dart, tree_sitter_dart, ".dart", "VORNIK_BENCH_DART_CORPUS"},
  };
  for (const Corpus& corpus : kCorpora) {
    // Registered whether or not the variable is set; an unset one turns into a skip with a message
    // when the benchmark runs.
    benchmark::RegisterBenchmark(("extract_vs_parse_corpus/" + std::string(corpus.lang.as_str())).c_str(),
                                 [&corpus](benchmark::State& state) { corpus_vs_parse(state, corpus); })
        ->Unit(benchmark::kMillisecond);
  }
  for (const BenchLanguage& language : kLanguages) {
    // Captures a reference to the static kLanguages entry; extract_vs_parse generates the file
    // anew on each call.
    benchmark::RegisterBenchmark(("extract_vs_parse/" + std::string(language.lang.as_str())).c_str(),
                                 [&language](benchmark::State& state) { extract_vs_parse(state, language); })
        ->Unit(benchmark::kMillisecond);
  }
  // The value exists only to run the lambda; nothing in this file reads kRegistered.
  return true;
}();

}  // namespace

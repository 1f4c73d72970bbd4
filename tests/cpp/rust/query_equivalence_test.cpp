// Calls, type references and associated calls come from one walk of the tree, not from running
// their queries; both must agree, order included, on every shape of Rust.
#include "extract/grammars.hpp"
#include "extract/rust/passes.hpp"
#include "extract/ts.hpp"
#include "extract/ts_query.hpp"
#include "rust/rust_facts.hpp"

namespace vornik::extract::rust_testing {
namespace {

using graph::Reference;
using graph::RefRole;
using graph::TypeRefContext;

// The walk and the queries both record this path in each Reference, so equality compares it as
// well.
constexpr std::string_view kPath = "src/shapes.rs";

// The fixture covers nested fn-pointer types, closures, turbofish calls, qualified paths and a
// broken function followed by a valid one.
constexpr std::string_view kShapes = R"(use std::collections::HashMap;
pub struct Store<K: Hash, V> { map: HashMap<K, Vec<V>>, hook: fn(a: Key, b: fn(c: Key) -> Out) -> Out, t: (A, [B; 2]) }
pub struct Pair(pub Left, Right<Inner>);
enum Event { Click(Point), Key { code: KeyCode, mods: Vec<Mod> } }
trait Handler { fn handle(&self, e: Event) -> Result<(), Error>; fn name(&self) -> String { self.id().to_string() } }
impl<K, V> Store<K, V> where K: Eq {
    pub fn new(cap: usize) -> Self { Store { map: HashMap::with_capacity(cap), hook: default_hook, t: todo!() } }
    fn get(&self, key: &K) -> Option<&Vec<V>> { self.map.get(key).or_else(|| self.fallback(key)) }
    fn run(&mut self, f: impl Fn(&K, Box<dyn Iterator<Item = V>>) -> bool) {
        let cb = |x: Meters, y: Vec<Feet>| -> Total { x.add(y) };
        std::mem::drop(cb);
        Self::helper(self.map.len());
        <Self as Handler>::name(self);
        Vec::<u8>::new().push(1);
        a::b::Config::load().unwrap().apply(self);
        crate::util::log(format!("{}", 1));
        super::setup()();
        (self.hook)(k, v);
        items.iter().map(|i| i.value()).collect::<Vec<_>>();
        conn.execute(sqlx::query("SELECT 1").bind(x));
        if let Some(v) = cache.lookup(&key) { process(v) } else { retry(key) }
        match ev { Event::Click(p) => self.on_click(p), _ => Default::default() }
    }
}
fn outer(g: fn(h: fn(i: Deep) -> Deep) -> Deep) -> impl Fn(Arg) -> Ret { move |x| inner(x) }
struct Nest { f: Vec<fn(a: Vec<fn(b: Inner)>) -> Vec<Inner>>, g: <Vec<fn(x: Hidden)> as Tr>::Out, h: [u8; { fn k(m: Arr) -> Arr { m } 3 }] }
fn twice(a: fn(b: fn(c: Leaf) -> Leaf) -> Leaf, d: Vec<fn(e: Leaf)>) -> fn(f: Vec<fn(g: Leaf)>) {}
fn broken(a: Foo, ) -> { call_me(; obj.method(
fn after_error(p: Param) -> Out { Thing::make(p) }
)";


// The type references of the type query and the walk of each captured type, deduplicated.
std::vector<Reference> type_refs_by_query(const ts::ParsedTree& tree, std::string_view source) {
  Result<ts::Query> query = compile_query(tree.language(), rust::kTypeQuery, Language::Rust);
  EXPECT_TRUE(query);
  const rust::Syntax grammar(tree.language());
  std::vector<Reference> refs;
  for_each_match(tree.root(), query->get(), [&](const TSQueryMatch& match) {
    for (std::uint16_t i = 0; i < match.capture_count; ++i) {
      std::uint32_t length = 0;
      const std::string_view capture(ts_query_capture_name_for_id(query->get(), match.captures[i].index, &length));
      // The capture name picks the context: names starting "parameter" give ParameterType,
      // "return" gives ReturnType, and everything else gives Field.
      const TypeRefContext context = capture.starts_with("parameter") ? TypeRefContext::ParameterType
                                     : capture.starts_with("return")  ? TypeRefContext::ReturnType
                                                                       : TypeRefContext::Field;
      // A plain pre-order walk of the captured type, as written in the rules.
      std::vector<std::pair<TSNode, TypeRefContext>> stack{{match.captures[i].node, context}};
      // Children are pushed in reverse below, so the last pushed, the first child, is popped next.
      // This gives the pre-order source order that the walk's references must match.
      while (!stack.empty()) {
        auto [node, ctx] = stack.back();
        stack.pop_back();
        const std::string_view kind = ts_node_type(node);
        // Lifetimes and primitives are skipped together with their subtrees.
        if (kind == "lifetime" || kind == "primitive_type") continue;
        if (kind == "type_identifier") {
          push_type_ref(refs, node_text(node, source), node, kPath, ctx);
          continue;
        }
        if (kind == "scoped_type_identifier") {
          TSNode name = ts_node_child_by_field_name(node, "name", 4);
          if (ts_node_is_null(name)) continue;
          // push_type_ref may add nothing, so the qualifier is set only when a reference was
          // actually appended. Otherwise it would land on an earlier one.
          const std::size_t before = refs.size();
          push_type_ref(refs, node_text(name, source), name, kPath, ctx);
          TSNode path = ts_node_child_by_field_name(node, "path", 4);
          if (refs.size() > before && !ts_node_is_null(path)) refs.back().qualifier = std::string(node_text(path, source));
          continue;
        }
        std::vector<std::pair<TSNode, TypeRefContext>> children;
        // The base of a generic type keeps the outer context, and each type argument becomes
        // GenericArg. In `HashMap<K, Vec<V>>` HashMap is Field, while K, Vec and V are GenericArg,
        // because V inherits Vec's context.
        if (kind == "generic_type") {
          TSNode type = ts_node_child_by_field_name(node, "type", 4);
          if (!ts_node_is_null(type)) children.emplace_back(type, ctx);
          TSNode arguments = ts_node_child_by_field_name(node, "type_arguments", 14);
          if (!ts_node_is_null(arguments))
            for (std::uint32_t c = 0; c < ts_node_named_child_count(arguments); ++c)
              children.emplace_back(ts_node_named_child(arguments, c), TypeRefContext::GenericArg);
        } else {
          for (std::uint32_t c = 0; c < ts_node_named_child_count(node); ++c)
            children.emplace_back(ts_node_named_child(node, c), ctx);
        }
        stack.insert(stack.end(), children.rbegin(), children.rend());
      }
    }
  });
  // Two captures can cover the same type node, which would repeat its references. The first
  // reference with a given byte, name and context is kept, and later repeats are dropped.
  std::vector<Reference> kept;
  for (const Reference& ref : refs) {
    const bool seen = std::ranges::any_of(kept, [&](const Reference& k) {
      return k.occ.byte == ref.occ.byte && k.name == ref.name && k.type_ref_ctx == ref.type_ref_ctx;
    });
    if (!seen) kept.push_back(ref);
  }
  return kept;
}

std::vector<Reference> associated_refs_by_query(const ts::ParsedTree& tree, std::string_view source) {
  Result<ts::Query> query = compile_query(tree.language(), rust::kAssociatedCallQuery, Language::Rust);
  EXPECT_TRUE(query);
  // The query must define a `subject` capture.
  const std::uint32_t subject = *capture_id(query->get(), "subject");
  std::vector<Reference> refs;
  for_each_match(tree.root(), query->get(), [&](const TSQueryMatch& match) {
    for (std::uint16_t i = 0; i < match.capture_count; ++i) {
      if (match.captures[i].index != subject) continue;
      const std::string_view text = node_text(match.captures[i].node, source);
      // Names shorter than 3 characters are skipped. The qualifier is the text before the last
      // `::`, so `a::b::Config` gets "a::b".
      const std::string_view name = simple_type_name(text, "::");
      if (name.size() < 3) continue;
      push_type_ref(refs, name, match.captures[i].node, kPath, TypeRefContext::Other);
      if (const std::size_t last = text.rfind("::"); last != std::string_view::npos)
        refs.back().qualifier = std::string(text.substr(0, last));
    }
  });
  return refs;
}

// Query-built references carry no scope, so the walked references have theirs cleared before
// comparing. Each one is copied.
std::vector<Reference> without_scopes(const graph::FileFacts& facts, auto&& keep) {
  std::vector<Reference> out;
  for (Reference ref : facts.references) {
    if (!keep(ref)) continue;
    ref.scope.reset();
    out.push_back(std::move(ref));
  }
  return out;
}

TEST(RustQueryEquivalence, CallsTypesAndAssociatedCallsMatchTheQueries) {
  const graph::FileFacts facts = extract(kShapes, kPath);
  std::optional<ts::ParsedTree> tree = ts::parse_text(tree_sitter_rust(), kShapes);
  ASSERT_TRUE(tree);
  // Confirms the broken lines really produce error nodes, so agreement covers error recovery too.
  EXPECT_TRUE(ts_node_has_error(tree->root()));  // the fixture holds broken code too

  // The call query comes first. The self-receiver and receiver-qualifier passes then mark those
  // same call references in place, matching the walk's single list.
  Result<std::vector<Reference>> calls = collect_call_references(tree->root(), tree->language(), rust::kCallQuery,
                                                                 Language::Rust, kShapes, kPath);
  ASSERT_TRUE(calls) << calls.error().text();
  ASSERT_TRUE(mark_self_receiver_calls(tree->root(), tree->language(), rust::kSelfQuery, Language::Rust, kShapes,
                                       *calls, std::nullopt));
  ASSERT_TRUE(mark_receiver_qualifier_calls(tree->root(), tree->language(), rust::kReceiverQuery, Language::Rust,
                                            kShapes, *calls));
  const std::vector<Reference> walked_calls =
      without_scopes(facts, [](const Reference& ref) { return ref.role == RefRole::Call; });
  EXPECT_EQ(walked_calls, *calls);
  // The lower bounds stop the equality checks from passing on empty or nearly empty lists.
  EXPECT_GT(walked_calls.size(), 30u);

  const std::vector<Reference> walked_types = without_scopes(facts, [](const Reference& ref) {
    // SQL references (cross_artifact) and associated-call references (context Other) are left out
    // of the type comparison.
    return ref.role == RefRole::TypeRef && !ref.cross_artifact && ref.type_ref_ctx != TypeRefContext::Other;
  });
  EXPECT_EQ(walked_types, type_refs_by_query(*tree, kShapes));
  EXPECT_GT(walked_types.size(), 40u);

  const std::vector<Reference> walked_associated = without_scopes(facts, [](const Reference& ref) {
    return ref.role == RefRole::TypeRef && ref.type_ref_ctx == TypeRefContext::Other;
  });
  EXPECT_EQ(walked_associated, associated_refs_by_query(*tree, kShapes));
  EXPECT_GE(walked_associated.size(), 5u);
}

TEST(RustQueryEquivalence, QueryTextsCompileWithTheirCaptures) {
  // check_queries compiles every Rust query text and checks its captures.
  EXPECT_TRUE(frame::check_queries(tree_sitter_rust(), Language::Rust, rust::kQueries));
  // A broken text reports the system's query error, tagged rust.
  Result<ts::Query> broken = compile_query(tree_sitter_rust(), "\n(call_expression function: (nope) @callee)\n", Language::Rust);
  ASSERT_FALSE(broken);
  // Row 2 comes from the text's leading newline. Column 29 is the 1-based position of `nope`.
  EXPECT_EQ(broken.error().text(), "invalid tree-sitter query for `rust`: Query error at 2:29. Invalid node type nope");
}

}  // namespace
}  // namespace vornik::extract::rust_testing

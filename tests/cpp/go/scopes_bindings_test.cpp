// Go scopes (module, functions, blocks) and local and parameter bindings with type names.
#include "go/go_fixture.hpp"

namespace vornik::extract::go_testing {
namespace {

constexpr std::string_view kScopes = R"(package p

var handler = func(req Request) {
	inner := req
}

func (s *Store) Get(key string) (v Value, err error) {
	if x := load(); x {
		y := 2
	}
	for i, item := range items {
		switch item {
		case 1:
			z := 3
		}
	}
	var p *Server
	var n, m = T{}, &U{}
	var w, _, q = V{}, 1, pkg.Opt{}
	const c = 1
	_, e := f()
	a, b := Point{}, &Point{}
	cfg := pkg.Options{}
	xs := []Item{}
	var gen Box[Item]
	go func(ch chan int, rest ...*Item) {}(nil)
}

func Declared(int, _ string)
)";

std::string span_of(std::string_view head, std::string_view last, int nth = 0) {
  const std::uint64_t start = offset_of(kScopes, head, nth);
  return std::to_string(start) + ".." + std::to_string(kScopes.find(last, start) + last.size());
}

std::string at(std::string_view needle, int nth = 0) { return "@" + std::to_string(offset_of(kScopes, needle, nth)); }

TEST(GoScopes, FunctionsAndBlocksUnderTheModule) {
  const graph::FileFacts facts = extract(kScopes);
  const std::vector<std::string> expected = {
      "Module 0.." + std::to_string(kScopes.size()) + " parent=-",
      "Function " + span_of("func(req", "\n}") + " parent=0",
      // The whole declaration, header included; its body block is no scope of its own.
      "Function " + span_of("func (s *Store)", "\n}") + " parent=0",
      // The if's initialiser lies outside its block.
      "Block " + span_of("{\n\t\ty := 2", "\t}") + " parent=2",
      "Block " + span_of("{\n\t\tswitch", "\n\t}") + " parent=2",
      // Case clauses open no scope.
      "Function " + span_of("func(ch", "{}") + " parent=2",
      // A declaration without a body is a scope with nothing below.
      "Function " + span_of("func Declared", "string)") + " parent=0",
  };
  EXPECT_EQ(scopes_of(facts), expected);
}

TEST(GoBindings, ParametersReceiverAndLocalsInWalkOrder) {
  const graph::FileFacts facts = extract(kScopes);
  const std::vector<std::string> expected = {
      // The top-level variable is a symbol; its literal's parameter is bound.
      "Param req" + at("req") + " scope=1 type=Request",
      "Local inner" + at("inner") + " scope=1",
      // Parameters, then the receiver; named results bind nothing.
      "Param key" + at("key") + " scope=2 type=string",
      "Param s" + at("s *Store") + " scope=2 type=Store",
      "Local x" + at("x :=") + " scope=2",
      "Local y" + at("y :=") + " scope=3",
      "Local i" + at("i, item") + " scope=2",
      "Local item" + at("item :=") + " scope=2",
      "Local z" + at("z :=") + " scope=4",
      "Local p" + at("p *Server") + " scope=2 type=Server",
      // Composite literals by position; &U{} is no composite literal.
      "Local n" + at("n, m") + " scope=2 type=T",
      "Local m" + at("m =") + " scope=2",
      "Local w" + at("w, _") + " scope=2 type=V",
      "Local q" + at("q =") + " scope=2 type=Opt",
      "Local c" + at("c = 1") + " scope=2",
      "Local e" + at("e :=") + " scope=2",
      "Local a" + at("a, b") + " scope=2 type=Point",
      "Local b" + at("b :=") + " scope=2",
      "Local cfg" + at("cfg") + " scope=2 type=Options",
      "Local xs" + at("xs") + " scope=2",
      "Local gen" + at("gen") + " scope=2 type=Box",
      // A variadic parameter takes its element type.
      "Param ch" + at("ch chan") + " scope=5",
      "Param rest" + at("rest") + " scope=5 type=Item",
      // Without a body: `int, _ string` declares the names int and _ of type string.
      "Param int" + at("int, _") + " scope=6 type=string",
  };
  EXPECT_EQ(local_bindings(facts), expected);
}

TEST(GoBindings, TopLevelNamesAreSymbolsNotLocals) {
  const std::string_view source =
      "package p\nvar top, other = 1, 2\nconst lim = 3\nvar (\n\tgrouped = 4\n)\n"
      "func f() {\n\tconst inner = 5\n}\n";
  const graph::FileFacts facts = extract(source);
  EXPECT_EQ(local_bindings(facts),
            (std::vector<std::string>{"Local inner@" + std::to_string(offset_of(source, "inner")) + " scope=1"}));
}

TEST(GoBindings, RangeWithAssignmentBindsLikeShortDeclaration) {
  const std::string_view source = "package p\nfunc f() {\n\tfor k, _ = range m {}\n\tfor range m {}\n}\n";
  const graph::FileFacts facts = extract(source);
  EXPECT_EQ(local_bindings(facts),
            (std::vector<std::string>{"Local k@" + std::to_string(offset_of(source, "k,")) + " scope=1"}));
}

}  // namespace
}  // namespace vornik::extract::go_testing

// Python base classes: IsImplementation references, wherever the class stands.
#include "python/facts.hpp"

namespace vornik::extract::testing {
namespace {

TEST(PythonInheritance, NamesTheBasesOfEveryClass) {
  constexpr std::string_view source =
      "class Plain: pass\n"
      "def build():\n"
      "    class Local(Base, mod.sub.Mixin, Generic[T], make(), metaclass=Meta):\n"
      "        class Inner(X): pass\n";
  const graph::FileFacts facts = extract(source);
  // A dotted base is named by its last name and stands where the dotted name begins; short
  // names are kept; subscripts, calls and keywords give nothing.
  const std::vector<std::string> expected = {
      "Base@" + std::to_string(offset_of(source, "Base")),
      "Mixin@" + std::to_string(offset_of(source, "mod.sub.Mixin")),
      "X@" + std::to_string(offset_of(source, "X)")),
  };
  EXPECT_EQ(refs_of(facts, graph::RefRole::IsImplementation), expected);
}

}  // namespace
}  // namespace vornik::extract::testing

// The module functions: extraction, resolution and the language of a path. Each converts its
// arguments, calls the library and writes the result; errors leave through convert's table.
#include "functions.hpp"

#include <array>

#include "convert.hpp"
#include "facts_writer.hpp"
#include "extract/dispatch.hpp"
#include "core/lang.hpp"
#include "resolve/resolve.hpp"

namespace vornik::py {

namespace {

// The language comes from the file path alone, never from the source text. An unrecognised path
// raises before any parsing happens. An extraction failure is raised with the library's own error.
// A success is written by write_facts.
Ref extract_facts(std::string_view file, std::string_view source, const extract::BindingRules& rules) {
  std::optional<Language> lang = Language::from_path(file);
  if (!lang) return raise(VornikError::unsupported_language(std::string(file)));
  auto facts = extract::extract_file_with_bindings(*lang, source, file, rules);
  if (!facts) return raise(facts.error());
  return write_facts(*facts);
}

// The last number in a Signature counts the leading names that must be given. Later names may be
// absent and stay null in the bound array, as build_graph's tier and extract_with_bindings'
// custom_rules are.
constexpr std::array<const char*, 2> kExtractNames = {"file", "source"};
constexpr Signature kExtract{"extract()", kExtractNames, 2};

// Each early empty Ref follows a helper that has already set the Python error. File is converted
// before source, so a bad file is reported first.
PyObject* py_extract(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return guard([&]() -> Ref {
    std::array<PyObject*, 2> arg{};
    if (!bind_arguments(kExtract, args, nargs, kwnames, arg)) return {};
    auto file = text_argument(arg[0], "file");
    if (!file) return {};
    auto source = text_argument(arg[1], "source");
    if (!source) return {};
    // Plain extract runs with empty rules, so no query-binding rule applies, unlike
    // extract_with_bindings, which starts from the defaults.
    return extract_facts(*file, *source, extract::BindingRules{});
  });
}

constexpr std::array<const char*, 3> kExtractWithBindingsNames = {"file", "source", "custom_rules"};
constexpr Signature kExtractWithBindings{"extract_with_bindings()", kExtractWithBindingsNames, 2};

PyObject* py_extract_with_bindings(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return guard([&]() -> Ref {
    std::array<PyObject*, 3> arg{};
    if (!bind_arguments(kExtractWithBindings, args, nargs, kwnames, arg)) return {};
    auto file = text_argument(arg[0], "file");
    if (!file) return {};
    auto source = text_argument(arg[1], "source");
    if (!source) return {};
    // The defaults are built once, on the first call, and every later call reuses them.
    static const extract::BindingRules kDefaults = extract::BindingRules::with_defaults();
    // An omitted custom_rules and an explicit None both mean the defaults alone.
    if (arg[2] == nullptr || arg[2] == Py_None) return extract_facts(*file, *source, kDefaults);
    // Every rule is read before any is checked, and a bad rule is reported before a bad path.
    auto custom = read_custom_rules(arg[2]);
    if (!custom) return raise(custom.error());
    // Custom rules are appended to a copy of the defaults, so kDefaults stays unchanged across
    // calls.
    extract::BindingRules rules = kDefaults;
    for (RawRule& rule : *custom) {
      // Tags are checked in list order, and the first unknown tag stops the call. The construct is
      // moved out because custom is not read again.
      std::optional<Language> lang = Language::from_tag(rule.lang);
      if (!lang) return raise_value_error("unknown language tag " + quoted(rule.lang));
      rules.rules.push_back({std::move(rule.construct), rule.sql_arg, *lang});
    }
    return extract_facts(*file, *source, rules);
  });
}

constexpr std::array<const char*, 2> kBuildGraphNames = {"files", "tier"};
constexpr Signature kBuildGraph{"build_graph()", kBuildGraphNames, 1};

PyObject* py_build_graph(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return guard([&]() -> Ref {
    std::array<PyObject*, 2> arg{};
    if (!bind_arguments(kBuildGraph, args, nargs, kwnames, arg)) return {};
    // With no tier argument, the "name" tier is used.
    std::string_view tier_name = "name";
    if (arg[1] != nullptr) {
      auto tier = text_argument(arg[1], "tier");
      if (!tier) return {};
      tier_name = *tier;
    }
    // The tier's type is checked before files, but its name is checked after. A bad files value is
    // therefore reported before an unknown tier name.
    auto files = read_files(arg[0]);
    if (!files) return raise(files.error());
    std::optional<resolve::Tier> tier = resolve::tier_from_name(tier_name);
    if (!tier) return raise_value_error("unknown tier " + quoted(tier_name) + "; expected \"name\" or \"scope\"");
    auto graph = resolve::resolve(std::move(*files), *tier);
    if (!graph) return raise(graph.error());
    return Writer().graph(*graph);
  });
}

constexpr std::array<const char*, 1> kLanguageOfNames = {"path"};
constexpr Signature kLanguageOf{"language_of()", kLanguageOfNames, 1};

PyObject* py_language_of(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return guard([&]() -> Ref {
    std::array<PyObject*, 1> arg{};
    if (!bind_arguments(kLanguageOf, args, nargs, kwnames, arg)) return {};
    auto path = text_argument(arg[0], "path");
    if (!path) return {};
    std::optional<Language> lang = Language::from_path(*path);
    // An unrecognised path gives None here instead of raising, as extract does.
    if (!lang) return Ref::borrow(Py_None);
    const std::string_view tag = lang->as_str();
    return Ref::steal(PyUnicode_FromStringAndSize(tag.data(), static_cast<Py_ssize_t>(tag.size())));
  });
}

// The cast passes through void(*)(void) to turn a fastcall function into the PyCFunction the table
// needs. The METH_FASTCALL | METH_KEYWORDS flags make the interpreter call it with its real
// signature.
template <auto Function>
PyCFunction fast(void) {
  return reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)(void)>(Function));
}

// The table has no null sentinel entry; the span from module_functions carries its length. The
// "\n--\n\n" after each signature line lets the interpreter read that line as the text signature.
PyMethodDef kFunctions[] = {
    {"extract", fast<py_extract>(), METH_FASTCALL | METH_KEYWORDS, "extract(file, source)\n--\n\n"},
    {"extract_with_bindings", fast<py_extract_with_bindings>(), METH_FASTCALL | METH_KEYWORDS,
     "extract_with_bindings(file, source, custom_rules=None)\n--\n\n"
     "Extract facts AND cross-artifact code\u2192SQL references. Applies the built-in\n"
     "query-binding rules (sqlx/diesel/knex/execute/\u2026); `custom_rules` (optional)\n"
     "registers project-specific constructs on top of the defaults."},
    {"build_graph", fast<py_build_graph>(), METH_FASTCALL | METH_KEYWORDS, "build_graph(files, tier=\"name\")\n--\n\n"},
    {"language_of", fast<py_language_of>(), METH_FASTCALL | METH_KEYWORDS, "language_of(path)\n--\n\n"},
};

}  // namespace

// The span views the static array, so it stays valid for the whole process.
std::span<PyMethodDef> module_functions() { return kFunctions; }

}  // namespace vornik::py

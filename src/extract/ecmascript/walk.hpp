// The walker of the TypeScript/JavaScript front end: one pre-order walk that feeds every
// reference, scope and binding pass, each into its own list, so the lists come out exactly as
// separate walks would make them. The scopes and bindings are in walk.cpp, the references in
// references.cpp.
#pragma once

#include <tree_sitter/api.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "extract/ecmascript/passes.hpp"
#include "extract/frame/walker.hpp"

namespace vornik::extract::ecmascript {

/// What a node hands to its children.
struct Frame {
  TSNode node;
  Kind kind = Kind::Other;
  TSFieldId field = 0;         // under which the node hangs in its parent; 0 for none or when no pass reads it
  std::uint64_t scope = 0;     // the scope its children lie in
  bool scope_visible = true;   // reached by the scope walk
  bool scope_owner = false;    // a function: only its body is walked on for scopes
  bool in_string = false;      // inside a string literal, where nothing is collected
};

class Walker : public frame::Walker<Syntax> {
 public:
  Walker(const frame::Input<Syntax>& in, std::string_view module_id_text, const BindingRules* rules)
      : frame::Walker<Syntax>(in, module_id_text), lang_(in.ctx.lang), rules_(rules) {}

  Frame visit(TSNode node, frame::FieldOf field, const std::vector<Frame>& ancestors);

  /// The lists in the order the facts give them: the CommonJS imports after the ES ones, the
  /// property reads after the identifier reads, the query bindings after the writes.
  frame::WalkResult take() &&;

 private:
  // --- references (references.cpp) -----------------------------------------------------------
  void add_references(const Frame& at, const Frame* parent, const Frame* grandparent);
  void call_at_callee(TSNode callee, std::optional<TSNode> member);
  void push_inheritance(TSNode type);
  void inheritance_of_interface(TSNode node);
  void inheritance_of_class(TSNode node);
  void es_import(TSNode statement);
  void commonjs_import(TSNode callee, const Frame& call_frame, const Frame* parent);
  void type_references(const Frame& at);
  void identifier_read(const Frame& at, const Frame& parent);
  void property_read(const Frame& at, const Frame* parent);
  void query_bindings(TSNode call, TSNode callee);

  // --- bindings (walk.cpp) --------------------------------------------------------------------
  void add_bindings(const Frame& at);
  std::optional<std::string> type_annotation_name(TSNode node) const;
  std::optional<std::string> variable_declarator_type_name(TSNode declarator) const;

  struct TypeItem {
    TSNode node;
    graph::TypeRefContext context;
  };

  Language lang_;
  const BindingRules* rules_;
  std::vector<graph::Reference> commonjs_imports_, property_reads_, query_bindings_;  // folded in by take()
  std::vector<TypeItem> type_stack_;  // reused by type_references
};

}  // namespace vornik::extract::ecmascript

// How far a scope walk reaches into an owner: a function or a type opens its scope and passes on
// only the part that holds its code, so that its name, parameters and attributes open no scope of
// their own. A front end names the parts (OwnerParts) and gives its owners their modes; the step
// from a node's mode to its children's is taken here.
#pragma once

#include <tree_sitter/api.h>

#include <algorithm>
#include <cstdint>
#include <span>

namespace vornik::extract::frame {

/// How the scope walk treats a node's children.
enum class ChildScopes : std::uint8_t {
  Walk,             // each child is walked and may open a scope
  Hide,             // nothing below is walked
  OnlyBody,         // an owner: only its child under the `body` field is looked at
  FirstStatements,  // a body: only its first statements child passes its children on
  TypeBodies,       // a type: only its type bodies pass their children on
};

/// What a node hands its children in the scope walk.
struct ChildReach {
  ChildScopes scopes = ChildScopes::Walk;
  bool statements_taken = false;  // FirstStatements: the first statements child was seen
};

/// The parts of an owner that the modes name, in a language's grammar.
template <class Kind>
struct OwnerParts {
  TSFieldId body = 0;                           // OnlyBody: the field of the part looked at
  ChildScopes body_scopes = ChildScopes::Walk;  // OnlyBody: how that part treats its children
  Kind statements{};                            // FirstStatements: the kind of the part walked on
  std::span<const Kind> type_bodies{};          // TypeBodies: the kinds of the parts walked on
};

/// Sets how `self`, a node of `kind` under `field` (0 when none) of `parent`, treats its children,
/// as the parent's mode decides. True when the parent walks every child: `self` is then looked at
/// as any node is, and may open a scope and take an owner's mode.
template <class Kind>
bool reach_child(ChildReach& self, Kind kind, TSFieldId field, ChildReach& parent, const OwnerParts<Kind>& parts) {
  switch (parent.scopes) {
    case ChildScopes::Walk:
      return true;
    case ChildScopes::Hide:
      self.scopes = ChildScopes::Hide;
      return false;
    case ChildScopes::OnlyBody:
      // The body itself opens nothing; its children lie in the owner's scope.
      self.scopes = field == parts.body ? parts.body_scopes : ChildScopes::Hide;
      return false;
    case ChildScopes::FirstStatements:
      if (kind == parts.statements && !parent.statements_taken) {
        parent.statements_taken = true;
        self.scopes = ChildScopes::Walk;
      } else {
        self.scopes = ChildScopes::Hide;
      }
      return false;
    case ChildScopes::TypeBodies:
      self.scopes = std::ranges::find(parts.type_bodies, kind) != parts.type_bodies.end() ? ChildScopes::Walk
                                                                                          : ChildScopes::Hide;
      return false;
  }
  return false;
}

}  // namespace vornik::extract::frame

// Binding lookup for every reference of a file in one walk over its scope tree: each name keeps
// a stack of the enclosing scopes that bind it, so a lookup never visits scopes without the name.
#include "resolve/incremental/binding_lookup.hpp"

#include <algorithm>
#include <numeric>

#include "resolve/buckets.hpp"
#include "resolve/interner.hpp"

namespace vornik::resolve::incremental {

using graph::BindingKind;
using graph::FileFacts;

namespace {

constexpr std::uint32_t kNone = ~std::uint32_t{0};

// A binding's rank among visible ones: the greater intro wins, then the later position.
struct Rank {
  std::uint64_t intro = 0;
  std::uint32_t pos = kNone;
  bool is_set() const noexcept { return pos != kNone; }
  friend auto operator<=>(const Rank&, const Rank&) = default;
};

// The bindings of one name in one scope.
struct Group {
  std::uint32_t name = 0;
  Rank fixed;                         // best Param, Import or Definition binding: visible everywhere
  std::uint32_t locals_begin = 0;     // Local bindings, ascending rank, in `locals`
  std::uint32_t locals_end = 0;
};

// A group on its name's stack. `from` is the least byte at which the group has a visible binding
// (0 with a fixed one); `jump` is the position of a group further down, or none, and `least_from`
// the least `from` of this group and those between it and `jump`.
struct Binder {
  std::uint64_t from = 0;
  std::uint64_t least_from = 0;
  std::uint32_t group = 0;
  std::uint32_t jump = kNone;
};

struct Frame {
  std::uint32_t scope;
  std::uint32_t next_child;
};

}  // namespace

struct BindingScratch::Buffers {
  Interner name_ids;
  std::vector<std::uint32_t> name_of;
  std::vector<std::uint32_t> order;
  std::vector<Group> groups;
  std::vector<std::uint64_t> group_scope;
  std::vector<Rank> locals;
  std::vector<std::uint32_t> query_name;
  Buckets groups_of_scope;
  Buckets queries_of_scope;
  Buckets children;
  std::vector<std::vector<Binder>> binders;  // per name; every stack is empty between files
  std::vector<Frame> walk;
};

BindingScratch::BindingScratch() : buffers_(std::make_unique<Buffers>()) {}
BindingScratch::~BindingScratch() = default;

std::vector<std::optional<std::uint32_t>> lookup_bindings(const FileFacts& facts,
                                                          std::span<const BindingQuery> queries) {
  std::vector<std::optional<std::uint32_t>> found;
  BindingScratch scratch;
  lookup_bindings(facts, queries, found, scratch);
  return found;
}

void lookup_bindings(const FileFacts& facts, std::span<const BindingQuery> queries,
                     std::vector<std::optional<std::uint32_t>>& found, BindingScratch& scratch) {
  found.assign(queries.size(), std::nullopt);
  const auto& scopes = facts.scopes;
  const auto& bindings = facts.bindings;
  if (scopes.empty() || bindings.empty() || queries.empty()) return;
  BindingScratch::Buffers& buf = scratch.buffers();

  Interner& name_ids = buf.name_ids;
  name_ids.clear();
  std::vector<std::uint32_t>& name_of = buf.name_of;
  name_of.resize(bindings.size());
  for (std::uint32_t pos = 0; pos < bindings.size(); ++pos) name_of[pos] = name_ids.intern(bindings[pos].name);

  // Sort the bindings by scope, name, intro and position: each group is then one run.
  std::vector<std::uint32_t>& order = buf.order;
  order.resize(bindings.size());
  std::iota(order.begin(), order.end(), 0u);
  std::ranges::sort(order, [&](std::uint32_t a, std::uint32_t b) {
    const auto& x = bindings[a];
    const auto& y = bindings[b];
    if (x.scope != y.scope) return x.scope < y.scope;
    if (name_of[a] != name_of[b]) return name_of[a] < name_of[b];
    if (x.intro != y.intro) return x.intro < y.intro;
    return a < b;
  });
  std::vector<Group>& groups = buf.groups;
  std::vector<std::uint64_t>& group_scope = buf.group_scope;
  std::vector<Rank>& locals = buf.locals;
  groups.clear();
  group_scope.clear();
  locals.clear();
  for (std::size_t run = 0; run < order.size();) {
    const std::uint64_t scope = bindings[order[run]].scope;
    const std::uint32_t name = name_of[order[run]];
    Group group{name, {}, static_cast<std::uint32_t>(locals.size()), 0};
    for (; run < order.size() && bindings[order[run]].scope == scope && name_of[order[run]] == name; ++run) {
      const std::uint32_t pos = order[run];
      const Rank rank{bindings[pos].intro, pos};
      if (bindings[pos].kind == BindingKind::Local)
        locals.push_back(rank);
      else
        group.fixed = rank;  // the run ascends, so the last one ranks highest
    }
    group.locals_end = static_cast<std::uint32_t>(locals.size());
    groups.push_back(group);
    group_scope.push_back(scope);
  }
  Buckets& groups_of_scope = buf.groups_of_scope;
  groups_of_scope.assign(scopes.size(), groups.size(), [&](std::size_t g) { return group_scope[g]; });

  // Queries whose name no binding carries find nothing and are left out of the walk.
  std::vector<std::uint32_t>& query_name = buf.query_name;
  query_name.assign(queries.size(), kNone);
  for (std::uint32_t q = 0; q < queries.size(); ++q)
    if (auto name = name_ids.find(queries[q].name)) query_name[q] = *name;
  Buckets& queries_of_scope = buf.queries_of_scope;
  queries_of_scope.assign(scopes.size(), queries.size(), [&](std::size_t q) {
    return query_name[q] == kNone ? scopes.size() : queries[q].scope;
  });
  Buckets& children = buf.children;
  children.assign(scopes.size(), scopes.size(), [&](std::size_t s) {
    return scopes[s].parent ? *scopes[s].parent : scopes.size();
  });

  auto winner = [&](const Group& group, std::uint64_t byte) {
    Rank best = group.fixed;
    const auto first = locals.begin() + group.locals_begin;
    const auto last = locals.begin() + group.locals_end;
    auto visible_end = std::upper_bound(first, last, byte, [](std::uint64_t b, const Rank& r) { return b < r.intro; });
    if (visible_end != first) {
      const Rank& local = *(visible_end - 1);
      if (!best.is_set() || best < local) best = local;
    }
    return best;
  };

  // Pre-order walk of the scope forest with an explicit stack; entering a scope pushes its groups
  // on their names' stacks, leaving it pops them. A lookup wants the innermost group visible at
  // its byte; skip links over each stack (with the least `from` byte they pass) let it jump over
  // runs of groups that are not visible yet, so deep nests of hidden bindings stay cheap.
  std::vector<std::vector<Binder>>& binders = buf.binders;
  if (binders.size() < name_ids.size()) binders.resize(name_ids.size());
  std::vector<Frame>& walk = buf.walk;
  walk.clear();
  auto push_binder = [&](std::vector<Binder>& stack, std::uint32_t g) {
    const Group& group = groups[g];
    const std::uint64_t from = group.fixed.is_set() ? 0 : locals[group.locals_begin].intro;
    Binder binder{from, from, g, kNone};
    if (!stack.empty()) {
      // Skew-binary jumps: two equal jumps below combine into one twice as long.
      const auto below = static_cast<std::uint32_t>(stack.size() - 1);
      const Binder& parent = stack[below];
      const std::uint32_t parent_depth = below + 1;
      const std::uint32_t jump_depth = parent.jump == kNone ? 0 : parent.jump + 1;
      const std::uint32_t jump_jump_depth =
          parent.jump == kNone || stack[parent.jump].jump == kNone ? 0 : stack[parent.jump].jump + 1;
      if (parent.jump != kNone && parent_depth - jump_depth == jump_depth - jump_jump_depth) {
        binder.jump = stack[parent.jump].jump;
        binder.least_from = std::min({from, parent.least_from, stack[parent.jump].least_from});
      } else {
        binder.jump = below;
      }
    }
    stack.push_back(binder);
  };
  // The innermost group of `stack` visible at `byte`: its `from` is at most the byte.
  auto innermost_visible = [&](const std::vector<Binder>& stack, std::uint64_t byte) -> std::uint32_t {
    std::uint32_t at = stack.empty() ? kNone : static_cast<std::uint32_t>(stack.size() - 1);
    while (at != kNone) {
      const Binder& binder = stack[at];
      if (binder.from <= byte) return binder.group;
      // Everything from `at` down to just above its jump target starts after the byte.
      at = binder.least_from > byte ? binder.jump : (at == 0 ? kNone : at - 1);
    }
    return kNone;
  };
  auto enter = [&](std::uint32_t scope) {
    for (std::uint32_t g : groups_of_scope.of(scope)) push_binder(binders[groups[g].name], g);
    for (std::uint32_t q : queries_of_scope.of(scope)) {
      const std::uint32_t g = innermost_visible(binders[query_name[q]], queries[q].byte);
      if (g != kNone) found[q] = winner(groups[g], queries[q].byte).pos;
    }
    walk.push_back({scope, 0});
  };
  for (std::uint32_t root = 0; root < scopes.size(); ++root) {
    if (scopes[root].parent) continue;
    enter(root);
    while (!walk.empty()) {
      Frame& frame = walk.back();
      const auto kids = children.of(frame.scope);
      if (frame.next_child < kids.size()) {
        enter(kids[frame.next_child++]);
        continue;
      }
      for (std::uint32_t g : groups_of_scope.of(frame.scope)) binders[groups[g].name].pop_back();
      walk.pop_back();
    }
  }
}

}  // namespace vornik::resolve::incremental

// Interned symbols and the persistent scope map.
#include "runtime/scope.hpp"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "runtime/symbol.hpp"
#include "runtime/value.hpp"

namespace kest {
namespace {

using Model = std::map<Symbol, double>;

// The prefix keeps these names apart from names interned by other tests, and repeated calls with
// the same i are expected to return the same symbol.
Symbol sym(int i) { return intern("scope_test_" + std::to_string(i)); }

// Fills a map and its model with names 0..n-1 bound to their index.
std::pair<ScopeMap, Model> filled(int n) {
  // The map and the std::map model are filled in step, so later checks can compare the map under
  // test against a plain container holding the same bindings.
  ScopeMap map;
  Model model;
  for (int i = 0; i < n; ++i) {
    map.insert(sym(i), Value::number(i));
    model[sym(i)] = i;
  }
  return {map, model};
}

// Checks size, every lookup both ways, and that for_each visits exactly the model.
void expect_same(const ScopeMap& map, const Model& model) {
  // ASSERT stops the helper on a size mismatch, so one wrong count does not set off a failure for
  // every key in the loop below.
  ASSERT_EQ(map.size(), model.size());
  EXPECT_EQ(map.empty(), model.empty());
  for (const auto& [key, number] : model) {
    // Every model entry must be found with an equal number; the key's name is streamed into each
    // failure to show which binding went wrong.
    const Value* found = map.find(key);
    ASSERT_NE(found, nullptr) << symbol_name(key);
    ASSERT_TRUE(found->is_number()) << symbol_name(key);
    EXPECT_EQ(found->num(), number) << symbol_name(key);
  }
  Model seen;
  // emplace returns false for a key already seen, which catches a traversal that visits a key
  // twice; the equality check after the loop catches keys that were missed or invented.
  map.for_each([&](Symbol key, const Value& value) {
    EXPECT_TRUE(seen.emplace(key, value.num()).second) << "visited twice: " << symbol_name(key);
  });
  EXPECT_EQ(seen, model);
}

TEST(Symbols, InternIsStableAndRoundTrips) {
  // The names include the empty string, non-ASCII text in three scripts and a name with colons;
  // each must get a nonzero id, the same id on a second intern, its exact text back, and an id no
  // other name shares.
  const std::vector<std::string> names = {"x", "count", "x1", "", "пи", "圆周率", "פאי", "a::b"};
  std::map<Symbol, std::string> ids;
  for (const std::string& name : names) {
    const Symbol s = intern(name);
    EXPECT_NE(s, 0u) << name;
    EXPECT_EQ(intern(name), s) << name;
    EXPECT_EQ(symbol_name(s), name);
    EXPECT_TRUE(ids.emplace(s, name).second) << "shared id: " << name;
  }
  // Views handed out earlier stay valid while the table grows.
  const std::string_view early = symbol_name(intern("early_name"));
  for (int i = 0; i < 5000; ++i) intern("growth_" + std::to_string(i));
  EXPECT_EQ(early, "early_name");
}

TEST(Symbols, ThreadsInterningTheSameNamesAgree) {
  constexpr int kThreads = 8;
  constexpr int kNames = 2000;
  std::vector<std::vector<Symbol>> got(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    got[t].resize(kNames);
    // t is captured by value and got by reference; each thread writes only its own got[t], and all
    // threads are joined before any vector is read.
    threads.emplace_back([t, &got] {
      for (int i = 0; i < kNames; ++i) {
        // Each thread walks the names from a different start.
        const int n = (i + t * 251) % kNames;
        got[t][n] = intern("threaded_" + std::to_string(n));
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  // Identical vectors mean concurrent interning never gave two different ids to one name.
  for (int t = 1; t < kThreads; ++t) EXPECT_EQ(got[t], got[0]);
  for (int n = 0; n < kNames; ++n)
    EXPECT_EQ(symbol_name(got[0][n]), "threaded_" + std::to_string(n));
}

// On an empty map every lookup and removal must report absence rather than fail.
TEST(ScopeMap, EmptyMap) {
  ScopeMap map;
  EXPECT_TRUE(map.empty());
  EXPECT_EQ(map.find(sym(1)), nullptr);
  EXPECT_EQ(map.find_mut(sym(1)), nullptr);
  EXPECT_FALSE(map.remove(sym(1)).has_value());
  expect_same(map, {});
}

// One operation on a map holding names 0..n-1 (bound to their index).
struct OpCase {
  const char* what;
  enum Kind { Insert, Remove, Mutate } kind;
  // A negative name stands for the highest name in the map, n - 1, and is resolved per size.
  int name;
  double number;                 // bound by Insert / Mutate
  // An empty optional means the name is expected to be absent.
  std::optional<double> result;  // what Remove returns, or what find_mut found
};

TEST(ScopeMap, SingleOperationsAtEverySize) {
  const std::vector<OpCase> cases = {
      {"insert new name", OpCase::Insert, 100000, 7, {}},
      {"insert replaces", OpCase::Insert, 0, 7, {}},
      {"remove present", OpCase::Remove, 0, 0, 0},
      {"remove last-bound", OpCase::Remove, -1, 0, {}},
      {"remove absent", OpCase::Remove, 100000, 0, {}},
      {"find_mut present", OpCase::Mutate, 0, 9, 0},
      {"find_mut absent", OpCase::Mutate, 100000, 9, {}},
  };
  // Sizes run from one entry to several thousand, so each operation is tried on small and large
  // maps alike.
  for (const int n : {1, 2, 5, 33, 50, 1000, 5000}) {
    for (const OpCase& c : cases) {
      SCOPED_TRACE(std::string(c.what) + " in " + std::to_string(n));
      // Each case gets a freshly filled map, so no case sees another's changes.
      auto [map, model] = filled(n);
      // For example, "remove last-bound" at n = 50 targets name 49 and expects 49 back.
      const int name = c.name < 0 ? n - 1 : c.name;
      std::optional<double> result = c.result;
      if (c.name < 0) result = n - 1;
      const Symbol key = sym(name);
      switch (c.kind) {
        case OpCase::Insert:
          map.insert(key, Value::number(c.number));
          model[key] = c.number;
          break;
        case OpCase::Remove: {
          const std::optional<Value> removed = map.remove(key);
          ASSERT_EQ(removed.has_value(), result.has_value());
          if (removed) {
            EXPECT_EQ(removed->num(), *result);
          }
          model.erase(key);
          break;
        }
        case OpCase::Mutate: {
          // find_mut hands out a pointer into the map; writing through it must change the binding
          // the map reports afterwards.
          Value* slot = map.find_mut(key);
          ASSERT_EQ(slot != nullptr, result.has_value());
          if (slot) {
            EXPECT_EQ(slot->num(), *result);
            *slot = Value::number(c.number);
            model[key] = c.number;
          }
          break;
        }
      }
      expect_same(map, model);
    }
  }
}

TEST(ScopeMap, StringNamesMeetSymbolNames) {
  ScopeMap map;
  // Binding through a string_view must reach the same entry as lookup by the interned Symbol and
  // by plain text.
  map.insert(std::string_view("scope_test_text"), Value::number(3));
  ASSERT_NE(map.find(intern("scope_test_text")), nullptr);
  EXPECT_EQ(map.find("scope_test_text")->num(), 3);
  EXPECT_EQ(map.find("scope_test_not_bound"), nullptr);
}

// Each change made to one side of a copy must leave the other side as it was.
TEST(ScopeMap, CopiesAreIndependentBothWays) {
  for (const int n : {1, 5, 50, 5000}) {
    SCOPED_TRACE(n);
    for (const bool change_copy : {true, false}) {
      auto [original, model] = filled(n);
      // Depending on change_copy, either the copy or the original is changed, so independence is
      // checked in both directions.
      ScopeMap copy = original;
      ScopeMap& changed = change_copy ? copy : original;
      const ScopeMap& kept = change_copy ? original : copy;
      Model changed_model = model;
      // Names i % 3 == 0 are rebound to -i, i % 3 == 1 removed, i % 3 == 2 overwritten in place,
      // then n..2n-1 added; for n = 5 that replaces 0 and 3, removes 1 and 4, overwrites 2 and
      // adds 5..9.
      for (int i = 0; i < n; i += 3) {
        changed.insert(sym(i), Value::number(-i));  // replace
        changed_model[sym(i)] = -i;
      }
      for (int i = 1; i < n; i += 3) {
        changed.remove(sym(i));
        changed_model.erase(sym(i));
      }
      // find_mut cannot return null here: names with i % 3 == 2 were bound by filled and are not
      // touched by the removal loop.
      for (int i = 2; i < n; i += 3) {
        *changed.find_mut(sym(i)) = Value::number(0.5);
        changed_model[sym(i)] = 0.5;
      }
      for (int i = n; i < 2 * n; ++i) {
        changed.insert(sym(i), Value::number(i));
        changed_model[sym(i)] = i;
      }
      expect_same(changed, changed_model);
      // The untouched side must still hold exactly the bindings from filled.
      expect_same(kept, model);
    }
  }
}

TEST(ScopeMap, AssignmentAndMoveKeepContents) {
  auto [map, model] = filled(300);
  ScopeMap assigned;
  assigned.insert(sym(99999), Value::number(1));
  // Assignment must drop the earlier binding of sym(99999), not merge it in.
  assigned = map;
  expect_same(assigned, model);
  ScopeMap moved = std::move(assigned);
  expect_same(moved, model);
  EXPECT_TRUE(assigned.empty());  // a moved-from map is empty
  map = std::move(moved);
  expect_same(map, model);
  const ScopeMap& same = map;  // self-assignment, through an alias
  map = same;
  expect_same(map, model);
}

TEST(ScopeMap, RemovingEverythingThenRefilling) {
  auto [map, model] = filled(3000);
  // The snapshot is a copy taken before every binding is removed and then restored.
  const ScopeMap snapshot = map;
  for (int i = 0; i < 3000; ++i) ASSERT_TRUE(map.remove(sym(i)).has_value()) << i;
  expect_same(map, {});
  // Refilling in reverse order must give the same contents as the ascending fill.
  for (int i = 2999; i >= 0; --i) map.insert(sym(i), Value::number(i));
  expect_same(map, model);
  expect_same(snapshot, model);
}

TEST(ScopeMap, Extend) {
  auto [base, base_model] = filled(40);
  ScopeMap extra;
  Model extra_model;
  // Names 30..39 are in both maps; extra's values win, so sym(35) ends up at 1035 in merged, not
  // 35.
  for (int i = 30; i < 200; ++i) {
    extra.insert(sym(i), Value::number(1000 + i));
    extra_model[sym(i)] = 1000 + i;
  }
  ScopeMap merged = base;
  merged.extend(extra);
  Model merged_model = base_model;
  for (const auto& [key, number] : extra_model) merged_model[key] = number;
  expect_same(merged, merged_model);
  expect_same(base, base_model);
  expect_same(extra, extra_model);

  ScopeMap empty;
  // Extending an empty map must yield exactly extra's bindings.
  empty.extend(extra);
  expect_same(empty, extra_model);
  empty.insert(sym(0), Value::number(5));  // the shared result stays independent
  expect_same(extra, extra_model);

  // Extending with an empty map and then with the map itself must both leave its bindings
  // unchanged.
  merged.extend(ScopeMap());
  merged.extend(merged);
  expect_same(merged, merged_model);
}

// Text values are reference counted: sharing them between maps must neither
// lose nor mix them up.
TEST(ScopeMap, HeapValuesSurviveSharing) {
  ScopeMap map;
  for (int i = 0; i < 100; ++i) map.insert(sym(i), Value::str("text " + std::to_string(i)));
  ScopeMap copy = map;
  // In the copy, even names become "changed" and name 1 "mutated"; odd names other than 1 keep
  // their text, and the original must keep every text.
  for (int i = 0; i < 100; i += 2) copy.insert(sym(i), Value::str("changed"));
  *copy.find_mut(sym(1)) = Value::str("mutated");
  for (int i = 0; i < 100; ++i) {
    EXPECT_EQ(map.find(sym(i))->text(), "text " + std::to_string(i));
    const std::string expected =
        i == 1 ? "mutated" : (i % 2 == 0 ? "changed" : "text " + std::to_string(i));
    EXPECT_EQ(copy.find(sym(i))->text(), expected);
  }
}

// Random changes against a model, keeping snapshots that must never change.
TEST(ScopeMap, RandomChangesLeaveSnapshotsIntact) {
  // The fixed seed makes every run replay the same sequence of steps.
  std::mt19937 random(20240611);
  std::uniform_int_distribution<int> name(0, 2999);
  std::uniform_int_distribution<int> action(0, 99);
  ScopeMap map;
  Model model;
  std::vector<std::pair<ScopeMap, Model>> snapshots;
  for (int step = 0; step < 40000; ++step) {
    const Symbol key = sym(name(random));
    const int a = action(random);
    // Actions 0..49 insert, 50..74 remove, 75..98 overwrite through find_mut, and 99 takes a
    // snapshot, about 400 snapshots over 40000 steps on average.
    if (a < 50) {
      map.insert(key, Value::number(step));
      model[key] = step;
    } else if (a < 75) {
      const std::optional<Value> removed = map.remove(key);
      const auto it = model.find(key);
      ASSERT_EQ(removed.has_value(), it != model.end());
      if (removed) {
        EXPECT_EQ(removed->num(), it->second);
      }
      if (it != model.end()) model.erase(it);
    } else if (a < 99) {
      // find_mut on an unbound name returns null, and neither the map nor the model changes.
      if (Value* slot = map.find_mut(key)) {
        *slot = Value::number(-step);
        model[key] = -step;
      }
    } else {
      // Each snapshot pairs a copy of the map with a copy of the model at this step; every later
      // step must leave it as it was.
      snapshots.emplace_back(map, model);
    }
  }
  expect_same(map, model);
  for (const auto& [snapshot, snapshot_model] : snapshots) expect_same(snapshot, snapshot_model);
}

}  // namespace
}  // namespace kest

namespace kest {
namespace {

// Checkpoints: a scope rolled back to a mark equals the scope at the mark,
// while copies taken in between keep what they saw.
TEST(ScopeCheckpoints, RollbackRestoresAndSnapshotsSurvive) {
  // Trace: a = 1, b = 2 at the outer mark; a goes 10 then 11 and c is bound to 30; after the inner
  // mark b is removed and c set to 31.
  Symbol a = intern("cp_a"), b = intern("cp_b"), c = intern("cp_c");
  ScopeMap s;
  s.insert(a, Value::number(1));
  s.insert(b, Value::number(2));
  std::size_t outer = s.mark();
  s.insert(a, Value::number(10));
  s.insert(c, Value::number(30));
  s.insert(a, Value::number(11));  // second change of a keeps the first old value
  ScopeMap snapshot = s;
  std::size_t inner = s.mark();
  s.remove(b);
  s.insert(c, Value::number(31));
  // Rolling back to inner restores b = 2 and c = 30; rolling back to outer then leaves only a = 1
  // and b = 2.
  s.rollback(inner);
  EXPECT_EQ(s.find(b)->num(), 2);
  EXPECT_EQ(s.find(c)->num(), 30);
  s.rollback(outer);
  EXPECT_EQ(s.size(), 2u);
  EXPECT_EQ(s.find(a)->num(), 1);
  EXPECT_EQ(s.find(c), nullptr);
  // The copy taken between the marks must keep a = 11 and c = 30 despite both rollbacks.
  EXPECT_EQ(snapshot.find(a)->num(), 11);
  EXPECT_EQ(snapshot.find(c)->num(), 30);
}

TEST(ScopeCheckpoints, ExtendOfAnEmptyScopeIsUndone) {
  Symbol a = intern("cp_e");
  ScopeMap s, other;
  other.insert(a, Value::number(1));
  std::size_t m = s.mark();
  // The bindings that extend adds to an empty scope must be recorded, so that rollback empties the
  // scope again.
  s.extend(other);
  EXPECT_EQ(s.find(a)->num(), 1);
  s.rollback(m);
  EXPECT_TRUE(s.empty());
}

TEST(ScopeCheckpoints, InPlaceChangeUnderMarkKeepsOldList) {
  Symbol xs = intern("cp_xs");
  ScopeMap s;
  s.insert(xs, Value::list({Value::number(1)}));
  std::size_t m = s.mark();
  // Growing the list through find_mut after a mark must leave the one-element list for the
  // rollback to restore.
  s.find_mut(xs)->items_mut().push_back(Value::number(2));
  EXPECT_EQ(s.find(xs)->items().size(), 2u);
  s.rollback(m);
  EXPECT_EQ(s.find(xs)->items().size(), 1u);
}

}  // namespace
}  // namespace kest

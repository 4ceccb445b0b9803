// The argument lists that builtin calls from compiled code reuse: each call
// under way has its own, values are released when a list is given back, and
// only lists of the usual size are kept.
#include <gtest/gtest.h>

#include <vector>

#include "runtime/jit_abi/argument_lists.hpp"

namespace kest {
namespace {

ValueList numbers(std::size_t n) {
  ValueList list;
  for (std::size_t i = 0; i < n; ++i) list.push_back(Value::number(static_cast<double>(i)));
  return list;
}

TEST(SpareArgumentLists, NestedCallsTakeListsOfTheirOwn) {
  SpareArgumentLists spares;
  ValueList outer = spares.take();
  outer = numbers(3);
  ValueList inner = spares.take();  // a call made while the outer one runs
  EXPECT_TRUE(inner.empty());
  inner = numbers(2);
  const Value* inner_storage = inner.data();
  spares.give_back(std::move(inner));
  EXPECT_EQ(outer.size(), 3u);  // the outer call's arguments stay as they were
  EXPECT_EQ(outer[2].num(), 2.0);
  spares.give_back(std::move(outer));
  EXPECT_EQ(spares.kept(), 2u);
  // The last list given back is the next one taken, empty with its room.
  spares.give_back(spares.take());
  ValueList again = spares.take();
  EXPECT_TRUE(again.empty());
  EXPECT_GE(again.capacity(), 3u);
  ValueList next = spares.take();
  EXPECT_EQ(next.data(), inner_storage);
  EXPECT_TRUE(next.empty());
}

TEST(SpareArgumentLists, GivingBackReleasesTheValues) {
  SpareArgumentLists spares;
  Value shared = Value::list(numbers(4));
  ValueList args = spares.take();
  args.push_back(shared);
  args.push_back(Value::str("kept by nobody"));
  EXPECT_FALSE(shared.sole_holder());
  spares.give_back(std::move(args));
  EXPECT_TRUE(shared.sole_holder());
  EXPECT_EQ(spares.kept(), 1u);
}

TEST(SpareArgumentLists, OnlyListsOfTheUsualSizeAreKept) {
  SpareArgumentLists spares;
  spares.give_back(ValueList{});  // no storage to keep
  spares.give_back(numbers(SpareArgumentLists::kWords + 1));
  EXPECT_EQ(spares.kept(), 0u);
  spares.give_back(numbers(SpareArgumentLists::kWords));
  EXPECT_EQ(spares.kept(), 1u);
  for (std::size_t i = 0; i < SpareArgumentLists::kLists + 3; ++i) spares.give_back(numbers(1));
  EXPECT_EQ(spares.kept(), SpareArgumentLists::kLists);
  while (spares.kept() > 0) EXPECT_TRUE(spares.take().empty());
  EXPECT_EQ(spares.take().capacity(), 0u);
}

}  // namespace
}  // namespace kest

/*
 * Tests the behaviour-tree parser, the single tick and the handle registry. The table test parses
 * each text, may set one blackboard value, ticks once, and checks both the action tick_tree
 * returns and last_result. Other tests pin down which texts the parser refuses, how text splits
 * into words, the order nodes are stored in, the depth limit, and how handles behave, including
 * handles that name no tree.
 */
#include "ai/behaviour_tree.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace kest::ai {
namespace {

// action is the string tick_tree is expected to return, and status is the expected last_result.
// For example, an empty sequence expects 1 and an empty selector expects 0.
struct TickCase {
  const char* text;
  const char* key;  // set before the tick when not null
  float value;
  const char* action;
  int status;
};

TEST(BehaviourTree, TickTable) {
  // The last rows pin down number parsing and comparison: = and == both match 0.1 within float
  // precision, a comparison against nan is false in both rows shown, and <> and signed or exponent
  // forms parse.
  const TickCase cases[] = {
      {"sequence { }", nullptr, 0, "", 1},
      {"selector { }", nullptr, 0, "", 0},
      {"parallel { }", nullptr, 0, "", 1},
      {"selector { sequence { ?hp < 30 !flee } !attack }", nullptr, 0, "flee", 1},
      {"selector { sequence { ?hp < 30 !flee } !attack }", "hp", 50, "attack", 1},
      {"selector { ?hp < 30 !flee }", nullptr, 0, "", 1},
      {"sequence { !walk !look }", nullptr, 0, "look", 1},
      {"not !idle", nullptr, 0, "idle", 0},
      {"not not !idle", nullptr, 0, "idle", 1},
      {"parallel { ?a > 1 !x }", nullptr, 0, "x", 0},
      {"parallel { !a !b }", nullptr, 0, "b", 1},
      {"?x = 0.1", "x", 0.1f, "", 1},
      {"?x == 0.1", "x", 0.1000001f, "", 1},
      {"?x != nan", "x", 3, "", 0},
      {"?x = nan", "x", NAN, "", 0},
      {"?x <> 1", "x", 2, "", 1},
      {"?x >= 2", "x", 2, "", 1},
      {"?x <= -INF", "x", -INFINITY, "", 1},
      {"?x > +1e-3", "x", 0.002f, "", 1},
      {"sequence{!a}#comment", nullptr, 0, "a", 1},
      {"selector {\r\n  !run # first choice\r\n  !hide\r\n}", nullptr, 0, "run", 1},
  };
  for (const TickCase& c : cases) {
    std::optional<BehaviourTree> tree = parse_behaviour_tree(c.text);
    ASSERT_TRUE(tree) << c.text;
    // Rows with a null key tick with nothing set; for example, the fourth row still expects flee
    // although hp is unset.
    if (c.key) tree->blackboard[c.key] = c.value;
    EXPECT_EQ(tick_tree(*tree), c.action) << c.text;
    EXPECT_EQ(tree->last_result, c.status) << c.text;
  }
}

TEST(BehaviourTree, FailingTexts) {
  // Among the refused texts are unbalanced braces, a space after ?, two roots, empty or
  // comment-only text, a capitalised keyword, an operator without spaces, and malformed numbers.
  for (const char* text : {"selector { !a",
                           "selector !a }",
                           "? x > 1",
                           "!a !b",
                           "",
                           "# only a comment",
                           "Selector { !a }",
                           "?hp<10",
                           "?hp < ten",
                           "?hp <",
                           "?hp",
                           "}",
                           "{",
                           "run",
                           "not",
                           "?x > 1e",
                           "?x > .",
                           "?x > 0x10",
                           "?x > nan(1)",
                           "sequence { } }"}) {
    EXPECT_FALSE(parse_behaviour_tree(text)) << text;
  }
}

TEST(BehaviourTree, WordsSplitAtWhiteSpaceAndBraces) {
  // Braces split words even without spaces. The second case shows U+3000 and CRLF acting as white
  // space, and # dropping text up to the newline.
  EXPECT_EQ(tokenize_bt_text("selector{!a}"),
            (std::vector<std::string>{"selector", "{", "!a", "}"}));
  EXPECT_EQ(tokenize_bt_text("a\xE3\x80\x80"
                             "b\r\nc#d\n}{"),
            (std::vector<std::string>{"a", "b", "c", "}", "{"}));
}

TEST(BehaviourTree, ChildrenStandBeforeTheirParent) {
  std::optional<BehaviourTree> tree = parse_behaviour_tree("selector { not !a ?b > 1 }");
  ASSERT_TRUE(tree);
  EXPECT_EQ(tree->nodes.size(), 4u);
  // Children are stored before their parent, so the root is the last of the four nodes, index 3.
  EXPECT_EQ(tree->root, 3u);
  EXPECT_TRUE(std::holds_alternative<BtAction>(tree->nodes[0]));
  EXPECT_TRUE(std::holds_alternative<BtNot>(tree->nodes[1]));
}

// 100,000 nested levels must be refused rather than crash, both by the parser and by
// build_behaviour_tree, which returns -1.
TEST(BehaviourTree, DeepNestingFailsWithoutCrashing) {
  std::string deep_not;
  for (int i = 0; i < 100'000; ++i) deep_not += "not ";
  EXPECT_FALSE(parse_behaviour_tree(deep_not + "!a"));
  std::string deep_braces;
  for (int i = 0; i < 100'000; ++i) deep_braces += "selector { ";
  deep_braces += "!a";
  for (int i = 0; i < 100'000; ++i) deep_braces += " }";
  EXPECT_FALSE(parse_behaviour_tree(deep_braces));
  EXPECT_EQ(build_behaviour_tree(deep_braces), -1);
  // The limit itself still builds and ticks.
  std::string at_limit;
  // kMaxTreeDepth - 1 nots plus the action make exactly kMaxTreeDepth levels, which parses; one
  // more not is refused.
  for (std::size_t i = 1; i < kMaxTreeDepth; ++i) at_limit += "not ";
  EXPECT_TRUE(parse_behaviour_tree(at_limit + "!a"));
  EXPECT_FALSE(parse_behaviour_tree("not " + at_limit + "!a"));
}

TEST(BehaviourTree, RegistryHandles) {
  const std::int64_t t = build_behaviour_tree("selector { sequence { ?hp < 10 !flee } !fight }");
  ASSERT_GE(t, 0);
  // A tree that has not yet been ticked reads its result as 0.
  EXPECT_EQ(read_bt_result(t), 0);
  EXPECT_EQ(tick_behaviour_tree(t), "flee");
  EXPECT_EQ(read_bt_result(t), 1);
  set_bt_value(t, "hp", 50);
  EXPECT_EQ(tick_behaviour_tree(t), "fight");
  // A failed build takes no handle, so the next successful build gets t + 1.
  EXPECT_EQ(build_behaviour_tree("!a !b"), -1);
  EXPECT_EQ(build_behaviour_tree("!a"), t + 1);
  // -1 and the unused t + 2 name no tree: setting a value does nothing, a tick returns an empty
  // action, and the result reads 0.
  for (std::int64_t bad : {std::int64_t{-1}, t + 2}) {
    set_bt_value(bad, "hp", 1);
    EXPECT_EQ(tick_behaviour_tree(bad), "");
    EXPECT_EQ(read_bt_result(bad), 0);
  }
}

}  // namespace
}  // namespace kest::ai

// Behaviour trees written in a small text language: selector, sequence and
// parallel nodes with braces, "not", actions "!name" and conditions
// "?key op number" on a blackboard of named numbers. A tick reports the last
// action it reached.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

namespace kest::ai {

// Deeper nesting than this fails to build (and so never reaches a tick).
inline constexpr std::size_t kMaxTreeDepth = 256;

enum class BtCompare : std::uint8_t { Greater, Less, GreaterEq, LessEq, Equal, NotEqual };

struct BtSelector {
  std::vector<std::size_t> children;
};
struct BtSequence {
  std::vector<std::size_t> children;
};
struct BtParallel {
  std::vector<std::size_t> children;
};
struct BtNot {
  std::size_t child;
};
struct BtCondition {
  std::string key;
  float value;
  BtCompare op;
};
struct BtAction {
  std::string name;
};
using BtNode = std::variant<BtSelector, BtSequence, BtParallel, BtNot, BtCondition, BtAction>;

struct BehaviourTree {
  std::vector<BtNode> nodes;  // a node's children stand before it
  std::size_t root = 0;
  std::unordered_map<std::string, float> blackboard;
  std::string current_action;
  std::uint8_t last_result = 0;
};

// The words of a tree text: comments dropped, split at white space, every
// brace a word of its own.
std::vector<std::string> tokenize_bt_text(std::string_view text);
// The tree of a text that is exactly one node; nothing for any syntax error.
std::optional<BehaviourTree> parse_behaviour_tree(std::string_view text);
// Clears the current action, ticks from the root, keeps the result; returns the action.
std::string tick_tree(BehaviourTree& tree);
bool compare_bt(BtCompare op, float v, float c);

// The process-wide registry of trees; a handle is an index in it.
std::int64_t build_behaviour_tree(std::string_view text);
void set_bt_value(std::int64_t handle, const std::string& key, float value);
std::string tick_behaviour_tree(std::int64_t handle);
int read_bt_result(std::int64_t handle);

}  // namespace kest::ai

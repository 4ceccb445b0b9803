// Tree texts: words, the recursive parser, the tick and the registry.
#include "ai/behaviour_tree.hpp"

#include <charconv>
#include <cmath>
#include <cstdlib>

#include "ai/registry.hpp"
#include "ai/unicode_text.hpp"

namespace kest::ai {

// Works line by line. Each line loses a trailing carriage return and everything from its first
// '#'. The rest is cut into pieces at white-space code points, and add_piece splits every piece
// again at braces. For example, "sequence{!a}" gives "sequence", "{", "!a", "}", and "a#b" gives
// only "a".
std::vector<std::string> tokenize_bt_text(std::string_view text) {
  std::vector<std::string> words;
  auto add_piece = [&](std::string_view piece) {
    std::size_t from = 0;
    for (std::size_t i = 0; i < piece.size(); ++i) {
      if (piece[i] != '{' && piece[i] != '}') continue;
      if (i > from) words.emplace_back(piece.substr(from, i - from));
      words.emplace_back(1, piece[i]);
      from = i + 1;
    }
    if (from < piece.size()) words.emplace_back(piece.substr(from));
  };
  std::size_t start = 0;
  // The bound includes text.size(), so a final line with no newline is still read. After the last
  // line, start passes the size and the loop ends. Empty text reads one empty line and gives no
  // words.
  while (start <= text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    start = end + 1;
    if (line.ends_with('\r')) line.remove_suffix(1);
    line = line.substr(0, line.find('#'));
    std::size_t piece = 0;
    for (std::size_t pos = 0; pos < line.size();) {
      const std::size_t at = pos;
      // next_code_point moves pos past a whole code point, so a multi-byte white-space character
      // is skipped entirely. A run of white space leaves empty pieces, which the at > piece test
      // drops.
      if (is_white_space(next_code_point(line, pos))) {
        if (at > piece) add_piece(line.substr(piece, at - piece));
        piece = pos;
      }
    }
    if (line.size() > piece) add_piece(line.substr(piece));
  }
  return words;
}

namespace {

// Equality and inequality each accept two spellings. Any other operator word makes the condition,
// and so the whole tree, fail to parse.
std::optional<BtCompare> compare_from_text(std::string_view op) {
  if (op == ">") return BtCompare::Greater;
  if (op == "<") return BtCompare::Less;
  if (op == ">=") return BtCompare::GreaterEq;
  if (op == "<=") return BtCompare::LessEq;
  if (op == "=" || op == "==") return BtCompare::Equal;
  if (op == "!=" || op == "<>") return BtCompare::NotEqual;
  return std::nullopt;
}

// Only the first argument is folded, and only for ASCII letters. The second must already be lower
// case, as every literal passed here is.
bool equals_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char c = a[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != b[i]) return false;
  }
  return true;
}

// The decimal grammar: optional sign, then digits with an optional fraction
// and exponent (".5" and "1." included), or inf, infinity, nan in any case.
std::optional<float> parse_f32(std::string_view text) {
  bool negative = false;
  // The sign is taken off before the checks because std::from_chars does not accept a leading '+'.
  // The sign is applied again at the end.
  if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
    negative = text[0] == '-';
    text.remove_prefix(1);
  }
  if (equals_ignoring_case(text, "inf") || equals_ignoring_case(text, "infinity"))
    return negative ? -INFINITY : INFINITY;
  if (equals_ignoring_case(text, "nan")) return NAN;
  auto digit = [](char c) { return c >= '0' && c <= '9'; };
  std::size_t i = 0, int_digits = 0, frac_digits = 0;
  while (i < text.size() && digit(text[i])) ++i, ++int_digits;
  if (i < text.size() && text[i] == '.') {
    ++i;
    while (i < text.size() && digit(text[i])) ++i, ++frac_digits;
  }
  // A bare sign, a lone ".", and text that starts with the exponent, such as "e5", are all refused
  // here.
  if (int_digits + frac_digits == 0) return std::nullopt;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    std::size_t exp_digits = 0;
    while (i < text.size() && digit(text[i])) ++i, ++exp_digits;
    if (exp_digits == 0) return std::nullopt;
  }
  // Trailing characters, as in "1.5x", are refused before any conversion.
  if (i != text.size()) return std::nullopt;
  float value = 0.0f;
  // Correctly rounded straight to 32 bits; out of range gives 0 or infinity.
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error == std::errc::result_out_of_range) {
    // Past the 32-bit range: the double reading gives 0, a tiny value or infinity.
    value = static_cast<float>(std::strtod(std::string(text).c_str(), nullptr));
  } else if (error != std::errc() || end != text.data() + text.size()) {
    return std::nullopt;
  }
  // Negating afterwards means "-0" gives negative zero.
  return negative ? -value : value;
}

// Recursive descent over the word list with one cursor. Every finished node is appended to the
// tree's node vector and its index is returned. Children are complete before their parent is
// added, so a parent's index is always the larger.
class Parser {
 public:
  Parser(const std::vector<std::string>& words, std::vector<BtNode>& nodes)
      : words_(words), nodes_(nodes) {}

  // One node at the cursor; its index, or nothing on failure.
  std::optional<std::size_t> node(std::size_t depth) {
    // The root is parsed at depth 1, so at most kMaxTreeDepth levels nest. This also bounds the
    // recursion in tick_node.
    if (depth > kMaxTreeDepth || pos_ >= words_.size()) return std::nullopt;
    const std::string& word = words_[pos_++];
    // "not" wraps exactly the one node that follows it.
    if (word == "not") {
      auto child = node(depth + 1);
      if (!child) return std::nullopt;
      return add(BtNot{*child});
    }
    if (word == "selector" || word == "sequence" || word == "parallel") {
      // The opening brace must be the very next word. "sequence { }" with no children is accepted,
      // and a missing closing brace fails when the words run out.
      if (pos_ >= words_.size() || words_[pos_++] != "{") return std::nullopt;
      std::vector<std::size_t> children;
      for (;;) {
        if (pos_ >= words_.size()) return std::nullopt;
        if (words_[pos_] == "}") {
          ++pos_;
          break;
        }
        auto child = node(depth + 1);
        if (!child) return std::nullopt;
        children.push_back(*child);
      }
      if (word == "selector") return add(BtSelector{std::move(children)});
      if (word == "sequence") return add(BtSequence{std::move(children)});
      return add(BtParallel{std::move(children)});
    }
    // The name is the rest of the word, so "!" alone gives an action with an empty name.
    if (word.starts_with('!')) return add(BtAction{word.substr(1)});
    // A condition spans three words: "?hp < 10" gives key "hp", Less and 10. A lone "?" gives an
    // empty key.
    if (word.starts_with('?')) {
      std::string key = word.substr(1);
      if (pos_ >= words_.size()) return std::nullopt;
      auto op = compare_from_text(words_[pos_++]);
      if (!op || pos_ >= words_.size()) return std::nullopt;
      auto value = parse_f32(words_[pos_++]);
      if (!value) return std::nullopt;
      return add(BtCondition{std::move(key), *value, *op});
    }
    // Any other word fails, including a brace out of place.
    return std::nullopt;
  }

  // Lets the caller refuse words left over after the root node.
  bool at_end() const { return pos_ == words_.size(); }

 private:
  std::size_t add(BtNode n) {
    nodes_.push_back(std::move(n));
    return nodes_.size() - 1;
  }

  const std::vector<std::string>& words_;
  std::vector<BtNode>& nodes_;
  std::size_t pos_ = 0;
};

// Joins the lambdas below into one callable with overloaded call operators, so std::visit picks
// the one for the node's alternative.
template <class... F>
struct Overload : F... {
  using F::operator()...;
};
template <class... F>
Overload(F...) -> Overload<F...>;

// Depth is bounded by the parser's limit, so the recursion is too.
bool tick_node(BehaviourTree& tree, std::size_t index) {
  // `nodes` never changes after the build, so the reference stays valid.
  const BtNode& node = tree.nodes[index];
  return std::visit(Overload{
                        [&](const BtSelector& n) {
                          // A selector succeeds at its first succeeding child and ticks no later
                          // ones. An empty selector fails.
                          for (std::size_t c : n.children)
                            if (tick_node(tree, c)) return true;
                          return false;
                        },
                        [&](const BtSequence& n) {
                          // A sequence stops at its first failing child. An empty sequence
                          // succeeds.
                          for (std::size_t c : n.children)
                            if (!tick_node(tree, c)) return false;
                          return true;
                        },
                        [&](const BtParallel& n) {
                          bool all = true;
                          // The child tick stands left of &&, so it runs even after an earlier
                          // failure. Every child is ticked, and the node succeeds only if all did.
                          for (std::size_t c : n.children) all = tick_node(tree, c) && all;
                          return all;
                        },
                        [&](const BtNot& n) { return !tick_node(tree, n.child); },
                        [&](const BtCondition& n) {
                          auto found = tree.blackboard.find(n.key);
                          // A key missing from the blackboard reads as 0, so "?hp < 1" holds on an
                          // empty blackboard.
                          const float v = found == tree.blackboard.end() ? 0.0f : found->second;
                          return compare_bt(n.op, v, n.value);
                        },
                        [&](const BtAction& n) {
                          // Later actions overwrite earlier ones, so the tick reports the last
                          // action reached. An action always succeeds.
                          tree.current_action = n.name;
                          return true;
                        },
                    },
                    node);
}

// A function-local static, built on first use and shared by every handle in the process.
Registry<BehaviourTree>& behaviour_trees() {
  static Registry<BehaviourTree> registry;
  return registry;
}

}  // namespace

// Equal and NotEqual use an absolute tolerance. Near 1000, neighbouring floats are about 6e-5
// apart, so Equal there holds only for identical values. With a NaN on either side, both Equal and
// NotEqual are false.
bool compare_bt(BtCompare op, float v, float c) {
  constexpr float kEpsilon = 1.1920929e-7f;
  switch (op) {
    case BtCompare::Greater:
      return v > c;
    case BtCompare::Less:
      return v < c;
    case BtCompare::GreaterEq:
      return v >= c;
    case BtCompare::LessEq:
      return v <= c;
    case BtCompare::Equal:
      return std::fabs(v - c) < kEpsilon;
    case BtCompare::NotEqual:
      return std::fabs(v - c) >= kEpsilon;
  }
  // Reached only for a value outside the enumerators.
  return false;
}

std::optional<BehaviourTree> parse_behaviour_tree(std::string_view text) {
  const std::vector<std::string> words = tokenize_bt_text(text);
  BehaviourTree tree;
  Parser parser(words, tree.nodes);
  auto root = parser.node(1);
  // Empty text has no words, so node fails. Words left after a complete root also fail the parse.
  if (!root || !parser.at_end()) return std::nullopt;
  tree.root = *root;
  return tree;
}

std::string tick_tree(BehaviourTree& tree) {
  tree.current_action.clear();
  // The result is stored as 1 or 0. An empty returned string means no action was reached in this
  // tick.
  tree.last_result = tick_node(tree, tree.root) ? 1 : 0;
  return tree.current_action;
}

std::int64_t build_behaviour_tree(std::string_view text) {
  std::optional<BehaviourTree> tree;
  try {
    tree = parse_behaviour_tree(text);
  } catch (...) {
    return -1;
  }
  if (!tree) return -1;
  return behaviour_trees().add(std::move(*tree));
}

void set_bt_value(std::int64_t handle, const std::string& key, float value) {
  behaviour_trees().with(handle, false, [&](BehaviourTree& tree) {
    // A later value for the same key replaces the earlier one.
    tree.blackboard.insert_or_assign(key, value);
    return true;
  });
}

std::string tick_behaviour_tree(std::int64_t handle) {
  return behaviour_trees().with(handle, std::string(),
                                [](BehaviourTree& tree) { return tick_tree(tree); });
}

int read_bt_result(std::int64_t handle) {
  // last_result stays 0 until the tree's first tick.
  return behaviour_trees().with(handle, 0,
                                [](BehaviourTree& tree) { return int{tree.last_result}; });
}

}  // namespace kest::ai

// The free-name walk over a closure body.
#include "syntax/free_names.hpp"

#include <set>
#include <string_view>
#include <unordered_set>

namespace kest {
namespace {

// Names that count as bound during the walk; views into the tree.
using BoundNames = std::unordered_set<std::string_view>;
// Ordered by bytes: std::char_traits<char> compares as unsigned char.
using FoundNames = std::set<std::string>;

class FreeNameWalk {
 public:
  FreeNameWalk(CaptureRule rule, FoundNames& found) : rule_(rule), found_(found) {}

  void expr(const Expr& e, const BoundNames& bound) const {
    if (const auto* id = e.get_if<expr::Ident>()) {
      note(id->name, bound);
    } else if (const auto* path = e.get_if<expr::Path>()) {
      if (rule_ == CaptureRule::Lifting) {
        for (const std::string& segment : path->segments) note(segment, bound);
      } else if (path->segments.size() == 1) {
        note(path->segments.front(), bound);
      }
    } else if (const auto* c = e.get_if<expr::Closure>()) {
      if (rule_ == CaptureRule::Lifting) {
        BoundNames inner = bound;
        inner.insert(c->params.begin(), c->params.end());
        expr(*c->body, inner);
      } else {
        expr(*c->body, bound);
      }
    } else if (const auto* call = e.get_if<expr::Call>();
               call != nullptr && rule_ == CaptureRule::ScopeReads &&
               (call->callee->is<expr::Ident>() || call->callee->is<expr::Path>())) {
      for (const Expr& arg : call->args) expr(arg, bound);
    } else if (const auto* b = e.get_if<expr::BinOp>(); b != nullptr && b->links > kShortChain) {
      // Along a long chain in a loop: recursion would go once per link.
      const std::vector<const expr::BinOp*> links = chain_links(*b);
      expr(*links.front()->left, bound);
      for (const expr::BinOp* link : links) expr(*link->right, bound);
    } else {
      for_each_child(e, Children{*this, bound});
    }
  }

 private:
  // The children of a node under the same bound names: neither a `bind` in a
  // body nor a loop variable binds its name for the walk.
  struct Children {
    const FreeNameWalk& walk;
    const BoundNames& bound;

    void operator()(const Expr& e) const { walk.expr(e, bound); }
    void operator()(const Block& block) const { for_each_child(block, *this); }
    void operator()(const Stmt& s) const { for_each_child(s, *this); }
    void operator()(const MatchArm& arm) const {
      const auto* name = arm.pattern.get_if<pat::Ident>();
      if (name != nullptr && walk.rule_ == CaptureRule::Lifting) {
        BoundNames inner = bound;
        inner.insert(name->name);
        walk.expr(arm.body, inner);
      } else {
        walk.expr(arm.body, bound);
      }
    }
  };

  void note(const std::string& name, const BoundNames& bound) const {
    if (!bound.contains(name)) found_.insert(name);
  }

  CaptureRule rule_;
  FoundNames& found_;
};

}  // namespace

std::vector<std::string> free_names(const std::vector<std::string>& params, const Expr& body,
                                    CaptureRule rule) {
  BoundNames bound;
  if (rule == CaptureRule::Lifting) bound.insert(params.begin(), params.end());
  FoundNames found;
  FreeNameWalk(rule, found).expr(body, bound);
  return {found.begin(), found.end()};
}

}  // namespace kest

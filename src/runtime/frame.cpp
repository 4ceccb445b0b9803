// Frame layouts (the names a body binds) and the frame's slots and checkpoints.
#include "runtime/frame.hpp"

#include <unordered_set>
#include <utility>

#include "syntax/free_names.hpp"

namespace kest {
namespace {

// Walks a body and adds every name it can bind to the layout's names, in the order first met. A
// name that appears again keeps the slot of its first appearance, because seen_ admits each text
// only once.
class LayoutBuilder {
 public:
  explicit LayoutBuilder(FrameLayout& out) : out_(out) {}

  void name(const std::string& n) {
    if (seen_.insert(n).second) out_.names.push_back(n);
  }

  void block(const Block& body) {
    for (const Stmt& s : body) {
      if (const auto* es = s.get_if<stmt::ExprStmt>()) {
        expr(es->expr);
      } else if (const auto* ret = s.get_if<stmt::Return>()) {
        expr(ret->value);
      } else {
        // Any statement that is neither an expression statement nor a return is taken as a bind.
        // Its name gets a slot before the names inside its value do.
        const auto& bind = s.as<stmt::Bind>();
        name(bind.name);
        expr(bind.value);
      }
    }
  }

  // Identifiers take slots, and constructor and variant patterns pass on to their parts. Any other
  // pattern binds nothing.
  void pattern(const Pattern& p) {
    if (const auto* id = p.get_if<pat::Ident>()) {
      name(id->name);
    } else if (const auto* c = p.get_if<pat::Constructor>()) {
      if (c->inner) pattern(**c->inner);
    } else if (const auto* v = p.get_if<pat::Variant>()) {
      for (const Pattern& part : v->parts) pattern(part);
    }
  }

  void exprs(const std::vector<Expr>& es) {
    for (const Expr& e : es) expr(e);
  }

  void expr(const Expr& e) {
    switch (e.kind()) {
      // These kinds only read names or make values, so they add no slot. A name read but not bound
      // is found through the parent scope.
      case Expr::Kind::Str:
      case Expr::Kind::Number:
      case Expr::Kind::Bool:
      case Expr::Kind::Unit:
      case Expr::Kind::Asm:
      case Expr::Kind::Ident:
      case Expr::Kind::Path:
      case Expr::Kind::Closure:  // its body runs in a frame of its own
        return;
      case Expr::Kind::Ref:
        return expr(*e.as<expr::Ref>().inner);
      case Expr::Kind::Await:
        return expr(*e.as<expr::Await>().inner);
      case Expr::Kind::Do:
        return block(e.as<expr::Do>().body);
      case Expr::Kind::If: {
        const auto& s = e.as<expr::If>();
        expr(*s.cond);
        block(s.then);
        for (const auto& elif : s.elseifs) {
          expr(elif.cond);
          block(elif.body);
        }
        if (s.else_body) block(*s.else_body);
        return;
      }
      case Expr::Kind::For: {
        const auto& f = e.as<expr::For>();
        // The loop variable is slotted before any name in the iterator or the body.
        name(f.var);
        expr(*f.iter);
        return block(f.body);
      }
      case Expr::Kind::While: {
        const auto& w = e.as<expr::While>();
        expr(*w.cond);
        return block(w.body);
      }
      case Expr::Kind::Match: {
        const auto& m = e.as<expr::Match>();
        expr(*m.scrutinee);
        for (const MatchArm& arm : m.arms) {
          // All arms share one frame, so a name bound in two arms gets a single slot.
          pattern(arm.pattern);
          expr(arm.body);
        }
        return;
      }
      case Expr::Kind::Call: {
        const auto& c = e.as<expr::Call>();
        expr(*c.callee);
        return exprs(c.args);
      }
      case Expr::Kind::MethodCall: {
        const auto& m = e.as<expr::MethodCall>();
        expr(*m.receiver);
        return exprs(m.args);
      }
      case Expr::Kind::Range: {
        const auto& r = e.as<expr::Range>();
        expr(*r.start);
        return expr(*r.end);
      }
      case Expr::Kind::BinOp: {
        // Along a chain in a loop: a long one would recurse once per link.
        const std::vector<const expr::BinOp*> links = chain_links(e.as<expr::BinOp>());
        // Only the first link's left operand is walked, then every link's right operand. The left
        // operands of later links are never visited here.
        expr(*links.front()->left);
        for (const expr::BinOp* link : links) expr(*link->right);
        return;
      }
      case Expr::Kind::Array:
        return exprs(e.as<expr::Array>().elements);
      case Expr::Kind::Index: {
        const auto& i = e.as<expr::Index>();
        expr(*i.object);
        return expr(*i.index);
      }
    }
  }

 private:
  FrameLayout& out_;
  std::unordered_set<std::string> seen_;
};

// Parameters are named first, so they take slots 0..n-1 in their order. For example, params (a, b)
// and a body `c = a + b` give names [a, b, c]. The symbols table then starts as [0, 0, 0], none
// met yet.
std::shared_ptr<FrameLayout> new_layout(const Block& body, const std::vector<std::string>* params) {
  auto layout = std::make_shared<FrameLayout>();
  LayoutBuilder builder(*layout);
  if (params != nullptr) {
    for (const std::string& p : *params) builder.name(p);
  }
  builder.block(body);
  layout->symbols.assign(layout->names.size(), 0);
  return layout;
}

}  // namespace

std::shared_ptr<const FrameLayout> make_frame_layout(const Block& body,
                                                     const std::vector<std::string>* params) {
  return new_layout(body, params);
}

// Slots come from the body block, while captures come from free_names over the closure's own
// params and body. Interning the captures here fixes their symbol order.
std::shared_ptr<const FrameLayout> make_closure_layout(const expr::Closure& closure,
                                                       const Block& body) {
  std::shared_ptr<FrameLayout> layout = new_layout(body, &closure.params);
  for (const std::string& name : free_names(closure.params, *closure.body, CaptureRule::ScopeReads))
    layout->captures.push_back(intern(name));
  return layout;
}

// Resolves a symbol once per layout. It grows slot_of 64 past s, so nearby new symbols need no
// resize, and marks s as having no slot (1). It then compares the symbol's text with each name.
// With names [a, b, c], "c" stores 4 and returns 2, and an unknown name returns -1.
int FrameLayout::resolve(Symbol s) const {
  if (s >= slot_of.size()) slot_of.resize(s + 64, 0);
  const std::string_view name = symbol_name(s);
  slot_of[s] = 1;
  for (std::size_t k = 0; k < names.size(); ++k) {
    if (names[k] == name) {
      slot_of[s] = static_cast<std::uint32_t>(k + 2);
      symbols[k] = s;
      break;
    }
  }
  return static_cast<int>(slot_of[s]) - 2;
}

void Frame::make_heap_slots() {
  // Used only when the layout has more names than fit inline. Each heap slot starts unbound with a
  // unit value.
  heap_slots_ = std::make_unique<Slot[]>(layout_.names.size());
  slots_ = heap_slots_.get();
}

ScopeMap& Frame::extra() {
  if (!extra_) extra_ = std::make_unique<ScopeMap>();
  return *extra_;
}

// With no open mark nothing is recorded. Every change is kept, not just the first per mark.
// Rollback undoes them newest first, so the oldest state is what remains.
void Frame::note_extra(Symbol s) {
  if (marks_.empty()) return;
  const Value* old = extra().find(s);
  changes_.push_back({-1, s, old != nullptr, old != nullptr ? *old : Value()});
}

Value* Frame::find_mut(Symbol s) {
  const int k = layout_.slot(s);
  if (k >= 0) {
    Slot& slot = slots_[k];
    if (!slot.bound) {
      // A name of the parent: changing it makes a copy in the slot.
      const Value* outer = parent_ != nullptr ? parent_->find(s) : nullptr;
      if (outer == nullptr) return nullptr;
      // The unbound state is noted before the copy, so a rollback unbinds the slot again and reads
      // fall back to the parent.
      note_slot(k);
      slot.value = *outer;
      slot.bound = true;
      return &slot.value;
    }
    note_slot(k);
    return &slot.value;
  }
  // A name without a slot is copied out of the parent into extra on its first change, so the
  // parent is never changed.
  if (extra().find(s) == nullptr) {
    const Value* outer = parent_ != nullptr ? parent_->find(s) : nullptr;
    if (outer == nullptr) return nullptr;
    note_extra(s);
    extra_->insert(s, *outer);
    return extra_->find_mut(s);
  }
  note_extra(s);
  return extra_->find_mut(s);
}

void Frame::insert_extra(Symbol s, Value value) {
  note_extra(s);
  extra().insert(s, std::move(value));
}

// Each binding goes through insert, so names with slots fill slots, the others go to extra, and
// all are noted under an open mark.
void Frame::extend(const ScopeMap& other) {
  other.for_each([this](Symbol s, const Value& v) { insert(s, v); });
}

void Frame::undo_extra(Change& change) {
  if (change.bound) {
    // A name that was bound gets its old value back. One that was not is removed, so it falls
    // through to the parent again.
    extra().insert(change.name, std::move(change.old));
  } else {
    extra().remove(change.name);
  }
}

}  // namespace kest

#include "compiler/jit/loop_runs.hpp"

#include <algorithm>
#include <optional>
#include <unordered_set>
#include <utility>

#include <fmt/format.h>

namespace kest::jit {
namespace {

constexpr LocalId kNoOrigin = UINT64_MAX;
// The exit of a loop that returns from its function.
constexpr BlockId kReturnExit = UINT64_MAX;

// The strongly connected components of the control flow among the blocks
// that `within` marks (Tarjan's, without recursion): each component that
// is a cycle, its blocks in increasing order.
std::vector<std::vector<BlockId>> cycles(const MirFunction& f,
                                         const std::vector<std::uint8_t>& within) {
  const std::size_t n = f.blocks.size();
  constexpr std::size_t kUnseen = SIZE_MAX;
  std::vector<std::size_t> order(n, kUnseen), low(n, 0);
  std::vector<std::uint8_t> on_stack(n, 0), self(n, 0);
  std::vector<std::size_t> stack;
  std::vector<std::vector<std::size_t>> succ(n);
  for (std::size_t b = 0; b < n; ++b) {
    if (within[b] == 0) continue;
    for_each_successor(f, f.blocks[b], [&](BlockId t) {
      if (within[t] == 0) return;
      succ[b].push_back(t);
      if (t == b) self[b] = 1;
    });
  }
  std::vector<std::vector<BlockId>> out;
  std::size_t counter = 0;
  std::vector<std::pair<std::size_t, std::size_t>> walk;  // block, next successor
  for (std::size_t root = 0; root < n; ++root) {
    if (within[root] == 0 || order[root] != kUnseen) continue;
    walk.emplace_back(root, 0);
    order[root] = low[root] = counter++;
    stack.push_back(root);
    on_stack[root] = 1;
    while (!walk.empty()) {
      auto& [b, next] = walk.back();
      if (next < succ[b].size()) {
        std::size_t t = succ[b][next++];
        if (order[t] == kUnseen) {
          order[t] = low[t] = counter++;
          stack.push_back(t);
          on_stack[t] = 1;
          walk.emplace_back(t, 0);
        } else if (on_stack[t]) {
          low[b] = std::min(low[b], order[t]);
        }
        continue;
      }
      const std::size_t done = b;
      walk.pop_back();
      if (!walk.empty()) low[walk.back().first] = std::min(low[walk.back().first], low[done]);
      if (low[done] != order[done]) continue;
      // The component is what the stack holds from `done` up.
      const auto first = static_cast<std::size_t>(
          std::find(stack.rbegin(), stack.rend(), done).base() - stack.begin() - 1);
      std::vector<BlockId> component(stack.begin() + static_cast<std::ptrdiff_t>(first),
                                     stack.end());
      for (BlockId x : component) on_stack[x] = 0;
      stack.resize(first);
      if (component.size() > 1 || self[done] != 0) {
        std::sort(component.begin(), component.end());
        out.push_back(std::move(component));
      }
    }
  }
  return out;
}

// Whether f is translated in frame mode (by its size, loop units and
// variables as the translator estimates them; a temporary written once and
// read at most once, later in its block, is no variable).
bool in_frame_mode(const MirFunction& f, const PieceFrame* piece,
                   const std::vector<std::uint8_t>& looped) {
  const std::size_t frame_words = piece != nullptr ? piece->slots.size() : 0;
  std::size_t size = frame_words, loop_units = 0;
  LocalId highest = f.arity;
  for (std::size_t b = 0; b < f.blocks.size(); ++b) {
    for (const MirStatement& s : f.blocks[b].statements) {
      const std::size_t units = statement_units(s);
      size += units;
      if (looped[b] != 0) loop_units += units;
      if (const auto* d = s.get_if<mir::Declare>()) highest = std::max(highest, d->local);
      highest = std::max(highest, s.dest);
      for_each_operand(s, [&](const MirOperand& o) {
        if (const auto* l = o.get_if<mir::Local>()) highest = std::max(highest, l->id);
      });
    }
  }
  const std::size_t n = highest + 1;
  constexpr std::size_t kNowhere = SIZE_MAX;
  std::vector<std::uint32_t> uses(n, 0), defs(n, 0);
  std::vector<std::pair<std::size_t, std::size_t>> def_at(n, {kNowhere, 0}),
      use_at(n, {kNowhere, 0});
  for (std::size_t b = 0; b < f.blocks.size(); ++b) {
    const MirBlock& block = f.blocks[b];
    for (std::size_t k = 0; k < block.statements.size(); ++k) {
      const MirStatement& s = block.statements[k];
      for_each_operand(s, [&](const MirOperand& o) {
        if (const auto* l = o.get_if<mir::Local>()) {
          ++uses[l->id];
          use_at[l->id] = {b, k};
        }
      });
      if (const auto dest = s.destination()) {
        ++defs[*dest];
        def_at[*dest] = {b, k};
      }
    }
    if (const auto* sw = block.terminator.get_if<mir::Switch>()) {
      if (const auto* l = sw->value.get_if<mir::Local>()) {
        ++uses[l->id];
        use_at[l->id] = {b, block.statements.size()};
      }
    }
  }
  std::size_t variables = 0;
  for (LocalId x = 0; x < n; ++x) {
    const bool handed = x > f.arity && defs[x] == 1 &&
                        (uses[x] == 0 || (uses[x] == 1 && use_at[x].first == def_at[x].first &&
                                          use_at[x].second > def_at[x].second));
    if (!handed) ++variables;
  }
  return wants_frame_mode(size, loop_units, variables);
}

// A loop to be made a function of its own.
struct Loop {
  std::vector<BlockId> blocks;  // its header first
  // Entered only once per call of its function: a local that nothing else
  // names starts as 0 on every entry, as in the function.
  bool outermost = false;
};

class LoopFinder {
 public:
  LoopFinder(const MirFunction& f, const std::unordered_set<std::string>& runs)
      : f_(f), runs_(runs) {}

  std::vector<Loop> find() {
    std::vector<std::uint8_t> all(f_.blocks.size(), 1);
    search(all, true);
    return std::move(chosen_);
  }

 private:
  void search(const std::vector<std::uint8_t>& within, bool outermost) {
    for (std::vector<BlockId>& component : cycles(f_, within)) {
      std::vector<std::uint8_t> in(f_.blocks.size(), 0);
      for (BlockId b : component) in[b] = 1;
      // Its headers: the blocks entered from outside it.
      std::vector<BlockId> headers;
      for (std::size_t p = 0; p < f_.blocks.size(); ++p) {
        if (in[p] != 0) continue;
        for_each_successor(f_, f_.blocks[p], [&](BlockId t) {
          if (in[t] != 0 && std::find(headers.begin(), headers.end(), t) == headers.end())
            headers.push_back(t);
        });
      }
      if (in[0] != 0 || headers.size() != 1) continue;  // left in frame mode
      const BlockId header = headers.front();
      if (fits(component)) {
        std::rotate(component.begin(),
                    std::find(component.begin(), component.end(), header), component.end());
        chosen_.push_back(Loop{std::move(component), outermost});
        continue;
      }
      // Too big or calling a run: its inner loops, then.
      in[header] = 0;
      search(in, false);
    }
  }

  // Whether the loop is left at all, is small enough for registers and
  // calls no run (which works on its caller's frame).
  bool fits(const std::vector<BlockId>& blocks) const {
    std::size_t units = 0;
    std::vector<LocalId> named;
    bool left = false;
    for (BlockId b : blocks) {
      const MirTerminator& t = f_.blocks[b].terminator;
      if (!t.is<mir::Goto>() && !t.is<mir::Switch>()) left = true;
      for_each_successor(f_, f_.blocks[b], [&](BlockId s) {
        left = left || !std::binary_search(blocks.begin(), blocks.end(), s);
      });
      const MirBlock& block = f_.blocks[b];
      for (const MirStatement& s : block.statements) {
        units += statement_units(s);
        const auto* call = s.get_if<mir::Call>();
        const auto* fn = call != nullptr ? call->callee.get_if<mir::Func>() : nullptr;
        if (fn != nullptr && runs_.count(fn->name) != 0) return false;
      }
      for_each_block_local(block, [&](LocalId x) { named.push_back(x); });
    }
    std::sort(named.begin(), named.end());
    const auto locals = static_cast<std::size_t>(
        std::unique(named.begin(), named.end()) - named.begin());
    return left && !wants_frame_mode(units + locals, units, locals);
  }

  const MirFunction& f_;
  const std::unordered_set<std::string>& runs_;
  std::vector<Loop> chosen_;
};

// Makes each loop of f a function of its own, appended to `out` after the
// rewritten f: the loop's header calls it with the frame's address and
// goes on where the loop left.
void outline(const MirFunction& f, const std::vector<Loop>& loops, LoopRuns& out) {
  MirFunction g = f;
  const std::size_t nb = f.blocks.size();
  // Owners of blocks and locals: 0 the function, loops from 1.
  std::vector<std::uint32_t> block_owner(nb, 0);
  for (std::size_t k = 0; k < loops.size(); ++k) {
    for (BlockId b : loops[k].blocks) block_owner[b] = static_cast<std::uint32_t>(k + 1);
  }
  LocalOwners owners;
  for (LocalId x = 0; x <= f.arity; ++x) owners.name(x, 0);
  for (std::size_t b = 0; b < nb; ++b)
    for_each_block_local(f.blocks[b], [&](LocalId x) { owners.name(x, block_owner[b]); });
  std::vector<bool> shared;  // by local of f: a parameter of one of its loops
  std::optional<BlockId> return_block;
  auto decl_of = [&](LocalId x) {
    return x > f.arity && x - f.arity - 1 < f.locals.size() ? f.locals[x - f.arity - 1]
                                                            : LocalDecl{};
  };
  auto new_local = [&] {
    g.locals.push_back(LocalDecl{});
    return g.last_local();
  };
  std::vector<MirFunction> runs;
  for (std::size_t k = 0; k < loops.size(); ++k) {
    const Loop& loop = loops[k];
    const BlockId header = loop.blocks.front();
    // Its locals: the parameters (in the frame: named elsewhere too, or, in
    // a loop entered more than once per call, a name whose value may be
    // read in its next entry), then its own (temporaries are written before
    // they are read).
    std::vector<LocalId> named;
    for (BlockId b : loop.blocks)
      for_each_block_local(f.blocks[b], [&](LocalId x) { named.push_back(x); });
    std::sort(named.begin(), named.end());
    named.erase(std::unique(named.begin(), named.end()), named.end());
    auto own = std::stable_partition(named.begin(), named.end(), [&](LocalId x) {
      const LocalDecl decl = decl_of(x);
      const bool temporary = x > f.arity && !decl.name && !decl.is_mutable;
      return owners.shared(x) || (!loop.outermost && !temporary);
    });
    MirFunction run;
    run.name = fmt::format("{} loop {}", f.name, k);
    run.arity = static_cast<std::uint64_t>(own - named.begin());
    PieceFrame frame;
    frame.function = f.name;
    frame.origin.assign(named.size() + 1, kNoOrigin);
    std::unordered_map<LocalId, LocalId> renamed;
    std::vector<MirOperand> args;
    for (auto it = named.begin(); it != named.end(); ++it) {
      const LocalId x = *it, mine = renamed.size() + 1;
      renamed.emplace(x, mine);
      frame.origin[mine] = x;
      if (it < own) {
        frame.slots.push_back(static_cast<std::uint32_t>(x));
        if (x >= shared.size()) shared.resize(x + 1, false);
        shared[x] = true;
        args.push_back(MirOperand::local(x));
        const LocalDecl decl = decl_of(x);
        run.param_names.push_back(decl.name ? *decl.name : std::string());
      } else {
        run.locals.push_back(decl_of(x));
      }
    }
    // Its blocks in order, the header first, then one block per exit that
    // returns the exit's number.
    std::unordered_map<BlockId, BlockId> place;
    for (std::size_t i = 0; i < loop.blocks.size(); ++i) place.emplace(loop.blocks[i], i);
    std::vector<BlockId> exits;
    auto exit_to = [&](BlockId target) -> BlockId {
      auto at = std::find(exits.begin(), exits.end(), target);
      if (at == exits.end()) at = exits.insert(exits.end(), target);
      return loop.blocks.size() + static_cast<BlockId>(at - exits.begin());
    };
    auto moved = [&](BlockId& t) {
      auto it = place.find(t);
      t = it != place.end() ? it->second : exit_to(t);
    };
    std::vector<bool> written(run.arity + 1, false);
    for (BlockId b : loop.blocks) {
      MirBlock block = f.blocks[b];
      for_each_block_local(block, [&](LocalId& x) { x = renamed.at(x); });
      for (const MirStatement& s : block.statements) {
        if (const auto dest = s.destination(); dest && *dest >= 1 && *dest <= run.arity)
          written[*dest] = true;
      }
      if (auto* go = std::get_if<mir::Goto>(&block.terminator.node)) {
        moved(go->target);
      } else if (auto* sw = std::get_if<mir::Switch>(&block.terminator.node)) {
        for (mir::SwitchCase& c : sw->cases) moved(c.target);
        moved(sw->otherwise);
      } else {
        block.terminator = MirTerminator{mir::Goto{exit_to(kReturnExit)}};
      }
      run.blocks.push_back(std::move(block));
    }
    for (std::size_t e = 0; e < exits.size(); ++e) {
      MirStatement code{mir::Copy{MirOperand{mir::Int{static_cast<std::int64_t>(e)}}}, 0};
      run.blocks.push_back(MirBlock{{std::move(code)}, MirTerminator{mir::Return{}}});
    }
    for (LocalId x = 1; x <= run.arity; ++x) {
      if (written[x]) frame.written.push_back(x);
    }
    // In f: the header calls the loop, then goes where its number says.
    auto target_of = [&](BlockId exit) {
      if (exit != kReturnExit) return exit;
      if (!return_block) {
        return_block = g.blocks.size();
        g.blocks.push_back(MirBlock{{}, MirTerminator{mir::Return{}}});
      }
      return *return_block;
    };
    const LocalId code = new_local();
    BlockId at = header;
    g.blocks[at].statements.assign(
        1, MirStatement{mir::Call{std::move(args), MirOperand::func(run.name)}, code});
    for (std::size_t e = 0; e + 1 < exits.size(); ++e) {
      const LocalId is = new_local();
      g.blocks[at].statements.push_back(MirStatement{
          mir::Binary{MirOperand::local(code), MirOperand{mir::Int{static_cast<std::int64_t>(e)}},
                      BinOpKind::Eq},
          is});
      const BlockId taken = target_of(exits[e]);
      const BlockId next = e + 2 < exits.size() ? g.blocks.size() : target_of(exits[e + 1]);
      g.blocks[at].terminator =
          MirTerminator{mir::Switch{MirOperand::local(is), {{1, taken}, {0, next}}, next}};
      if (e + 2 < exits.size()) {
        g.blocks.push_back(MirBlock{});
        at = next;
      }
    }
    if (exits.size() == 1) g.blocks[at].terminator = MirTerminator{mir::Goto{target_of(exits[0])}};
    // Its other blocks stay, empty and unreached.
    for (std::size_t i = 1; i < loop.blocks.size(); ++i)
      g.blocks[loop.blocks[i]] = MirBlock{{}, MirTerminator{mir::Goto{header}}};
    out.frames.emplace(run.name, std::move(frame));
    runs.push_back(std::move(run));
  }
  out.shared.emplace(g.name, std::move(shared));
  out.functions.push_back(std::move(g));
  for (MirFunction& run : runs) out.functions.push_back(std::move(run));
}

}  // namespace

std::vector<std::uint8_t> blocks_in_loops(const MirFunction& f) {
  std::vector<std::uint8_t> looped(f.blocks.size(), 0);
  for (const std::vector<BlockId>& cycle : cycles(f, std::vector<std::uint8_t>(f.blocks.size(), 1)))
    for (BlockId b : cycle) looped[b] = 1;
  return looped;
}

LoopRuns outline_loops(const std::vector<MirFunction>& program,
                       const std::unordered_map<std::string, PieceFrame>& frames,
                       const std::unordered_set<std::string>& runs,
                       const std::function<bool(const MirFunction&)>& compiled) {
  LoopRuns out;
  std::vector<std::vector<Loop>> loops(program.size());
  bool any = false;
  for (std::size_t i = 0; i < program.size(); ++i) {
    const MirFunction& f = program[i];
    if (runs.count(f.name) != 0 || !compiled(f)) continue;
    const std::vector<std::uint8_t> looped = blocks_in_loops(f);
    if (std::none_of(looped.begin(), looped.end(), [](std::uint8_t l) { return l != 0; }))
      continue;
    // A piece of the entry, and a function that calls runs, is in frame
    // mode already.
    auto frame = frames.find(f.name);
    bool calls_runs = frame != frames.end() && frame->second.once;
    for (const MirBlock& block : f.blocks) {
      for (const MirStatement& s : block.statements) {
        const auto* call = s.get_if<mir::Call>();
        const auto* fn = call != nullptr ? call->callee.get_if<mir::Func>() : nullptr;
        calls_runs = calls_runs || (fn != nullptr && runs.count(fn->name) != 0);
      }
    }
    // A function in registers keeps its loops, where entering them costs
    // nothing.
    const PieceFrame* piece = frame == frames.end() ? nullptr : &frame->second;
    if (!calls_runs && !in_frame_mode(f, piece, looped)) continue;
    loops[i] = LoopFinder(f, runs).find();
    any = any || !loops[i].empty();
  }
  if (!any) return out;
  for (std::size_t i = 0; i < program.size(); ++i) {
    if (loops[i].empty())
      out.functions.push_back(program[i]);
    else
      outline(program[i], loops[i], out);
  }
  return out;
}

void add_loop_types(NumTypes& types, const LoopRuns& loops) {
  for (const auto& [run, frame] : loops.frames) {
    add_part_types(types, run, frame.function, frame.origin);
  }
}

}  // namespace kest::jit

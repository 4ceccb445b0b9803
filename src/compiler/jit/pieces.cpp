#include "compiler/jit/pieces.hpp"

#include <algorithm>
#include <functional>
#include <optional>
#include <queue>
#include <type_traits>
#include <utility>
#include <variant>

#include <fmt/format.h>

#include "compiler/jit/compile_program.hpp"
#include "compiler/jit/loop_runs.hpp"

namespace kest::jit {
namespace {

constexpr std::uint32_t kNotSeen = UINT32_MAX;
constexpr LocalId kNoOrigin = UINT64_MAX;

// Where a piece starts: before statement `statement` of block `block`.
struct Cut {
  BlockId block = 0;
  std::size_t statement = 0;
};

// A copy of f with its blocks in an order where every jump goes forward
// but those that close a loop: the blocks reached from the entry, each after
// all the blocks that jump to it other than to close a loop, the lowest
// number first among those ready. (The lowering numbers the join of a
// branch before its arms.) Blocks the entry never reaches are left out.
MirFunction in_flow_order(const MirFunction& f) {
  const std::size_t nb = f.blocks.size();
  // Loop-closing jumps: those to a block on the current walk from the entry.
  std::vector<std::uint8_t> state(nb, 0);  // 0 unseen, 1 on the walk, 2 done
  std::vector<std::vector<BlockId>> forward(nb);
  std::vector<std::uint32_t> waiting(nb, 0);
  std::vector<std::pair<BlockId, std::vector<BlockId>>> walk;
  auto successors = [&](BlockId b) {
    std::vector<BlockId> out;
    for_each_successor(f, f.blocks[b], [&](BlockId t) { out.push_back(t); });
    return out;
  };
  if (nb > 0) {
    state[0] = 1;
    walk.emplace_back(0, successors(0));
  }
  while (!walk.empty()) {
    auto& [b, next] = walk.back();
    if (next.empty()) {
      state[b] = 2;
      walk.pop_back();
      continue;
    }
    const BlockId t = next.back();
    next.pop_back();
    if (state[t] == 1) continue;  // closes a loop
    forward[b].push_back(t);
    ++waiting[t];
    if (state[t] == 0) {
      state[t] = 1;
      walk.emplace_back(t, successors(t));
    }
  }
  std::vector<BlockId> order;
  std::priority_queue<BlockId, std::vector<BlockId>, std::greater<>> ready;
  if (nb > 0) ready.push(0);
  while (!ready.empty()) {
    const BlockId b = ready.top();
    ready.pop();
    order.push_back(b);
    for (BlockId t : forward[b]) {
      if (--waiting[t] == 0) ready.push(t);
    }
  }
  const auto reached = static_cast<std::size_t>(std::count(state.begin(), state.end(), 2));
  if (order.size() != reached) return f;  // flow no lowering makes: kept as it is
  std::vector<BlockId> place(nb, nb);
  for (std::size_t i = 0; i < order.size(); ++i) place[order[i]] = i;
  MirFunction g;
  g.name = f.name;
  g.locals = f.locals;
  g.param_names = f.param_names;
  g.arity = f.arity;
  auto moved = [&](BlockId& t) {
    if (t < nb) t = place[t];
  };
  for (BlockId b : order) {
    MirBlock block = f.blocks[b];
    if (auto* go = std::get_if<mir::Goto>(&block.terminator.node)) {
      moved(go->target);
    } else if (auto* sw = std::get_if<mir::Switch>(&block.terminator.node)) {
      for (mir::SwitchCase& c : sw->cases) moved(c.target);
      moved(sw->otherwise);
    }
    g.blocks.push_back(std::move(block));
  }
  return g;
}

// The places where control passes straight from everything before to
// everything after: no jump from before lands past the place, and none from
// after lands before it (a jump to the start of the block that begins there
// stays within the piece). One cut after about kPieceUnits units of
// translation_size.
std::vector<Cut> choose_cuts(const MirFunction& f) {
  const std::size_t nb = f.blocks.size();
  std::vector<std::int64_t> prefix_max(nb + 1, -1);
  std::vector<std::int64_t> suffix_min(nb + 1, INT64_MAX);
  for (std::size_t b = 0; b < nb; ++b) {
    std::int64_t most = prefix_max[b];
    for_each_successor(f, f.blocks[b],
                       [&](BlockId t) { most = std::max(most, static_cast<std::int64_t>(t)); });
    prefix_max[b + 1] = most;
  }
  for (std::size_t b = nb; b-- > 0;) {
    std::int64_t least = suffix_min[b + 1];
    for_each_successor(f, f.blocks[b],
                       [&](BlockId t) { least = std::min(least, static_cast<std::int64_t>(t)); });
    suffix_min[b] = least;
  }
  std::vector<Cut> cuts{Cut{}};
  std::uint64_t since = 0;
  for (std::size_t b = 0; b < nb; ++b) {
    const auto at = static_cast<std::int64_t>(b);
    const bool before_ok = prefix_max[b] <= at;
    const bool start_ok = b > 0 && before_ok && suffix_min[b] >= at;
    const bool middle_ok = before_ok && suffix_min[b] > at;
    for (std::size_t k = 0; k < f.blocks[b].statements.size(); ++k) {
      if (since >= kPieceUnits && (k == 0 ? start_ok : middle_ok)) {
        cuts.push_back(Cut{b, k});
        since = 0;
      }
      since += statement_units(f.blocks[b].statements[k]);
    }
  }
  return cuts;
}

MirStatement stop_flag(bool stop) { return MirStatement{mir::Copy{MirOperand::boolean(stop)}, 0}; }

// Cuts f into pieces at `cuts` and appends them to `out`.
void cut(const MirFunction& f, const std::vector<Cut>& cuts, SplitProgram& out) {
  const std::size_t nb = f.blocks.size();
  const std::size_t pieces = cuts.size();
  auto piece_end = [&](std::size_t p) { return p + 1 < pieces ? cuts[p + 1] : Cut{nb, 0}; };
  // Copies of the pieces' blocks, as in f.
  std::vector<std::vector<MirBlock>> blocks(pieces);
  for (std::size_t p = 0; p < pieces; ++p) {
    const Cut from = cuts[p], to = piece_end(p);
    const BlockId last = to.statement > 0 ? to.block : to.block - 1;
    for (BlockId b = from.block; b <= last; ++b) {
      const MirBlock& source = f.blocks[b];
      const std::size_t begin = b == from.block ? from.statement : 0;
      const std::size_t end = b == to.block ? to.statement : source.statements.size();
      MirBlock block;
      block.statements.assign(source.statements.begin() + static_cast<std::ptrdiff_t>(begin),
                              source.statements.begin() + static_cast<std::ptrdiff_t>(end));
      block.terminator = b == to.block ? MirTerminator{mir::Goto{nb}} : source.terminator;
      blocks[p].push_back(std::move(block));
    }
  }
  // The locals named by more than one piece, the result and the parameters
  // live in the frame.
  LocalId highest = f.last_local();
  for (std::vector<MirBlock>& piece : blocks) {
    for (MirBlock& block : piece) {
      for (MirStatement& s : block.statements) {
        for_each_local(s, [&](LocalId x) { highest = std::max(highest, x); });
      }
      if (const auto* sw = block.terminator.get_if<mir::Switch>()) {
        if (const auto* l = sw->value.get_if<mir::Local>()) highest = std::max(highest, l->id);
      }
    }
  }
  const std::size_t n = highest + 1;
  auto decl_of = [&](LocalId x) {
    return x > f.arity && x - f.arity - 1 < f.locals.size() ? f.locals[x - f.arity - 1]
                                                            : LocalDecl{};
  };
  std::vector<std::uint32_t> last_piece(n, kNotSeen), pieces_naming(n, 0);
  for (std::size_t p = 0; p < pieces; ++p) {
    auto see = [&](LocalId x) {
      if (x < n && last_piece[x] != p) {
        last_piece[x] = static_cast<std::uint32_t>(p);
        ++pieces_naming[x];
      }
    };
    for (MirBlock& block : blocks[p]) {
      for (MirStatement& s : block.statements) for_each_local(s, see);
      if (const auto* sw = block.terminator.get_if<mir::Switch>()) {
        if (const auto* l = sw->value.get_if<mir::Local>()) see(l->id);
      }
    }
  }
  std::vector<std::uint32_t> slot(n, kNotSeen);
  std::uint32_t frame_words = 0;
  for (LocalId x = 0; x < n; ++x) {
    if (x <= f.arity || pieces_naming[x] >= 2) slot[x] = frame_words++;
  }
  SplitFunction driver{f.name, f.arity, frame_words, {}, slot[0], {}};
  for (LocalId x = 1; x <= f.arity; ++x) driver.param_slots.push_back(slot[x]);

  // Each piece with its locals numbered afresh: 0 its result, then the frame
  // locals it names as parameters, then its own.
  std::vector<LocalId> renamed(n, 0);
  std::fill(last_piece.begin(), last_piece.end(), kNotSeen);
  for (std::size_t p = 0; p < pieces; ++p) {
    std::vector<LocalId> named;
    auto collect = [&](LocalId x) {
      if (x < n && last_piece[x] != p) {
        last_piece[x] = static_cast<std::uint32_t>(p);
        named.push_back(x);
      }
    };
    for (MirBlock& block : blocks[p]) {
      for (MirStatement& s : block.statements) for_each_local(s, collect);
      if (const auto* sw = block.terminator.get_if<mir::Switch>()) {
        if (const auto* l = sw->value.get_if<mir::Local>()) collect(l->id);
      }
    }
    std::sort(named.begin(), named.end());
    auto own = std::stable_partition(named.begin(), named.end(),
                                     [&](LocalId x) { return slot[x] != kNotSeen; });
    MirFunction g;
    g.name = fmt::format("{} {}", f.name, p);
    g.arity = static_cast<std::uint64_t>(own - named.begin());
    PieceFrame frame;
    frame.function = f.name;
    frame.origin.assign(named.size() + 1, kNoOrigin);
    LocalId next = 1;
    for (auto it = named.begin(); it != named.end(); ++it) {
      const LocalId x = *it;
      frame.origin[next] = x;
      renamed[x] = next++;
      if (it < own) {
        frame.slots.push_back(slot[x]);
        const LocalDecl decl = decl_of(x);
        g.param_names.push_back(decl.name ? *decl.name : std::string());
      } else {
        g.locals.push_back(decl_of(x));
      }
    }
    std::vector<bool> written(g.arity + 1, false);
    auto rename = [&](LocalId& x) {
      if (x < n) x = renamed[x];
    };
    const Cut from = cuts[p];
    const std::size_t exit = blocks[p].size(), stop = exit + 1;
    auto target = [&](BlockId& t) {
      const std::int64_t at = static_cast<std::int64_t>(t) - static_cast<std::int64_t>(from.block);
      if (t >= nb || at >= static_cast<std::int64_t>(exit)) {
        t = exit;
      } else if (at < 0 || (at == 0 && from.statement > 0)) {
        mir_fatal("a cut of a function leaves a jump behind");
      } else {
        t = static_cast<BlockId>(at);
      }
    };
    for (MirBlock& block : blocks[p]) {
      for (MirStatement& s : block.statements) {
        for_each_local(s, rename);
        if (s.destination() && s.dest <= g.arity) written[s.dest] = true;
      }
      if (auto* go = std::get_if<mir::Goto>(&block.terminator.node)) {
        target(go->target);
      } else if (auto* sw = std::get_if<mir::Switch>(&block.terminator.node)) {
        if (auto* l = std::get_if<mir::Local>(&sw->value.node)) rename(l->id);
        for (mir::SwitchCase& c : sw->cases) target(c.target);
        target(sw->otherwise);
      } else {
        block.terminator = MirTerminator{mir::Goto{stop}};  // Return, or left without an end
      }
      g.blocks.push_back(std::move(block));
    }
    g.blocks.push_back(MirBlock{{stop_flag(false)}, MirTerminator{mir::Return{}}});
    g.blocks.push_back(MirBlock{{stop_flag(true)}, MirTerminator{mir::Return{}}});
    for (LocalId x = 1; x <= g.arity; ++x) {
      if (written[x]) frame.written.push_back(x);
    }
    driver.pieces.push_back(g.name);
    out.frames.emplace(g.name, std::move(frame));
    out.functions.push_back(std::move(g));
  }
  out.split.push_back(std::move(driver));
}

// The set of a piece's locals whose origins are in `whole`.
LocalSet piece_set(const LocalSet& whole, const std::vector<LocalId>& origin) {
  std::vector<bool> bits(origin.size(), false);
  bool any = false;
  for (std::size_t x = 0; x < origin.size(); ++x) {
    if (origin[x] != kNoOrigin && whole.count(origin[x]) != 0) bits[x] = any = true;
  }
  return any ? LocalSet(std::move(bits)) : LocalSet();
}

}  // namespace

std::size_t statement_units(const MirStatement& s) {
  if (const auto* call = s.get_if<mir::Call>()) return 1 + call->args.size();
  if (const auto* list = s.get_if<mir::List>()) return 1 + list->elements.size();
  return 1;
}

std::size_t translation_size(const MirFunction& f, std::size_t frame_words) {
  std::size_t n = frame_words;
  for (const MirBlock& block : f.blocks) {
    for (const MirStatement& s : block.statements) n += statement_units(s);
  }
  return n;
}

// Register mode: registers per unit of a loop block, units of other blocks
// per register, and the most size times registers (about 5 ms of the
// allocator's time).
constexpr std::size_t kLoopTemporaries = 2;
constexpr std::size_t kStraightUnitsPerTemporary = 8;
constexpr std::size_t kRegisterModeCost = 1'000'000;

static std::size_t register_mode_cost(std::size_t size, std::size_t loop_units,
                                      std::size_t variables) {
  const std::size_t registers = variables + kLoopTemporaries * loop_units +
                                (size - loop_units) / kStraightUnitsPerTemporary;
  return size * registers;
}

bool wants_frame_mode(std::size_t size, std::size_t loop_units, std::size_t variables) {
  return size > kFrameModeSize ||
         register_mode_cost(size, loop_units, variables) > kRegisterModeCost;
}

namespace {

// The statements a block keeps at its end: the comparison its branch reads.
constexpr std::size_t kKeptTail = 4;

bool has_long_block(const MirFunction& f) {
  return std::any_of(f.blocks.begin(), f.blocks.end(),
                     [](const MirBlock& b) { return b.statements.size() >= 2 * kRunStatements; });
}

// A region of blocks grows to no more statements than this while no cut fits.
constexpr std::size_t kRegionReach = 8 * kRunStatements;

// Regions of consecutive blocks [a, b) that control enters only at a and
// leaves only for b, with kRunStatements statements or more: by a, its b
// (0 where none starts). Blocks that return, and long blocks (whose runs
// are cut on their own), are in none.
std::vector<std::size_t> choose_regions(const MirFunction& f) {
  const std::size_t n = f.blocks.size();
  std::vector<std::size_t> end(n, 0);
  if (n < 3) return end;
  constexpr std::size_t kNone = SIZE_MAX;
  std::vector<std::size_t> min_succ(n, kNone), max_succ(n, 0), min_pred(n, kNone), max_pred(n, 0);
  for (std::size_t b = 0; b < n; ++b) {
    for_each_successor(f, f.blocks[b], [&](BlockId t) {
      min_succ[b] = std::min<std::size_t>(min_succ[b], t);
      max_succ[b] = std::max<std::size_t>(max_succ[b], t);
      min_pred[t] = std::min(min_pred[t], b);
      max_pred[t] = std::max(max_pred[t], b);
    });
  }
  // A block that ends in a jump, every target of which is a block.
  auto jumps = [&](const MirBlock& block) {
    if (const auto* go = block.terminator.get_if<mir::Goto>()) return go->target < n;
    const auto* sw = block.terminator.get_if<mir::Switch>();
    return sw != nullptr && sw->otherwise < n &&
           std::all_of(sw->cases.begin(), sw->cases.end(),
                       [&](const mir::SwitchCase& c) { return c.target < n; });
  };
  // Blocks between a loop's first block and the block that closes it: only
  // a loop body runs its code often enough to be worth the runs' calls
  // (straight code is cut into pieces already).
  std::vector<std::int64_t> spans(n + 1, 0);
  for (std::size_t b = 0; b < n; ++b) {
    for_each_successor(f, f.blocks[b], [&](BlockId t) {
      if (t > b) return;
      ++spans[t];
      --spans[b + 1];
    });
  }
  std::vector<std::uint8_t> in_loop(n, 0);
  std::int64_t open = 0;
  for (std::size_t b = 0; b < n; ++b) {
    open += spans[b];
    in_loop[b] = open > 0 ? 1 : 0;
  }
  auto fits = [&](std::size_t b) {
    const MirBlock& block = f.blocks[b];
    return in_loop[b] != 0 && jumps(block) && block.statements.size() < 2 * kRunStatements;
  };
  std::size_t a = 1;
  while (a < n) {
    if (!fits(a)) {
      ++a;
      continue;
    }
    std::size_t lo_succ = kNone, hi_succ = 0, lo_pred = kNone, hi_pred = 0, statements = 0;
    std::size_t found = 0;
    for (std::size_t b = a; b < n && fits(b) && statements < kRegionReach; ++b) {
      statements += f.blocks[b].statements.size();
      lo_succ = std::min(lo_succ, min_succ[b]);
      hi_succ = std::max(hi_succ, max_succ[b]);
      if (b > a && min_pred[b] != kNone) {
        lo_pred = std::min(lo_pred, min_pred[b]);
        hi_pred = std::max(hi_pred, max_pred[b]);
      }
      // Edges stay inside or go to b + 1; only a is entered from outside,
      // and never again from inside.
      const bool closed =
          lo_succ > a && hi_succ <= b + 1 && (lo_pred == kNone || lo_pred >= a) && hi_pred <= b;
      if (statements >= kRunStatements && b > a && closed) {
        found = b + 1;
        break;
      }
    }
    if (found != 0 && found < n) {
      end[a] = found;
      a = found;
    } else {
      ++a;
    }
  }
  return end;
}

// Renumbers the locals of a run's statements afresh from 1 (0 stays the
// result), noting each one's frame word in `slots` and naming it.
struct RunLocals {
  std::vector<std::uint32_t>& stamp;
  std::vector<LocalId>& renamed;
  std::vector<MirOperand> named;
  std::vector<LocalId> slots{0};
  std::uint32_t who;

  void operator()(LocalId& x) {
    if (x >= stamp.size()) {
      stamp.resize(x + 1, kNotSeen);
      renamed.resize(x + 1, 0);
    }
    if (x != 0 && stamp[x] != who) {
      stamp[x] = who;
      renamed[x] = slots.size();
      slots.push_back(x);
      named.push_back(MirOperand::local(x));
    }
    x = x == 0 ? 0 : renamed[x];
  }
};

// Copies f into `out` with the runs of its long blocks, and its regions of
// blocks, made functions that follow it; each run's place holds a call of
// it whose arguments name every local the run names (so that the function
// counts them as read there).
// `regions`: from choose_regions on f, or empty for none.
void outline(const MirFunction& f, const std::vector<std::size_t>& regions, OutlinedRuns& out) {
  MirFunction g;
  g.name = f.name;
  g.locals = f.locals;
  g.param_names = f.param_names;
  g.arity = f.arity;
  const LocalId dummy = f.last_local() + 1;  // receives each call's unit
  g.locals.push_back(LocalDecl{});
  std::vector<MirFunction> runs;
  std::vector<std::vector<LocalId>> run_slots;
  const std::vector<std::uint8_t> looped = blocks_in_loops(f);
  std::vector<std::uint32_t> stamp;  // the last run that named each local
  std::vector<LocalId> renamed;      // its number in that run
  // Owners of each local: 0 the function, then the runs from 1; a local
  // named by two owners is shared.
  LocalOwners owners;
  owners.name(dummy, 0);
  for (LocalId x = 0; x <= f.arity; ++x) owners.name(x, 0);
  // Makes `blocks` a run of its own, its locals renumbered and noted; the
  // call that takes their place. `in_loop`: the blocks are part of a loop.
  auto make_run = [&](std::vector<MirBlock> blocks, bool in_loop) {
    const auto who = static_cast<std::uint32_t>(runs.size() + 1);
    RunLocals locals{stamp, renamed, {}, {0}, who};
    auto note = [&](LocalId& x) {
      owners.name(x, who);
      locals(x);
    };
    for (MirBlock& block : blocks) for_each_block_local(block, note);
    MirFunction run;
    run.name = fmt::format("{} run {}", f.name, runs.size());
    run.blocks = std::move(blocks);
    run_slots.push_back(std::move(locals.slots));
    MirStatement call{mir::Call{std::move(locals.named), MirOperand::func(run.name)}, dummy};
    if (in_loop) out.in_loops.insert(run.name);
    runs.push_back(std::move(run));
    return call;
  };
  for (std::size_t bi = 0; bi < f.blocks.size(); ++bi) {
    const MirBlock& source = f.blocks[bi];
    if (bi < regions.size() && regions[bi] != 0) {
      // The region's blocks become a run of their own, entered at its first
      // block; going to the block after the region returns from it.
      const std::size_t stop = regions[bi];
      std::vector<MirBlock> body;
      for (std::size_t r = bi; r < stop; ++r) {
        MirBlock block = f.blocks[r];
        if (auto* go = std::get_if<mir::Goto>(&block.terminator.node)) go->target -= bi;
        if (auto* sw = std::get_if<mir::Switch>(&block.terminator.node)) {
          for (mir::SwitchCase& c : sw->cases) c.target -= bi;
          sw->otherwise -= bi;
        }
        body.push_back(std::move(block));
      }
      body.push_back(MirBlock{{}, MirTerminator{mir::Return{}}});
      MirBlock call;
      call.statements.push_back(make_run(std::move(body), true));
      call.terminator = MirTerminator{mir::Goto{stop}};
      g.blocks.push_back(std::move(call));
      // The region's other blocks stay, empty and unreached.
      for (std::size_t r = bi + 1; r < stop; ++r)
        g.blocks.push_back(MirBlock{{}, MirTerminator{mir::Goto{stop}}});
      bi = stop - 1;
      continue;
    }
    MirBlock block;
    block.terminator = source.terminator;
    const std::size_t m = source.statements.size();
    std::size_t k = 0;
    if (m >= 2 * kRunStatements) {
      while (m - k >= kRunStatements + kKeptTail) {
        MirBlock body;
        body.statements.assign(
            source.statements.begin() + static_cast<std::ptrdiff_t>(k),
            source.statements.begin() + static_cast<std::ptrdiff_t>(k + kRunStatements));
        body.terminator = MirTerminator{mir::Return{}};
        std::vector<MirBlock> blocks;
        blocks.push_back(std::move(body));
        block.statements.push_back(make_run(std::move(blocks), looped[bi] != 0));
        k += kRunStatements;
      }
    }
    for (; k < m; ++k) {
      MirStatement st = source.statements[k];
      for_each_local(st, [&](LocalId x) { owners.name(x, 0); });
      block.statements.push_back(std::move(st));
    }
    if (const auto* sw = block.terminator.get_if<mir::Switch>()) {
      if (const auto* l = sw->value.get_if<mir::Local>()) owners.name(l->id, 0);
    }
    g.blocks.push_back(std::move(block));
  }
  for (std::size_t r = 0; r < runs.size(); ++r) {
    const std::string& name = runs[r].name;
    out.runs.insert(name);
    out.origin.emplace(name, f.name);
    std::vector<bool> run_shared(run_slots[r].size(), false);
    for (std::size_t x = 0; x < run_slots[r].size(); ++x)
      run_shared[x] = owners.shared(run_slots[r][x]);
    out.shared.emplace(name, std::move(run_shared));
    out.slots.emplace(name, std::move(run_slots[r]));
  }
  out.shared.emplace(g.name, owners.take_shared());
  out.functions.push_back(std::move(g));
  for (MirFunction& run : runs) out.functions.push_back(std::move(run));
}

}  // namespace

OutlinedRuns outline_long_runs(const std::vector<MirFunction>& program,
                               const std::unordered_map<std::string, PieceFrame>& frames,
                               const std::function<bool(const MirFunction&)>& compiled) {
  OutlinedRuns out;
  std::vector<bool> long_runs(program.size(), false);
  // In flow order a region of blocks is a range of their numbers: a copy
  // in that order is made for a function whose blocks that are not long
  // hold enough statements, and kept when it has regions.
  std::vector<std::optional<MirFunction>> ordered(program.size());
  std::vector<std::vector<std::size_t>> regions(program.size());
  bool any = false;
  for (std::size_t i = 0; i < program.size(); ++i) {
    const MirFunction& f = program[i];
    if (statement_count(f) < 2 * kRunStatements || !compiled(f)) continue;
    auto frame = frames.find(f.name);
    const std::size_t words = frame == frames.end() ? 0 : frame->second.slots.size();
    if (translation_size(f, words) <= kRunsFromSize) continue;
    std::size_t short_statements = 0;
    for (const MirBlock& b : f.blocks) {
      if (b.statements.size() < 2 * kRunStatements) short_statements += b.statements.size();
    }
    if (short_statements >= kRunStatements) {
      ordered[i] = in_flow_order(f);
      regions[i] = choose_regions(*ordered[i]);
      if (std::all_of(regions[i].begin(), regions[i].end(), [](std::size_t e) { return e == 0; })) {
        ordered[i].reset();
        regions[i].clear();
      }
    }
    long_runs[i] = has_long_block(f) || !regions[i].empty();
    any = any || long_runs[i];
  }
  if (!any) return out;
  for (std::size_t i = 0; i < program.size(); ++i) {
    if (long_runs[i])
      outline(ordered[i] ? *ordered[i] : program[i], regions[i], out);
    else
      out.functions.push_back(program[i]);
  }
  return out;
}

void add_part_types(NumTypes& types, const std::string& part, const std::string& function,
                    const std::vector<LocalId>& origin) {
  for (auto* sets : {&types.number_locals, &types.bool_locals, &types.integer_locals}) {
    auto it = sets->find(function);
    if (it == sets->end()) continue;
    LocalSet set = piece_set(it->second, origin);
    (*sets)[part] = std::move(set);
  }
}

void add_run_types(NumTypes& types, const OutlinedRuns& runs) {
  for (const auto& [run, function] : runs.origin) {
    add_part_types(types, run, function, runs.slots.at(run));
  }
}

void add_piece_types(NumTypes& types, const SplitProgram& split) {
  for (const auto& [piece, frame] : split.frames) {
    add_part_types(types, piece, frame.function, frame.origin);
  }
}

SplitProgram split_big_functions(const std::vector<MirFunction>& functions,
                                 const std::function<bool(const MirFunction&)>& compiled) {
  SplitProgram out;
  std::vector<std::vector<Cut>> cuts(functions.size());
  std::vector<std::optional<MirFunction>> ordered(functions.size());
  bool any = false;
  for (std::size_t i = 0; i < functions.size(); ++i) {
    const MirFunction& f = functions[i];
    if (translation_size(f, 0) <= kSplitUnits || !compiled(f)) continue;
    ordered[i] = in_flow_order(f);
    cuts[i] = choose_cuts(*ordered[i]);
    any = any || cuts[i].size() > 1;
  }
  if (!any) return out;
  for (std::size_t i = 0; i < functions.size(); ++i) {
    if (cuts[i].size() > 1)
      cut(*ordered[i], cuts[i], out);
    else
      out.functions.push_back(functions[i]);
  }
  return out;
}

}  // namespace kest::jit

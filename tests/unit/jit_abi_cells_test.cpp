// The cell arena's collector: cells named by words on the stack survive,
// unreachable cells are reclaimed, pinned cells stay, and a long loop of
// discarded texts and lists keeps the number of cells bounded.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "jit_abi_test_support.hpp"
#include "runtime/jit_abi/jit_cells.hpp"
#include "runtime/jit_abi/jit_slot.hpp"
#include "runtime/jit_abi/runtime_support.hpp"

namespace kest {
namespace {

using namespace jit_test;

constexpr std::uint64_t kHide = 0x5A5A'5A5A'5A5A'5A5AULL;

// The address sanitizer's builds poison the payloads of free cells.
#if defined(__SANITIZE_ADDRESS__)
#define KEST_CELLS_POISONED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KEST_CELLS_POISONED 1
#endif
#endif
#ifdef KEST_CELLS_POISONED
constexpr bool kCellsPoisoned = true;
#else
constexpr bool kCellsPoisoned = false;
#endif

// Collection stress (KEST_GC_STRESS) collects at nearly every call: tests
// that count collections, or that tell freed cells by their addresses
// (which stress hands out again at once), do not hold there.
bool under_stress() {
  const char* stress = std::getenv("KEST_GC_STRESS");
  return stress != nullptr && *stress != 0 && std::string(stress) != "0";
}

// Words kept only in this hidden form are invisible to the collector.
struct Hidden {
  std::vector<std::uint64_t> words;
  void add(Word w) { words.push_back(w ^ kHide); }
  Word at(std::size_t i) const { return words[i] ^ kHide; }
};

// Made without a safe point, so that none is freed (and its slot taken
// again) before the test collects.
__attribute__((noinline)) void make_garbage(Hidden& out, int n) {
  for (int i = 0; i < n; ++i) {
    out.add(text("garbage"));
    out.add(JitValue::encode(Value::list(ValueList{Value::number(i)})).bits());
    out.add(JitValue::encode(Value::err(Value::str("e"))).bits());
  }
}

// Overwrites the stack below the caller so stale copies of words are gone.
// The area escapes to an empty asm statement: stores to a local array that
// nothing reads afterwards are otherwise dropped, and the call with them.
__attribute__((noinline)) void wipe_stack() {
  char area[64 * 1024];
  std::memset(area, 0, sizeof area);
  asm volatile("" : : "r"(area) : "memory");
}

bool alive(Word w) {
  JitValue v(w);
  switch (v.tag()) {
    case JitValue::kTagText:
      return cells::find_text(v.address()) != nullptr;
    case JitValue::kTagList:
      return cells::find_value(CellKind::List, v.address()) != nullptr;
    default:
      return cells::find_value(CellKind::Box, v.address()) != nullptr;
  }
}

// Runs below the test's CompiledCodeScope, like compiled code below the driver.
__attribute__((noinline)) void collect_with_roots() {
  Hidden garbage, pinned;
  volatile Word kept[4];  // on the stack: roots
  for (int i = 0; i < 4; ++i) {
    kept[i] = i % 2 == 0 ? text("kept")
                         : w_call("__kest_list_push", JitValue::kUnitBits, text("in list"));
  }
  make_garbage(garbage, 100);
  pinned.add(make_constant_text("pinned").bits());
  std::size_t collections = cells::stats().collections;
  wipe_stack();
  cells::collect();
  EXPECT_EQ(cells::stats().collections, collections + 1);
  for (int i = 0; i < 4; ++i) EXPECT_TRUE(alive(kept[i])) << i;
  EXPECT_EQ(show(kept[0]), "Str(\"kept\")");
  EXPECT_EQ(show(kept[1]), "List([Str(\"in list\")])");
  EXPECT_EQ(show(pinned.at(0)), "Str(\"pinned\")");
  std::size_t reclaimed = 0;
  for (std::size_t i = 0; i < garbage.words.size(); ++i) {
    bool gone = !alive(garbage.at(i));
    reclaimed += gone;
    if (gone) {
      EXPECT_EQ(show(garbage.at(i)), "Unit");
    }
  }
  EXPECT_EQ(reclaimed, garbage.words.size());
}

TEST(JitAbiCells, CollectorKeepsStackWordsAndPinnedCellsOnly) {
  if (under_stress()) GTEST_SKIP() << "counts collections";
  installed_interpreter();
  CompiledCodeScope scope;
  collect_with_roots();
}

TEST(JitAbiCells, NoCollectionWithoutAStackBase) {
  Hidden garbage;
  make_garbage(garbage, 10);
  std::size_t collections = cells::stats().collections;
  cells::collect();
  EXPECT_EQ(cells::stats().collections, collections);
  for (std::size_t i = 0; i < garbage.words.size(); ++i) EXPECT_TRUE(alive(garbage.at(i)));
}

// One iteration of a frame loop: a text, a concatenation, a list of both.
__attribute__((noinline)) Word churn(Word list_so_far, int i) {
  Word s = w_call("__kest_str_concat", text("frame "), num(i));
  Word l = w_call("__kest_list_push", w_call("__kest_list_new"), s);
  l = w_call("__kest_list_push", l, list_so_far);
  return w_call("__kest_list_get", l, num(0));
}

__attribute__((noinline)) std::size_t run_frames(int frames, std::size_t& peak_live) {
  Word keep = w_call("__kest_list_push", JitValue::kUnitBits, num(42));
  for (int i = 0; i < frames; ++i) {
    churn(keep, i);
    if (i % 4096 == 0) peak_live = std::max(peak_live, cells::stats().live);
  }
  EXPECT_EQ(show(keep), "List([Number(42.0)])");
  return cells::stats().slabs;
}

TEST(JitAbiCells, MillionIterationsKeepCellsBounded) {
  installed_interpreter();
  std::size_t peak_live = 0;
  std::size_t collections = cells::stats().collections;
  CompiledCodeScope scope;
  std::size_t slabs = run_frames(1'000'000, peak_live);
  // Five cells per iteration; without reclamation there would be five million.
  EXPECT_GT(cells::stats().collections, collections + 10);
  EXPECT_LT(peak_live, 300'000u);
  EXPECT_LT(slabs, 16u);
}

// A text grown piece by piece, as a script builds a long line: few cells, many
// bytes. The dropped texts must be reclaimed long before the cell count alone
// would call for a collection.
__attribute__((noinline)) std::size_t grow_text(int pieces) {
  std::string piece(4096, 'x');
  Word s = text("");
  for (int i = 0; i < pieces; ++i) s = w_call("__kest_add", s, text(piece));
  std::string_view bytes;
  return text_of_word(s, bytes) ? bytes.size() : 0;
}

TEST(JitAbiCells, LongTextsAreReclaimedByTheirBytes) {
  installed_interpreter();
  std::size_t collections = cells::stats().collections;
  CompiledCodeScope scope;
  // 600 texts of 1.2 MiB on average: 720 MiB if none were freed.
  EXPECT_EQ(grow_text(600), 600u * 4096u);
  EXPECT_GT(cells::stats().collections, collections + 20);
}

// Lists grown in place and dropped: one cell each, but many items.
__attribute__((noinline)) void grow_lists(int rounds, int items) {
  for (int r = 0; r < rounds; ++r) {
    Word xs = w_call("__kest_list_new");
    for (int i = 0; i < items; ++i) w_call("__kest_list_push", xs, num(i));
  }
}

TEST(JitAbiCells, BigListsAreReclaimedByTheirItems) {
  installed_interpreter();
  std::size_t collections = cells::stats().collections;
  CompiledCodeScope scope;
  // 500 lists of 10,000 items: 500 cells, about 80 MB of items.
  grow_lists(500, 10'000);
  EXPECT_GT(cells::stats().collections, collections + 5);
}

// Results of a builtin that nest lists, dropped at once: one cell each, whose
// rows below the top level hold nearly all of the memory.
__attribute__((noinline)) void fetch_nested_lists(int rounds) {
  for (int r = 0; r < rounds; ++r) {
    cells::safe_point();  // as the builtin bridge's entry does
    ValueList rows;
    for (int i = 0; i < 50; ++i) rows.push_back(Value::list(ValueList(50, Value::number(i))));
    word_of_result(Value::list(std::move(rows)));
  }
}

TEST(JitAbiCells, NestedListsOfResultsAreReclaimedByTheirBytes) {
  installed_interpreter();
  std::size_t collections = cells::stats().collections;
  CompiledCodeScope scope;
  // 1,000 results of 50 rows of 50 numbers: 1,000 cells, 800 KB of
  // top-level items, about 40 MB of rows.
  fetch_nested_lists(1000);
  EXPECT_GT(cells::stats().collections, collections + 2);
}

// A result that shares its rows with another holder adds nothing new: the
// rows are counted once, where they were made.
__attribute__((noinline)) void fetch_shared_rows(const Value& rows, int rounds) {
  for (int r = 0; r < rounds; ++r) {
    cells::safe_point();
    word_of_result(Value::list(rows.items()));
  }
}

TEST(JitAbiCells, SharedRowsOfResultsAreNotCountedAgain) {
  if (under_stress()) GTEST_SKIP() << "counts collections";
  installed_interpreter();
  ValueList made;
  for (int i = 0; i < 50; ++i) made.push_back(Value::list(ValueList(50, Value::number(i))));
  const Value rows = Value::list(std::move(made));
  CompiledCodeScope scope;
  cells::collect();  // counts from zero, whatever earlier tests made
  std::size_t collections = cells::stats().collections;
  // 24 KB of top-level items in fewer cells than a collection waits for;
  // counted again, the rows would make 1.2 MB.
  fetch_shared_rows(rows, 30);
  EXPECT_EQ(cells::stats().collections, collections);
}

// Text constants are found by a number kept in their cell while numbers last
// and by their address after that; both read back their own text, also as
// items pushed onto a list.
TEST(JitAbiCells, EveryTextConstantReadsBackItsOwnText) {
  installed_interpreter();
  constexpr int kConstants = 70'000;  // more than the numbered ones
  std::vector<Word> words;
  words.reserve(kConstants);
  for (int i = 0; i < kConstants; ++i) {
    words.push_back(make_constant_text("constant " + std::to_string(i)).bits());
  }
  for (int i = 0; i < kConstants; i += 997) {
    EXPECT_EQ(show(words[i]), "Str(\"constant " + std::to_string(i) + "\")") << i;
  }
  EXPECT_EQ(show(words.back()), "Str(\"constant 69999\")");
  Word list = w_call("__kest_list_push", JitValue::kUnitBits, words.front());
  list = w_call("__kest_list_push", list, words.back());
  EXPECT_EQ(show(list), "List([Str(\"constant 0\"), Str(\"constant 69999\")])");
}

// Makes dropped cells until a collection is due, as compiled code's
// allocations ask for one; none runs before the next safe point.
__attribute__((noinline)) void make_until_due() {
  for (int i = 0; i < 10'000'000 && !cells::detail::collection_due.load(); ++i) text("dropped");
  ASSERT_TRUE(cells::detail::collection_due.load());
}

// A runtime function whose argument names the only word of a cell: a
// collection at its safe point keeps the cell, so the items it reads and
// copies into new cells are still there.
__attribute__((noinline)) void read_items_of_unnamed_lists() {
  struct Case {
    const char* function;
    Word second;  // the argument after the list
    const char* shown;
    bool safe_point;  // whether the call may collect
  };
  // A push onto a live list makes no cell and is no safe point: a long
  // literal's pushes leave its other items' words alone.
  const Case cases[] = {
      {"__kest_list_get", num(1), "Str(\"garbage in a list\")", true},
      {"__kest_list_push", num(7), "List([Number(1.0), Str(\"garbage in a list\"), Number(7.0)])",
       false},
      {"__kest_str_concat", num(2), "Str(\"[1, garbage in a list]2\")", true},
  };
  for (const Case& c : cases) {
    Hidden list;
    list.add(w_call("__kest_list_push",
                    w_call("__kest_list_push", w_call("__kest_list_new"), num(1)),
                    w_call("__kest_str_concat", text("garbage "), text("in a list"))));
    make_until_due();
    wipe_stack();
    const std::size_t collections = cells::stats().collections;
    const Word result = w_call(c.function, list.at(0), c.second);
    EXPECT_EQ(cells::stats().collections, collections + (c.safe_point ? 1 : 0)) << c.function;
    EXPECT_EQ(show(result), c.shown) << c.function;
  }
}

// Likewise a text that only the argument names, added to.
__attribute__((noinline)) void add_to_unnamed_text() {
  Hidden t;
  t.add(w_call("__kest_str_concat", text("garbage "), text("text")));
  make_until_due();
  wipe_stack();
  EXPECT_EQ(show(w_call("__kest_add", t.at(0), num(3))), "Str(\"garbage text3\")");
}

TEST(JitAbiCells, SafePointsKeepTheCellsOfArguments) {
  installed_interpreter();
  CompiledCodeScope scope;
  read_items_of_unnamed_lists();
  add_to_unnamed_text();
}

// The builtin bridge keeps the cells its argument words name, wherever the
// words are (compiled code passes an area of its own).
__attribute__((noinline)) void call_builtin_on_unnamed_text() {
  Hidden args;
  args.add(w_call("__kest_str_concat", text("shout "), text("this")));
  make_until_due();
  wipe_stack();
  std::vector<Word> area = {args.at(0)};  // on the heap, out of the scan's reach
  args.words.clear();
  const std::string name = "str_upper";
  const Word result =
      call<Word>("__kest_builtin", addr(name.data()), static_cast<std::uint64_t>(name.size()),
                 addr(area.data()), std::uint64_t{1});
  EXPECT_EQ(show(result), "Str(\"SHOUT THIS\")");
}

TEST(JitAbiCells, TheBuiltinBridgeKeepsItsArgumentCells) {
  installed_interpreter();
  CompiledCodeScope scope;
  call_builtin_on_unnamed_text();
}

// Cells made between safe points are collected only at the next one, and a
// young cell that a word names survives minor collections as an old one.
__attribute__((noinline)) void keep_across_collections() {
  volatile Word kept = w_call("__kest_str_concat", text("kept "), num(1));
  Hidden dropped;
  for (int round = 0; round < 3; ++round) {
    make_until_due();
    w_call("__kest_list_new");  // a safe point: the collection runs here
    EXPECT_FALSE(cells::detail::collection_due.load());
  }
  make_garbage(dropped, 40);  // no safe point: freed only by the collection below
  wipe_stack();
  cells::collect();
  EXPECT_EQ(show(kept), "Str(\"kept 1\")");
  for (std::size_t i = 0; i < dropped.words.size(); ++i) EXPECT_FALSE(alive(dropped.at(i)));
}

TEST(JitAbiCells, NamedCellsOutliveMinorAndFullCollections) {
  if (under_stress()) GTEST_SKIP() << "counts collections";
  installed_interpreter();
  CompiledCodeScope scope;
  const std::size_t full = cells::stats().full_collections;
  keep_across_collections();
  EXPECT_GT(cells::stats().full_collections, full);
}

// A word that lingers on the stack at one minor collection (the last turn's
// value, a spilled temporary) or at two (a cell in use at the first, its word
// left in a runtime call's frame at the second) and is gone at the next: the
// next minor collection frees its cell, which does not wait for a full one
// with all it holds.
__attribute__((noinline)) Word name_at_collections(int collections) {
  volatile Word lingering = w_call("__kest_str_concat", text("lingering "), num(collections));
  for (int k = 0; k < collections; ++k) {
    make_until_due();
    w_call("__kest_list_new");  // a minor collection while the word names the cell
  }
  EXPECT_TRUE(alive(lingering));
  return lingering ^ kHide;
}

__attribute__((noinline)) void free_lingering_cell(int collections) {
  cells::collect();  // counts from zero, whatever earlier tests made
  const std::size_t full = cells::stats().full_collections;
  const Word hidden = name_at_collections(collections);
  wipe_stack();
  make_until_due();
  w_call("__kest_list_new");
  EXPECT_FALSE(alive(hidden ^ kHide)) << collections;
  EXPECT_EQ(cells::stats().full_collections, full) << collections;
}

TEST(JitAbiCells, ACellNamedAtOneOrTwoMinorCollectionsOnlyIsFreedByTheNext) {
  if (under_stress()) GTEST_SKIP() << "counts collections";
  installed_interpreter();
  CompiledCodeScope scope;
  free_lingering_cell(1);
  free_lingering_cell(2);
}

// A big text that dies young gives its storage back at the minor collection
// that finds it dead, not when a later cell is made: the next big text would
// otherwise be made beside it. A second holder of the text tells when.
__attribute__((noinline)) Word make_big_text(Value& held) {
  const Word big = text(std::string(256 * 1024, 'b'));
  held = *cells::find_text(JitValue(big).address());
  return big ^ kHide;
}

TEST(JitAbiCells, ABigDeadTextIsReleasedByTheCollectionThatFindsIt) {
  if (under_stress()) GTEST_SKIP() << "counts collections";
  installed_interpreter();
  CompiledCodeScope scope;
  Value held;
  const Word hidden = make_big_text(held);
  wipe_stack();
  EXPECT_FALSE(held.sole_holder());
  make_until_due();
  w_call("__kest_list_new");  // the collection; the list is made after it
  EXPECT_FALSE(alive(hidden ^ kHide));
  EXPECT_TRUE(held.sole_holder());
}

// Long texts pushed onto a list that became old, each text's own cell dying
// young, then the list dropped: the texts outlive their cells in the list,
// and what they hold must still ask for a full collection, which alone frees
// a dead old list with all it holds.
__attribute__((noinline)) void keep_texts_in_old_lists(int lists, int texts) {
  const std::string piece(16 * 1024, 't');
  for (int l = 0; l < lists; ++l) {
    volatile Word keep = w_call("__kest_list_new");
    for (int k = 0; k < 3; ++k) {  // old once three minor collections found it named
      make_until_due();
      w_call("__kest_list_new");
    }
    for (int i = 0; i < texts; ++i) {
      const Word t = w_call("__kest_str_concat", text(piece), num(i));
      EXPECT_EQ(w_call("__kest_list_push", keep, t), keep);  // in place
    }
  }
}

TEST(JitAbiCells, TextsLeftInADeadOldListAskForAFullCollection) {
  if (under_stress()) GTEST_SKIP() << "counts collections";
  installed_interpreter();
  CompiledCodeScope scope;
  cells::collect();  // counts from zero, whatever earlier tests made
  const std::size_t full = cells::stats().full_collections;
  // 64 lists of 40 texts of 16 KiB: 40 MiB that only full collections free,
  // more than twice what the slots that earlier tests left let pile up.
  keep_texts_in_old_lists(64, 40);
  EXPECT_GE(cells::stats().full_collections, full + 2);
}

// Run with KEST_GC_STRESS=1 (a test of its own): every safe point after a new
// cell runs a full collection.
TEST(JitAbiCells, StressCollectsAtEverySafePointAfterACell) {
  const char* stress = std::getenv("KEST_GC_STRESS");
  if (stress == nullptr || std::string(stress) != "1") GTEST_SKIP() << "KEST_GC_STRESS is not 1";
  installed_interpreter();
  CompiledCodeScope scope;
  cells::collect();  // nothing left due from earlier tests
  const CellStats before = cells::stats();
  Word joined = JitValue::empty_text().bits();
  for (int i = 0; i < 10; ++i) joined = w_call("__kest_str_concat", joined, text("x"));
  const CellStats after = cells::stats();
  EXPECT_EQ(after.full_collections - before.full_collections, 10u);
  EXPECT_EQ(after.collections - before.collections, 10u);
  EXPECT_EQ(show(joined), "Str(\"xxxxxxxxxx\")");
}

#ifdef KEST_CELLS_POISONED
// A read of a freed cell's payload is reported, whether the cell was freed
// by the collector or given back by compiled code.
__attribute__((noinline)) Word unnamed_text_cell() {
  return w_call("__kest_str_concat", text("freed "), num(1)) ^ kHide;
}

__attribute__((noinline)) void read_collected_cell() {
  const Word hidden = unnamed_text_cell();
  wipe_stack();
  cells::collect();
  const auto address = JitValue(hidden ^ kHide).address();
  std::printf("%d\n", *reinterpret_cast<volatile const char*>(address));
}

TEST(JitAbiCellsDeathTest, ReadingAFreedCellIsReported) {
  installed_interpreter();
  EXPECT_DEATH(
      {
        CompiledCodeScope scope;
        read_collected_cell();
      },
      "use-after-poison");
  EXPECT_DEATH(
      {
        const std::uint64_t box = cells::new_value(CellKind::Box, Value::number(1));
        cells::free_cell(CellKind::Box, box);
        std::printf("%d\n", *reinterpret_cast<volatile const char*>(box + 8));
      },
      "use-after-poison");
}
#endif

long minor_faults() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_minflt;
}

// A slab's pages are touched as cells land on them, not all when the slab
// is taken: a script that makes a few cells must not fault in a megabyte.
TEST(JitAbiCells, ANewSlabIsTouchedOnlyWhereCellsAre) {
  installed_interpreter();
  Hidden made;  // no stack base here: nothing is collected
  // Room for every word up front: the vector growing within the window
  // below would fault in its own new pages, which are no slab's.
  made.words.reserve(1'000'010);
  const std::size_t slabs = cells::stats().slabs;
  long before = 0;  // just before the cell that takes a new slab
  for (int i = 0; i < 1'000'000 && cells::stats().slabs == slabs; ++i) {
    before = minor_faults();
    made.add(text("x"));
  }
  ASSERT_EQ(cells::stats().slabs, slabs + 1);
  for (int i = 0; i < 8; ++i) made.add(w_call("__kest_list_new"));
  // The address sanitizer poisons the new slab's free slots in its shadow,
  // an eighth of the slab's size, which faults in pages of its own.
  constexpr long kShadowPages = kCellsPoisoned ? (1 << 20) / 8 / 4096 : 0;
  EXPECT_LT(minor_faults() - before, 16 + kShadowPages);
  EXPECT_EQ(show(made.at(made.words.size() - 1)), "List([])");
}

}  // namespace
}  // namespace kest

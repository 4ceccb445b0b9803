// Every runtime function of compiled code, called through the address that
// the runtime table registers for it.
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <limits>
#include <set>
#include <string>
#include <vector>

#include "builtins/names.hpp"
#include "jit_abi_test_support.hpp"
#include "runtime/jit_abi/jit_cells.hpp"
#include "runtime/jit_abi/jit_value.hpp"
#include "runtime/jit_abi/number_ops.hpp"
#include "runtime/jit_abi/runtime_symbols.hpp"

namespace kest {
namespace {

using namespace jit_test;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// The table's order is part of what is checked: row i must match expected[i]. Adding, removing or
// moving a runtime function means editing this list in step.
TEST(JitAbiTable, RowsNamesAndSignatures) {
  // name, then parameter letters, ">" and the result letter.
  const char* expected[] = {
      "__kest_f64_add DD>D",
      "__kest_f64_sub DD>D",
      "__kest_f64_mul DD>D",
      "__kest_f64_div DD>D",
      "__kest_f64_rem DD>D",
      "__kest_f64_neg D>D",
      "__kest_f64_eq DD>I",
      "__kest_f64_lt DD>I",
      "__kest_f64_gt DD>I",
      "__kest_f64_le DD>I",
      "__kest_f64_ge DD>I",
      "__kest_sin D>D",
      "__kest_cos D>D",
      "__kest_sqrt D>D",
      "__kest_abs D>D",
      "__kest_floor D>D",
      "__kest_ceil D>D",
      "__kest_round D>D",
      "__kest_add II>I",
      "__kest_sub II>I",
      "__kest_mul II>I",
      "__kest_div II>I",
      "__kest_rem II>I",
      "__kest_neg II>I",
      "__kest_eq II>I",
      "__kest_ne II>I",
      "__kest_lt II>I",
      "__kest_le II>I",
      "__kest_gt II>I",
      "__kest_ge II>I",
      "__kest_and II>I",
      "__kest_or II>I",
      "__kest_not I>I",
      "__kest_bool_to_u64 I>I",
      "__kest_alloc I>I",
      "__kest_free I>I",
      "__kest_panic I>I",
      "__kest_str_new II>I",
      "__kest_str_len I>I",
      "__kest_str_concat II>I",
      "__kest_str_eq II>I",
      "__kest_list_new >I",
      "__kest_list_push II>I",
      "__kest_list_make III>I",
      "__kest_list_get II>I",
      "__kest_list_get_path IIIII>I",
      "__kest_list_len I>I",
      "__kest_list_set_in_place III>I",
      "__kest_share I>I",
      "__kest_list_drop I>I",
      "__kest_text_append_in_place II>I",
      "__kest_box II>I",
      "__kest_struct_new IIII>I",
      "__kest_struct_get III>I",
      "__kest_number_op1 II>I",
      "__kest_number_op2 III>I",
      "__kest_number_op3 IIII>I",
      "__kest_print I>I",
      "__kest_print_val I>I",
      "__kest_print_newline >I",
      "__kest_time_now >I",
      "__kest_builtin IIII>I",
      "__kest_global_read I>I",
      "__kest_builtin_id IIIIII>I",
  };
  // Any type other than I64 prints as 'D', so a third value type would show up here as a 'D'.
  auto letter = [](ValueType t) { return t == ValueType::I64 ? 'I' : 'D'; };
  auto rows = runtime_symbols();
  // ASSERT rather than EXPECT, so a length mismatch stops the test before the loop reads past the
  // end of expected.
  ASSERT_EQ(rows.size(), std::size(expected));
  std::set<const void*> addresses;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    std::string got = std::string(rows[i].name) + " ";
    for (ValueType t : rows[i].params) got += letter(t);
    got += '>';
    got += letter(rows[i].result);
    EXPECT_EQ(got, expected[i]) << "row " << i;
    EXPECT_NE(rows[i].address, nullptr);
    addresses.insert(rows[i].address);
  }
  // Fewer distinct addresses than rows would mean two names resolve to one function.
  EXPECT_EQ(addresses.size(), rows.size());
  // The `call` helper relies on a null result for an unknown name; it reports a test failure
  // instead of jumping to address zero.
  EXPECT_EQ(find_runtime_symbol("__kest_nothing"), nullptr);
}

// Filled by record_report. Tests that compare it clear it first, because every test in the fixture
// shares it.
std::vector<std::string> g_reported;
void record_report(std::string_view message) { g_reported.emplace_back(message); }

// SetUp installs the process-wide interpreter, which happens only once, and routes error reports
// into g_reported. TearDown puts back the null reporter, which means the default reporter that
// writes to stderr.
class JitAbiFunctions : public ::testing::Test {
 protected:
  void SetUp() override {
    installed_interpreter();
    set_jit_error_reporter(&record_report);
  }
  void TearDown() override { set_jit_error_reporter(nullptr); }
};

struct Case {
  const char* function;  // the runtime function the case exercises
  // Returns a printable form of the result, so that number, word and text results compare the same
  // way.
  std::function<std::string()> run;
  std::string expected;
};

double d1(const char* f, double a) { return call<double>(f, a); }
double d2(const char* f, double a, double b) { return call<double>(f, a, b); }
// The f64 comparisons return a word, not a double, so show() turns the result into "true" or
// "false".
std::string i2(const char* f, double a, double b) { return show(call<Word>(f, a, b)); }

// These are plain IEEE results. 1/0 is inf, and -7 rem 3 is -1 because the sign follows the
// dividend. Negating 0 gives -0. Every comparison with NaN is false, and sqrt(-1) is NaN. Rounding
// breaks ties away from zero: 2.5 gives 3 and -2.5 gives -3.
TEST_F(JitAbiFunctions, DoubleFamily) {
  const Case cases[] = {
      {"__kest_f64_add", [] { return show_double(d2("__kest_f64_add", 1.5, 2)); }, "3.5"},
      {"__kest_f64_sub", [] { return show_double(d2("__kest_f64_sub", 1, 3)); }, "-2"},
      {"__kest_f64_mul", [] { return show_double(d2("__kest_f64_mul", 2, -3)); }, "-6"},
      {"__kest_f64_div", [] { return show_double(d2("__kest_f64_div", 1, 0)); }, "inf"},
      {"__kest_f64_rem", [] { return show_double(d2("__kest_f64_rem", -7, 3)); }, "-1"},
      {"__kest_f64_neg", [] { return show_double(d1("__kest_f64_neg", 0)); }, "-0"},
      {"__kest_f64_eq", [] { return i2("__kest_f64_eq", 0.5, 0.5); }, "true"},
      {"__kest_f64_eq", [] { return i2("__kest_f64_eq", kNaN, kNaN); }, "false"},
      {"__kest_f64_lt", [] { return i2("__kest_f64_lt", kNaN, 1); }, "false"},
      {"__kest_f64_lt", [] { return i2("__kest_f64_lt", 1, 2); }, "true"},
      {"__kest_f64_gt", [] { return i2("__kest_f64_gt", 2, 1); }, "true"},
      {"__kest_f64_le", [] { return i2("__kest_f64_le", 2, 2); }, "true"},
      {"__kest_f64_ge", [] { return i2("__kest_f64_ge", kNaN, 1); }, "false"},
      {"__kest_sin", [] { return show_double(d1("__kest_sin", 0)); }, "0"},
      {"__kest_cos", [] { return show_double(d1("__kest_cos", 0)); }, "1"},
      {"__kest_sqrt", [] { return show_double(d1("__kest_sqrt", -1)); }, "nan"},
      {"__kest_sqrt", [] { return show_double(d1("__kest_sqrt", 9)); }, "3"},
      {"__kest_abs", [] { return show_double(d1("__kest_abs", -0.0)); }, "0"},
      {"__kest_floor", [] { return show_double(d1("__kest_floor", -1.5)); }, "-2"},
      {"__kest_ceil", [] { return show_double(d1("__kest_ceil", 1.2)); }, "2"},
      {"__kest_round", [] { return show_double(d1("__kest_round", -2.5)); }, "-3"},
      {"__kest_round", [] { return show_double(d1("__kest_round", 2.5)); }, "3"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.run(), c.expected) << c.function;
}

TEST_F(JitAbiFunctions, GenericOperations) {
  Word list = w_call("__kest_list_push", w_call("__kest_list_new"), num(1));
  // Used after a unit first operand in the __kest_and case, whose result is false.
  Word bogus = JitValue::tagged(JitValue::kTagText, 0x10000).bits();  // names no cell
  // Mixed operands convert where a text holds a number: "10" - 4 is 6 and 2 * "4" is 8. With text
  // and a number, add concatenates instead ("ab" + 1 is "ab1"). Adding a Bool yields unit. 1/0 is
  // checked by its raw bits. __kest_neg takes two words and reads only the first. __kest_eq
  // compares texts by content but lists by cell, so one list word against itself is false.
  // Truthiness: 0, -0.0, "" and unit are false; NaN, "x" and a list are true.
  const Case cases[] = {
      {"__kest_add", [] { return show(w_call("__kest_add", num(2), num(3))); }, "num:5"},
      {"__kest_add", [] { return show(w_call("__kest_add", text("ab"), num(1))); }, "Str(\"ab1\")"},
      {"__kest_add", [] { return show(w_call("__kest_add", JitValue::kTrueBits, num(1))); },
       "unit"},
      {"__kest_sub", [] { return show(w_call("__kest_sub", text("10"), num(4))); }, "num:6"},
      {"__kest_mul", [] { return show(w_call("__kest_mul", num(2), text("4"))); }, "num:8"},
      {"__kest_div", [] { return fmt::format("{:x}", w_call("__kest_div", num(1), num(0))); },
       "7ff0000000000000"},
      {"__kest_rem", [] { return show(w_call("__kest_rem", num(-7), num(3))); }, "num:-1"},
      {"__kest_neg", [] { return show(w_call("__kest_neg", num(5), num(9))); }, "num:-5"},
      {"__kest_neg", [] { return show(w_call("__kest_neg", num(0), num(0))); }, "num:0"},
      {"__kest_neg", [] { return show(w_call("__kest_neg", text("x"), 0)); }, "unit"},
      {"__kest_eq", [] { return show(w_call("__kest_eq", num(0.1 + 0.2), num(0.3))); }, "true"},
      {"__kest_eq", [=] { return show(w_call("__kest_eq", list, list)); }, "false"},
      {"__kest_eq", [] { return show(w_call("__kest_eq", text("a"), text("a"))); }, "true"},
      {"__kest_eq", [] { return show(w_call("__kest_eq", num(1), text("1"))); }, "false"},
      {"__kest_eq",
       [] { return show(w_call("__kest_eq", JitValue::kUnitBits, 0x7F05000000000000)); }, "true"},
      {"__kest_ne", [=] { return show(w_call("__kest_ne", list, list)); }, "true"},
      {"__kest_ne", [] { return show(w_call("__kest_ne", num(1), num(1))); }, "false"},
      {"__kest_lt", [] { return show(w_call("__kest_lt", text("1"), num(2))); }, "false"},
      {"__kest_lt", [] { return show(w_call("__kest_lt", num(1), num(2))); }, "true"},
      {"__kest_le", [] { return show(w_call("__kest_le", num(2), num(2))); }, "true"},
      {"__kest_gt", [] { return show(w_call("__kest_gt", num(3), num(2))); }, "true"},
      {"__kest_ge", [] { return show(w_call("__kest_ge", num(kNaN), num(1))); }, "false"},
      {"__kest_and", [=] { return show(w_call("__kest_and", JitValue::kUnitBits, bogus)); },
       "false"},
      {"__kest_and", [] { return show(w_call("__kest_and", num(1), text(""))); }, "false"},
      {"__kest_and", [] { return show(w_call("__kest_and", num(1), num(2))); }, "true"},
      {"__kest_or", [] { return show(w_call("__kest_or", 0xFFF8000000000000, 0)); }, "true"},
      {"__kest_or", [] { return show(w_call("__kest_or", num(0), text("x"))); }, "true"},
      {"__kest_or", [] { return show(w_call("__kest_or", num(-0.0), num(0))); }, "false"},
      {"__kest_not", [] { return show(w_call("__kest_not", text(""))); }, "true"},
      {"__kest_not", [=] { return show(w_call("__kest_not", list)); }, "false"},
      {"__kest_bool_to_u64", [] { return show(w_call("__kest_bool_to_u64", 7)); }, "true"},
      {"__kest_bool_to_u64", [] { return show(w_call("__kest_bool_to_u64", 0)); }, "false"},
  };
  // Each case runs on its own; the failure message names the function under test.
  for (const Case& c : cases) EXPECT_EQ(c.run(), c.expected) << c.function;
}

// These cases exercise runtime functions that read raw memory (pointer plus length) or allocate
// and free cells. That is why the byte arrays are static and outlive every call.
TEST_F(JitAbiFunctions, TextsListsStructsAndMemory) {
  Word list = w_call("__kest_list_push", w_call("__kest_list_new"), num(1));
  list = w_call("__kest_list_push", list, text("two"));
  // A three-item list whose str_len is 3, its item count. Its text form is "[1, 2, ()]", as the
  // __kest_str_concat case shows.
  Word three =
      JitValue::encode(Value::list({Value::number(1), Value::number(2), Value::unit()})).bits();
  // After __kest_free releases this Ok cell, decoding the same word gives Unit, because the
  // address no longer names a live cell.
  Word ok = JitValue::encode(Value::ok(Value::str("x"))).bits();
  // Six bytes, since é takes two in UTF-8, making five characters. The length passed to
  // __kest_str_new is the byte count.
  static const char kHello[] = "h\xC3\xA9llo";
  // 0xFF is never valid in UTF-8, so __kest_str_new gives the empty text.
  static const char kBad[] = "a\xFF";
  static const char kPoint[] = "Point";
  Interpreter& interp = installed_interpreter();
  // Declares Point with two fields in the installed interpreter, so __kest_struct_new can look up
  // the name.
  interp.structs["Point"] = {"x", "y"};
  // Three values for a two-field struct. The call passes name length 5 and count 3, and the word
  // returned is unit.
  const Word point_values[] = {num(1), num(2), num(3)};
  // __kest_list_get truncates its index: 1.9 reads item 1. Indexes past the end, a text index or
  // 1e300 all give the empty text. __kest_list_len of a text returns raw zero bits, shown in hex.
  // __kest_str_len counts characters ("ñ€éa" is 4), list items, or 0 for other words.
  // __kest_str_eq does no conversion, so "1" against 1 is false. Pushing onto unit starts a new
  // list.
  const Case cases[] = {
      {"__kest_alloc",
       [] {
         // The test releases the block with std::free, so __kest_alloc must hand out memory
         // std::free accepts, aligned to 8.
         std::uint64_t p = call<std::uint64_t>("__kest_alloc", std::uint64_t{24});
         bool fine = p != 0 && p % 8 == 0;
         std::free(reinterpret_cast<void*>(p));
         return fine ? "ok" : "bad";
       },
       "ok"},
      {"__kest_free",
       [=] {
         std::uint64_t address = JitValue(ok).address();
         std::string result = show(w_call("__kest_free", address));
         // The second half decodes the freed word again, and its expected form is Unit.
         return result + " " + show(ok);
       },
       "unit Unit"},
      {"__kest_free", [] { return show(w_call("__kest_free", 0)); }, "unit"},
      {"__kest_free",
       [=] {
         std::string result = show(w_call("__kest_free", JitValue(list).address()));
         return result + " " + show(list);
       },
       "unit List([Number(1.0), Str(\"two\")])"},  // not a value cell: left alone
      {"__kest_str_new", [] { return show(w_call("__kest_str_new", addr(kHello), 6)); },
       "Str(\"héllo\")"},
      {"__kest_str_new", [] { return show(w_call("__kest_str_new", addr(kBad), 2)); }, "Str(\"\")"},
      {"__kest_str_len", [] { return show(w_call("__kest_str_len", text("ñ€éa"))); }, "num:4"},
      {"__kest_str_len", [=] { return show(w_call("__kest_str_len", three)); }, "num:3"},
      {"__kest_str_len", [] { return show(w_call("__kest_str_len", JitValue::kTrueBits)); },
       "num:0"},
      {"__kest_str_concat", [] { return show(w_call("__kest_str_concat", text("a"), num(1.5))); },
       "Str(\"a1.5\")"},
      {"__kest_str_concat", [=] { return show(w_call("__kest_str_concat", num(2), three)); },
       "Str(\"2[1, 2, ()]\")"},
      {"__kest_str_eq", [] { return show(w_call("__kest_str_eq", text("1"), num(1))); }, "false"},
      {"__kest_str_eq", [] { return show(w_call("__kest_str_eq", text("x"), text("x"))); }, "true"},
      {"__kest_list_new", [] { return show(w_call("__kest_list_new")); }, "List([])"},
      {"__kest_list_push",
       [] { return show(w_call("__kest_list_push", JitValue::kUnitBits, num(5))); },
       "List([Number(5.0)])"},
      {"__kest_list_get", [=] { return show(w_call("__kest_list_get", list, num(1.9))); },
       "Str(\"two\")"},
      // Negative indexes saturate to 0, as the interpreter's indexing does.
      {"__kest_list_get", [=] { return show(w_call("__kest_list_get", list, num(-1))); }, "num:1"},
      {"__kest_list_get", [=] { return show(w_call("__kest_list_get", list, num(2))); },
       "Str(\"\")"},
      {"__kest_list_get", [=] { return show(w_call("__kest_list_get", list, text("0"))); },
       "Str(\"\")"},
      {"__kest_list_get", [=] { return show(w_call("__kest_list_get", list, num(1e300))); },
       "Str(\"\")"},
      {"__kest_list_len", [=] { return show(w_call("__kest_list_len", list)); }, "num:2"},
      {"__kest_list_len",
       [] { return fmt::format("{:x}", w_call("__kest_list_len", text("abc"))); }, "0"},
      {"__kest_struct_new",
       [&] {
         // struct_new takes the name as pointer plus length and the fields as pointer plus count.
         // Any struct encodes as unit, per the words tests.
         return show(
             call<Word>("__kest_struct_new", addr(kPoint), Word{5}, addr(point_values), Word{3}));
       },
       "unit"},
      {"__kest_struct_get",
       [] { return show(call<Word>("__kest_struct_get", num(1), addr(kPoint), Word{1})); }, "unit"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.run(), c.expected) << c.function;
}

// __kest_str_new returns the bytes unchanged when they are valid UTF-8 and the empty text
// otherwise. The cases cover overlong forms, surrogates, values past U+10FFFF, truncation and
// stray continuation bytes.
TEST_F(JitAbiFunctions, TextsFromBytesMustBeValidUtf8) {
  struct Bytes {
    std::string_view bytes;
    bool valid;
  };
  const Bytes cases[] = {
      {"plain", true},
      {"\xF0\x9F\x98\x80", true},   // U+1F600
      {"\xF4\x8F\xBF\xBF", true},   // U+10FFFF
      {"\xC0\x80", false},          // overlong
      {"\xE0\x80\xAF", false},      // overlong
      {"\xED\xA0\x80", false},      // surrogate
      {"\xF4\x90\x80\x80", false},  // above U+10FFFF
      {"\xE2\x82", false},          // cut short
      {"\x80", false},              // lone continuation
  };
  for (const Bytes& c : cases) {
    Word w = w_call("__kest_str_new", addr(c.bytes.data()), c.bytes.size());
    Value v = JitValue::decode(JitValue(w));
    EXPECT_EQ(v.text(), c.valid ? std::string(c.bytes) : "") << c.bytes;
  }
}

// __kest_list_push changes the cell in place and returns the same word. Every copy of the word
// therefore sees the new item. A Value decoded earlier does not, since it kept its own view of the
// items.
TEST_F(JitAbiFunctions, ListPushIsSeenThroughEveryCopyOfTheWord) {
  Word list =
      JitValue::encode(Value::list({Value::number(1), Value::number(2), Value::number(3)})).bits();
  Word copy = list;
  Value before = JitValue::decode(JitValue(list));
  EXPECT_EQ(w_call("__kest_list_push", list, num(4)), list);
  EXPECT_EQ(show(w_call("__kest_list_len", copy)), "num:4");
  EXPECT_EQ(before.items().size(), 3u);

  // Two cells of one list: a push through one gives it a private copy.
  Value shared = Value::list({Value::number(1)});
  Word a = JitValue::encode(shared).bits();
  Word b = JitValue::encode(shared).bits();
  // After this push, only a has two items; b and the original Value still have one.
  w_call("__kest_list_push", a, num(2));
  EXPECT_EQ(show(w_call("__kest_list_len", a)), "num:2");
  EXPECT_EQ(show(w_call("__kest_list_len", b)), "num:1");
  EXPECT_EQ(shared.items().size(), 1u);
}

// __kest_list_set_in_place returns the list word when it stored the value and 0 when it declined.
// Declining leaves the list untouched, so the caller can fall back to a normal call.
TEST_F(JitAbiFunctions, ListSetChangesOnlyAListNoOtherWordNames) {
  auto make = [] {
    return JitValue::encode(Value::list({Value::number(1), Value::str("b"), Value::number(3)}))
        .bits();
  };
  auto set = [](Word list, Word index, Word value) {
    return call<Word>("__kest_list_set_in_place", list, index, value);
  };
  Word list = make();
  // 1.7 truncates to index 1.
  EXPECT_EQ(set(list, num(1.7), num(9)), list);
  EXPECT_EQ(set(list, num(-4), text("first")), list);  // a negative index is 0
  EXPECT_EQ(set(list, num(3), num(0)), list);          // out of range: no change
  // The three calls above leave the list as shown: index 1 became 9, the negative index wrote item
  // 0, and index 3 changed nothing.
  EXPECT_EQ(show(list), "List([Str(\"first\"), Number(9.0), Number(3.0)])");

  // A value made from the cell keeps the items it saw.
  Value before = JitValue::decode(JitValue(list));
  EXPECT_EQ(set(list, num(2), num(7)), list);
  // The write after the decode did not reach the earlier Value: its item 2 is still 3.
  EXPECT_EQ(before.items()[2].num(), 3);
  // The list set into itself is the list as it was.
  EXPECT_EQ(set(list, num(0), list), list);
  EXPECT_EQ(show(list),
            "List([List([Str(\"first\"), Number(9.0), Number(7.0)]), Number(9.0), Number(7.0)])");

  // Declined, for the ordinary call: a shared cell, an index that is not a
  // number, a word that is no list cell.
  Word shared = make();
  // Marks the list cell as shared and returns the word unchanged; from then on, in-place sets on
  // it are declined.
  EXPECT_EQ(w_call("__kest_share", shared), shared);
  EXPECT_EQ(set(shared, num(0), num(5)), 0u);
  EXPECT_EQ(set(make(), text("0"), num(5)), 0u);
  EXPECT_EQ(set(text("abc"), num(0), num(5)), 0u);
  // A list tag with address 0 names no cell.
  EXPECT_EQ(set(JitValue::tagged(JitValue::kTagList, 0).bits(), num(0), num(5)), 0u);
  EXPECT_EQ(show(shared), "List([Number(1.0), Str(\"b\"), Number(3.0)])");
  // Sharing leaves every other word alone.
  Word t = text("x");
  // For a non-list word, __kest_share is a no-op that returns its argument.
  EXPECT_EQ(w_call("__kest_share", t), t);
  EXPECT_EQ(w_call("__kest_share", num(2)), num(2));
}

// Numbers, Bools and unit come back as plain words, and misses come back as the one constant
// empty-text word. Encoding "" also yields that constant. As a result, the count of live cells
// stays the same throughout.
TEST_F(JitAbiFunctions, ListReadsMakeNoCellForNumbersOrMissingItems) {
  Word list =
      JitValue::encode(Value::list({Value::number(4), Value::boolean(true), Value::unit()})).bits();
  std::size_t live = cells::stats().live;
  EXPECT_EQ(show(w_call("__kest_list_get", list, num(0))), "num:4");
  EXPECT_EQ(show(w_call("__kest_list_get", list, num(1))), "true");
  EXPECT_EQ(show(w_call("__kest_list_get", list, num(2))), "unit");
  // Index 3 is past the end of the three-item list.
  EXPECT_EQ(w_call("__kest_list_get", list, num(3)), JitValue::empty_text().bits());
  // The first argument is a number, not a list.
  EXPECT_EQ(w_call("__kest_list_get", num(1), num(0)), JitValue::empty_text().bits());
  EXPECT_EQ(JitValue::encode(Value::str("")), JitValue::empty_text());
  EXPECT_EQ(cells::stats().live, live);
  EXPECT_EQ(show(JitValue::empty_text().bits()), "Str(\"\")");
}

// op1, op2 and op3 take the operation as a word plus one, two or three argument words. A NaN with
// the sign bit set is a number and loses to the other operand, so both Min and Max return 1. Sign
// of -0.0 is -1. Fract keeps the sign: -2.5 gives -0.5. Clamp(5, 3, 0), with low above high,
// returns 5. Tween at t = 2 gives 10, where a plain lerp would give 20.
TEST_F(JitAbiFunctions, NumberBuiltinsOnNumberWords) {
  struct Case {
    NumberOp op;
    std::vector<Word> args;
    std::string expected;
  };
  const Case cases[] = {
      {NumberOp::Min, {num(3), num(-2)}, "num:-2"},
      // A NaN with the sign bit set is a number word; one without reads as unit.
      {NumberOp::Min, {num(std::copysign(kNaN, -1.0)), num(1)}, "num:1"},
      {NumberOp::Max, {num(1), num(std::copysign(kNaN, -1.0))}, "num:1"},
      {NumberOp::Max, {num(1), num(kNaN)}, "unit"},
      {NumberOp::Max, {num(1), text("2")}, "unit"},  // declined: the bridge converts texts
      {NumberOp::Abs, {num(-2.5)}, "num:2.5"},
      {NumberOp::Abs, {JitValue::kTrueBits}, "unit"},
      {NumberOp::Fract, {num(-2.5)}, "num:-0.5"},
      {NumberOp::Sign, {num(-0.0)}, "num:-1"},
      {NumberOp::Pow, {num(2), num(10)}, "num:1024"},
      {NumberOp::Atan2, {num(0), num(-1)}, "num:3.141592653589793"},
      {NumberOp::Clamp, {num(5), num(0), num(3)}, "num:3"},
      {NumberOp::Clamp, {num(5), num(3), num(0)}, "num:5"},
      {NumberOp::Lerp, {num(0), num(10), num(0.25)}, "num:2.5"},
      {NumberOp::Smoothstep, {num(0), num(1), num(0.5)}, "num:0.5"},
      {NumberOp::Tween, {num(0), num(10), num(2)}, "num:10"},
  };
  for (const Case& c : cases) {
    const auto op = static_cast<Word>(c.op);
    // Stays unit for an argument count other than one, two or three; no case here uses one.
    Word r = JitValue::kUnitBits;
    if (c.args.size() == 1) r = call<Word>("__kest_number_op1", op, c.args[0]);
    if (c.args.size() == 2) r = call<Word>("__kest_number_op2", op, c.args[0], c.args[1]);
    if (c.args.size() == 3)
      r = call<Word>("__kest_number_op3", op, c.args[0], c.args[1], c.args[2]);
    EXPECT_EQ(show(r), c.expected) << static_cast<int>(c.op);
  }
}

// __kest_print writes bytes from an address. A null address and the invalid UTF-8 in kBad each
// print nothing. Tracing the output: "hi €", then "[1, 2]" and "\n". The two tag-shaped numbers
// print as unit, "()" each, and the last number prints as "2.5".
TEST_F(JitAbiFunctions, Printing) {
  static const char kHi[] = "hi \xE2\x82\xAC";
  static const char kBad[] = "bad\xC3";
  Word list = JitValue::encode(Value::list({Value::number(1), Value::number(2)})).bits();
  ::testing::internal::CaptureStdout();
  EXPECT_EQ(w_call("__kest_print", addr(kHi)), JitValue::kUnitBits);
  w_call("__kest_print", 0);
  w_call("__kest_print", addr(kBad));
  EXPECT_EQ(w_call("__kest_print_val", list), JitValue::kUnitBits);
  EXPECT_EQ(w_call("__kest_print_newline"), JitValue::kUnitBits);
  w_call("__kest_print_val", num(6.6e303));  // a number whose bits spell a text word
  w_call("__kest_print_val", num(7e303));    // ... and a list word
  w_call("__kest_print_val", num(2.5));
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "hi €[1, 2]\n()()2.5");
}

// The result is a number word counting seconds since the interpreter was installed. The bounds
// check only that it is not negative and is under an hour.
TEST_F(JitAbiFunctions, TimeSinceTheInterpreterStarted) {
  JitValue t(w_call("__kest_time_now"));
  ASSERT_TRUE(t.is_number());
  EXPECT_GE(t.as_double(), 0.0);
  EXPECT_LT(t.as_double(), 3600.0);
}

// Passes the name as pointer plus length and the arguments as pointer plus count. The vector stays
// alive for the whole call.
Word builtin(std::string_view name, std::vector<Word> args) {
  return call<Word>("__kest_builtin", addr(name.data()), Word{name.size()}, addr(args.data()),
                    Word{args.size()});
}

TEST_F(JitAbiFunctions, BuiltinBridge) {
  g_reported.clear();
  EXPECT_EQ(show(builtin("max", {num(3), num(7)})), "num:7");
  EXPECT_EQ(show(builtin("str_upper", {text("ab")})), "Str(\"AB\")");
  // An unknown name returns unit and sends one message to the reporter.
  EXPECT_EQ(show(builtin("no_such_function_here", {num(1)})), "unit");
  EXPECT_EQ(show(builtin("\xFF\xFE", {})), "unit");  // invalid UTF-8: called with the empty name
  // Gives unit without a report; g_reported below holds only two messages.
  EXPECT_EQ(show(builtin("__kest_global", {text("nothing")})), "unit");
  EXPECT_EQ(g_reported, (std::vector<std::string>{"unknown function 'no_such_function_here'",
                                                  "unknown function ''"}));
  // Numbers whose bits look tagged reach builtins as unit, never as pointers.
  EXPECT_EQ(show(builtin("str", {num(7e303)})), "Str(\"()\")");
}

// The id goes in as its 16-bit value, followed by a zero word. The name is passed only for use in
// messages.
Word builtin_by_id(BuiltinId id, std::string_view name, std::vector<Word> args) {
  return call<Word>("__kest_builtin_id", Word{static_cast<std::uint16_t>(id)}, Word{0},
                    addr(name.data()), Word{name.size()}, addr(args.data()), Word{args.size()});
}

// The bridge of builtins resolved when compiling gives what the bridge by
// name gives, and names the call as called in its messages.
TEST_F(JitAbiFunctions, BuiltinBridgeById) {
  g_reported.clear();
  EXPECT_EQ(show(builtin_by_id(BuiltinId::max, "max", {num(3), num(7)})), "num:7");
  // The id alone selects the builtin; a different name still calls max.
  EXPECT_EQ(show(builtin_by_id(BuiltinId::max, "최댓값", {num(3), num(7)})), "num:7");
  EXPECT_EQ(show(builtin_by_id(BuiltinId::str_upper, "str_upper", {text("ab")})),
            show(builtin("str_upper", {text("ab")})));
  EXPECT_EQ(show(builtin_by_id(BuiltinId::num_str, "str", {num(7e303)})), "Str(\"()\")");
  // print_color fails converting "red" to a number, returns unit and reports it.
  EXPECT_EQ(show(builtin_by_id(BuiltinId::print_color, "print_color", {text("red"), text("x")})),
            "unit");
  // BuiltinId::Count, called as made_up, gives unit and the "not available yet" report.
  EXPECT_EQ(show(builtin_by_id(BuiltinId::Count, "made_up", {})), "unit");
  EXPECT_EQ(g_reported, (std::vector<std::string>{"cannot convert 'red' to number",
                                                  "builtin 'made_up' is not available yet"}));
}

// The bridge reuses argument storage from call to call: a builtin that
// moves its whole argument list or keeps an argument keeps it for good, and
// the arguments are released when the call ends.
TEST_F(JitAbiFunctions, BuiltinBridgeReusesArgumentStorage) {
  // Later calls must not overwrite the results of earlier ones: first and kept still show their
  // own lists after further calls through the bridge.
  g_reported.clear();
  const Word first = builtin_by_id(BuiltinId::Vec_from, "Vec::from", {num(1), num(2), num(3)});
  const Word second = builtin_by_id(BuiltinId::Vec_from, "Vec::from", {num(4), text("x")});
  const Word kept = builtin_by_id(BuiltinId::ok, "ok", {second});
  EXPECT_EQ(show(builtin_by_id(BuiltinId::max, "max", {num(5), num(6)})), "num:6");
  EXPECT_EQ(show(first), "List([Number(1.0), Number(2.0), Number(3.0)])");
  EXPECT_EQ(show(kept), "Ok(List([Number(4.0), Str(\"x\")]))");
  std::vector<Word> many;
  // A hundred arguments, more than any earlier call here, so the bridge's storage has to grow.
  for (int i = 0; i < 100; ++i) many.push_back(num(i));
  EXPECT_EQ(show(builtin_by_id(BuiltinId::str_len, "len",
                               {builtin_by_id(BuiltinId::Vec_from, "Vec::from", many)})),
            "num:100");
  EXPECT_EQ(show(builtin_by_id(BuiltinId::Vec_from, "Vec::from", {num(7)})), "List([Number(7.0)])");
  // The list word's cell is again the list's only holder.
  const Word list = builtin_by_id(BuiltinId::Vec_from, "Vec::from", {num(8), num(9)});
  // The same list word is passed twice, and the call returns its length, 2.
  EXPECT_EQ(show(builtin_by_id(BuiltinId::str_len, "len", {list, list})), "num:2");
  const Value* cell = cells::find_value(CellKind::List, JitValue(list).address());
  ASSERT_NE(cell, nullptr);
  // The bridge has let go of both argument references, so the cell is again the list's only
  // holder.
  EXPECT_TRUE(cell->sole_holder());
  // A failing call leaves nothing behind for the next one.
  EXPECT_EQ(show(builtin_by_id(BuiltinId::print_color, "print_color", {text("blue"), list})),
            "unit");
  EXPECT_EQ(show(builtin_by_id(BuiltinId::max, "max", {num(1)})), "num:1");
  // Even after the failed call, the bridge kept no reference to the list.
  EXPECT_TRUE(cell->sole_holder());
  EXPECT_EQ(g_reported, std::vector<std::string>{"cannot convert 'blue' to number"});
}

}  // namespace
}  // namespace kest

// The interpreter slot, the fatal stops of runtime functions and the
// reporting of errors that compiled code turns into the unit word.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "jit_abi_test_support.hpp"
#include "runtime/jit_abi/jit_guard.hpp"
#include "runtime/jit_abi/jit_slot.hpp"

namespace kest {
namespace {

using namespace jit_test;

// Death tests re-run the test binary, so the child's slot starts empty.
class JitAbiSlotDeathTest : public ::testing::Test {
 protected:
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

// Each listed function aborts with this exact message as the first line (^ anchors it) when no
// interpreter is installed. Creating an Access on its own also aborts.
TEST_F(JitAbiSlotDeathTest, LockingFunctionsNeedTheSlot) {
  const char* locking[] = {"__kest_add", "__kest_sub", "__kest_mul", "__kest_div",
                           "__kest_rem", "__kest_neg", "__kest_and", "__kest_or"};
  for (const char* name : locking) {
    EXPECT_DEATH(w_call(name, num(1), num(2)), "^JIT interpreter not initialized\n") << name;
  }
  EXPECT_DEATH(w_call("__kest_not", num(1)), "JIT interpreter not initialized");
  EXPECT_DEATH(w_call("__kest_time_now"), "JIT interpreter not initialized");
  EXPECT_DEATH(call<Word>("__kest_builtin", addr("len"), Word{3}, Word{0}, Word{0}),
               "JIT interpreter not initialized");
  EXPECT_DEATH(call<Word>("__kest_struct_new", addr("P"), Word{1}, Word{0}, Word{0}),
               "JIT interpreter not initialized");
  EXPECT_DEATH({ JitInterpreterSlot::Access access; }, "JIT interpreter not initialized");
}

// __kest_eq, __kest_str_concat and list creation and length all run with no interpreter installed.
TEST_F(JitAbiSlotDeathTest, LockFreeFunctionsWorkBeforeInstallation) {
  // Dies only at the add, so everything before it worked without the slot.
  EXPECT_DEATH(
      {
        bool fine = !JitInterpreterSlot::installed() &&
                    w_call("__kest_eq", num(1), num(1)) == JitValue::kTrueBits &&
                    show(w_call("__kest_str_concat", text("a"), text("b"))) == "Str(\"ab\")" &&
                    show(w_call("__kest_list_len", w_call("__kest_list_new"))) == "num:0";
        if (fine) w_call("__kest_add", num(1), num(1));
      },
      "JIT interpreter not initialized");
}

// __kest_panic prints "JIT panic: " and then the text, or the display form of another value such
// as "[1]". guarded turns an exception into the same panic, while jit_fatal prints its message
// alone.
TEST_F(JitAbiSlotDeathTest, FatalStops) {
  EXPECT_DEATH(w_call("__kest_panic", text("boom")), "^JIT panic: boom\n");
  EXPECT_DEATH(w_call("__kest_panic", JitValue::encode(Value::list({Value::number(1)})).bits()),
               "JIT panic: \\[1\\]");
  // A size just under 2^63 must stop with "too large" rather than return.
  EXPECT_DEATH(call<std::uint64_t>("__kest_alloc", (std::uint64_t{1} << 63) - 7), "too large");
  EXPECT_DEATH(guarded([]() -> int { throw std::runtime_error("odd state"); }),
               "^JIT panic: odd state\n");
  EXPECT_DEATH(jit_fatal("stop here"), "^stop here\n");
}

// A second install returns false and leaves the first interpreter in the slot.
TEST(JitAbiSlot, InstallsOnce) {
  Interpreter& first = installed_interpreter();
  EXPECT_TRUE(JitInterpreterSlot::installed());
  EXPECT_FALSE(JitInterpreterSlot::install(std::make_unique<Interpreter>()));
  JitInterpreterSlot::Access access;
  EXPECT_EQ(&access.interp(), &first);
}

std::vector<std::string> g_messages;
void remember(std::string_view message) { g_messages.emplace_back(message); }

// Each of the three failing calls runs three times, yet each message arrives once. x1 and x2 make
// the two conversion messages differ, so both are reported.
TEST(JitAbiSlot, ErrorsAreReportedOncePerMessage) {
  installed_interpreter();
  set_jit_error_reporter(&remember);
  g_messages.clear();
  Word t = JitValue::kTrueBits;
  Word f = JitValue::kFalseBits;
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(w_call("__kest_add", t, f), JitValue::kUnitBits);
    EXPECT_EQ(w_call("__kest_mul", text("x1"), num(2)), JitValue::kUnitBits);
    EXPECT_EQ(w_call("__kest_neg", text("x2"), 0), JitValue::kUnitBits);
  }
  // Restored before the assertions, so a failed ASSERT cannot leave the reporter set for later
  // tests.
  set_jit_error_reporter(nullptr);
  ASSERT_EQ(g_messages.size(), 3u);
  EXPECT_EQ(g_messages[0], "cannot add Bool(true) and Bool(false)");
  EXPECT_EQ(g_messages[1], "cannot convert 'x1' to number");
  EXPECT_EQ(g_messages[2], "cannot convert 'x2' to number");
}

// With the null reporter, messages go to stderr under the "error[runtime]: " label. Two identical
// failing calls still print one line.
TEST(JitAbiSlot, DefaultReporterLabelsTheMessage) {
  installed_interpreter();
  set_jit_error_reporter(nullptr);
  const char name[] = "default_reporter_probe";
  ::testing::internal::CaptureStderr();
  for (int i = 0; i < 2; ++i)
    call<Word>("__kest_builtin", addr(name), Word{sizeof name - 1}, Word{0}, Word{0});
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "error[runtime]: unknown function 'default_reporter_probe'\n");
}

}  // namespace
}  // namespace kest

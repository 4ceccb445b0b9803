// Patch files: the table of lines and what each gives, the value forms, and
// the file-level failures.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <functional>
#include <string>

#include "audio/patch_file.hpp"
#include "audio_fixtures.hpp"

namespace kest::audio {
namespace {

struct PatchLineCase {
  const char* text;
  std::function<void(const Patch&)> check;
};

void expect_adsr(const Adsr& a, float at, float de, float su, float re) {
  EXPECT_FLOAT_EQ(a.attack, at);
  EXPECT_FLOAT_EQ(a.decay, de);
  EXPECT_FLOAT_EQ(a.sustain, su);
  EXPECT_FLOAT_EQ(a.release, re);
}

TEST(PatchFile, Lines) {
  // Each text is parsed from scratch. A later line for a key overrides an earlier one, but an
  // unreadable value restores the default instead of keeping the earlier value. For example, "amp
  // = 0.3" then "amp = loud" gives 0.8, and "0x10" then "1e3" gives 1000, so hex is unreadable
  // while exponent form is read.
  const PatchLineCase cases[] = {
      {"",
       [](const Patch& p) {
         // The empty text gives the defaults that later cases fall back on: name "Init", one sine
         // operator with no modulation source (-1), and envelope 0.005/0.1/0.8/0.3.
         EXPECT_EQ(p.name, "Init");
         ASSERT_EQ(p.operators.size(), 1u);
         EXPECT_EQ(p.operators[0].wave, Waveform::Sine);
         EXPECT_EQ(p.operators[0].fm, -1);
         expect_adsr(p.operators[0].env, 0.005f, 0.1f, 0.8f, 0.3f);
       }},
      {"name = \"Bright Lead\"", [](const Patch& p) { EXPECT_EQ(p.name, "Bright Lead"); }},
      {"name=Pad # warm", [](const Patch& p) { EXPECT_EQ(p.name, "Pad"); }},
      {"namespace = x", [](const Patch& p) { EXPECT_EQ(p.name, "x"); }},
      {"amp = 0.5 poly = 4",
       [](const Patch& p) {
         // One line may carry several key = value pairs separated by spaces.
         EXPECT_FLOAT_EQ(p.amp, 0.5f);
         // In the poly cases below, 0 is raised to 1, a negative or non-numeric value gives 16,
         // and a huge value is capped at kMaxPoly. For gm, -1 reads as 0 and a leading plus sign
         // is accepted.
         EXPECT_EQ(p.poly, 4u);
       }},
      {"amp = 0.3\namp = loud", [](const Patch& p) { EXPECT_FLOAT_EQ(p.amp, 0.8f); }},
      {"poly = 0", [](const Patch& p) { EXPECT_EQ(p.poly, 1u); }},
      {"poly = -2", [](const Patch& p) { EXPECT_EQ(p.poly, 16u); }},
      {"poly = many", [](const Patch& p) { EXPECT_EQ(p.poly, 16u); }},
      {"poly = 100000", [](const Patch& p) { EXPECT_EQ(p.poly, kMaxPoly); }},
      {"gm = -1", [](const Patch& p) { EXPECT_EQ(p.gm, 0u); }},
      {"gm = +7", [](const Patch& p) { EXPECT_EQ(p.gm, 7u); }},
      {"op2.fm = 1",
       [](const Patch& p) {
         // Operator numbers in the text start at 1, so "fm = 1" stores index 0. Naming op2 grows
         // the list to two operators.
         ASSERT_EQ(p.operators.size(), 2u);
         EXPECT_EQ(p.operators[1].fm, 0);
       }},
      {"op2.fm = op1", [](const Patch& p) { EXPECT_EQ(p.operators.at(1).fm, 0); }},
      {"op2.fm = 0",
       [](const Patch& p) {
         // A source of 0 or "none" means no modulator and is stored as -1.
         ASSERT_EQ(p.operators.size(), 2u);
         EXPECT_EQ(p.operators[1].fm, -1);
       }},
      {"op2.fm = none", [](const Patch& p) { EXPECT_EQ(p.operators.at(1).fm, -1); }},
      {"op0.ratio = 2\nopx.ratio = 2",
       [](const Patch& p) {
         // "op0" and "opx" name no operator, so both lines are dropped. The single operator keeps
         // its default ratio of 1.
         ASSERT_EQ(p.operators.size(), 1u);
         EXPECT_FLOAT_EQ(p.operators[0].ratio, 1.0f);
       }},
      {"op3.volume = 1", [](const Patch& p) { EXPECT_EQ(p.operators.size(), 3u); }},
      {"op1.adsr = 0.01,0.2,0.7,0.5",
       [](const Patch& p) { expect_adsr(p.operators.at(0).env, 0.01f, 0.2f, 0.7f, 0.5f); }},
      {"op1.adsr = 0.01, 0.2, 0.7, 0.5",
       [](const Patch& p) { expect_adsr(p.operators.at(0).env, 0.01f, 0.0f, 0.8f, 0.3f); }},
      {"op1.adsr = 1,2,3,4,5",
       [](const Patch& p) { expect_adsr(p.operators.at(0).env, 1, 2, 3, 4); }},
      {"op1.wave = SAW", [](const Patch& p) { EXPECT_EQ(p.operators.at(0).wave, Waveform::Saw); }},
      {"op1.wave = organ",
       [](const Patch& p) { EXPECT_EQ(p.operators.at(0).wave, Waveform::Sine); }},
      {"filter.on = false\nfilter.cutoff = 0.5",
       [](const Patch& p) {
         // Only the value 0 switches the filter off in these cases; "false" and "FALSE" leave it
         // on.
         EXPECT_TRUE(p.filter_on);
         EXPECT_FLOAT_EQ(p.cutoff, 0.5f);
       }},
      {"filter.on = FALSE", [](const Patch& p) { EXPECT_TRUE(p.filter_on); }},
      {"filter.on = 0", [](const Patch& p) { EXPECT_FALSE(p.filter_on); }},
      {"filter.adsr = 0.4",
       [](const Patch& p) {
         // A single adsr number sets only the attack; decay, sustain and release keep 0.1, 0.8 and
         // 0.3.
         EXPECT_TRUE(p.filter_on);
         expect_adsr(p.filter_env, 0.4f, 0.1f, 0.8f, 0.3f);
       }},
      // Values that are not finite numbers count as unreadable.
      {"amp = nan\nop1.level = inf\nlfo.rate = -infinity\nop1.adsr = nan,1,1,1",
       [](const Patch& p) {
         // Whole-value keys fall back to their defaults (amp 0.8, level 1, lfo rate 5). One bad
         // field in an adsr list becomes 0 while the other three fields are still read.
         EXPECT_FLOAT_EQ(p.amp, 0.8f);
         EXPECT_FLOAT_EQ(p.operators.at(0).level, 1.0f);
         EXPECT_FLOAT_EQ(p.lfo_rate, 5.0f);
         expect_adsr(p.operators.at(0).env, 0.0f, 1, 1, 1);
       }},
      {"amp = 0x10\namp = 1e3", [](const Patch& p) { EXPECT_FLOAT_EQ(p.amp, 1000.0f); }},
      {"amp = 0x10", [](const Patch& p) { EXPECT_FLOAT_EQ(p.amp, 0.8f); }},
      // Operator numbers past the bound are unreadable; the rest still loads.
      {"op9.ratio = 2\nop99999999999999999999.level = 1\nop8.ratio = 3",
       [](const Patch& p) {
         // op9 and the overlong number are dropped, and op8 grows the list to its size. Together
         // with the index-7 check, this expects kMaxOperators to be 8.
         ASSERT_EQ(p.operators.size(), kMaxOperators);
         EXPECT_FLOAT_EQ(p.operators[7].ratio, 3.0f);
       }},
      {"\xEF\xBB\xBF\r\n  amp\t=\t0.25  \r\n",
       [](const Patch& p) { EXPECT_FLOAT_EQ(p.amp, 0.25f); }},
  };
  // The last case shows that a leading byte-order mark, CRLF endings, tabs and padding around the
  // key and value are all skipped.
  for (const PatchLineCase& c : cases) {
    // The cases share one test body, so the trace prints the input text of any case that fails.
    SCOPED_TRACE(c.text);
    c.check(parse_patch_text(c.text));
  }
}

TEST(PatchFile, ValueForms) {
  EXPECT_EQ(digits_index("op12"), 12u);
  // Every digit in the name is collected, even when letters sit between them, so "o1p2" reads as
  // 12.
  EXPECT_EQ(digits_index("o1p2"), 12u);
  EXPECT_EQ(digits_index("op"), std::nullopt);
  // No digits, or a number of zero, gives no index, which matches the 1-based operator numbers in
  // patch files.
  EXPECT_EQ(digits_index("op0"), std::nullopt);
  // Aliases map to the enum: "Pulse" is Square and "white" is Noise. An empty name falls back to
  // Sine.
  EXPECT_EQ(waveform_from_name("Pulse"), Waveform::Square);
  EXPECT_EQ(waveform_from_name("white"), Waveform::Noise);
  EXPECT_EQ(waveform_from_name("tri"), Waveform::Triangle);
  EXPECT_EQ(waveform_from_name(""), Waveform::Sine);
}

TEST(PatchFile, FileFailures) {
  const Outcome<Patch> missing = parse_patch("/no/such/lead.patch");
  ASSERT_FALSE(missing);
  // A missing file fails with the operating system's message and code, not with a default patch.
  EXPECT_EQ(missing.error, "No such file or directory (os error 2)");
  const std::string path =
      ::testing::TempDir() + "kest_bad_patch_" + std::to_string(::getpid()) + ".txt";
  // The byte 0xFF can never appear in UTF-8, so the whole file is refused instead of just its bad
  // line.
  fixtures::write_file(path, {'a', 'm', 'p', '=', 0xFF});
  const Outcome<Patch> bad = parse_patch(path);
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error, "stream did not contain valid UTF-8");
  // The same path rewritten with valid text loads. This shows the earlier failure came from the
  // content, not the path.
  fixtures::write_file(path, {'n', 'a', 'm', 'e', '=', 'A'});
  const Outcome<Patch> good = parse_patch(path);
  ASSERT_TRUE(good);
  EXPECT_EQ(good.value->name, "A");
  ::unlink(path.c_str());
}

}  // namespace
}  // namespace kest::audio

// Glyph cache files: the reader's leniency and strictness, the writer's exact
// text and safe header, and a second run that never opens the font.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <string>

#include "gfx/contours.hpp"
#include "gfx/glyph_cache.hpp"
#include "gfx/text_metrics.hpp"
#include "gfx/vector_font.hpp"
#include "gfx_test_support.hpp"
#include "temp_dir.hpp"

namespace kest::gfx {
namespace {

using testing::kDejaVu;
using testing::read_text;
using testing::ScopedWorkDir;
using testing::write_text;

struct Shape {
  std::size_t contours;
  std::vector<std::size_t> segments;
  float advance;
};

Shape shape_of(const GlyphRecord& r) {
  Shape s{r.contours.size(), {}, r.advance};
  for (const auto& c : r.contours) s.segments.push_back(c.segments.size());
  return s;
}

TEST(GlyphCacheReader, LenientAndStrictCases) {
  struct Case {
    const char* text;
    bool accepted;
    std::size_t contours;
    std::vector<std::size_t> segments;
    float advance;
  } cases[] = {
      {"", true, 0, {}, 0.5f},
      {"Z\nL 1 2\nZ\n", true, 0, {}, 0.5f},
      {"M 0.1\n", false, 0, {}, 0},
      {"M 0.1 x 0.2\nL 1 1\n", true, 1, {1}, 0.5f},
      {"M 0 0\nL 1 0\nM 2 2\nL 3 3\n", true, 2, {1, 1}, 0.5f},
      {"M 0 0\nL 1\n", false, 0, {}, 0},
      {"M 0 0\nQ 1 2 3\n", false, 0, {}, 0},
      {"M 0 0\nC 1 2 3 4 5\n", false, 0, {}, 0},
      {"m 0 0\nMove 1 1\nM 0 0\nQ 1 1 2 2\nC 1 1 2 2 3 3 extra 4\nZ\n", true, 1, {2}, 0.5f},
      {"# kest glyph adv= 0.75\r\n  M 0 0  \r\nZ\r\n# adv=0.25", true, 1, {0}, 0.25f},
      {"# font=x adv=bogus\n", true, 0, {}, 0.5f},
      {"\xC2\xA0M\xE3\x80\x80"
       "1 2\n",
       true,
       1,
       {0},
       0.5f},  // Unicode spaces separate words
      // Not UTF-8, or a number that is not finite anywhere: the file is malformed.
      {"M 0 0\n\xFF\n", false, 0, {}, 0},
      {"# adv=inf\n", false, 0, {}, 0},
      {"# adv=NaN\n", false, 0, {}, 0},
      {"M 0 0\nL 1e39 0\n", false, 0, {}, 0},
      {"M 0 0\nL -Infinity 0\n", false, 0, {}, 0},
      {"X nan\n", false, 0, {}, 0},
  };
  for (const auto& c : cases) {
    auto r = read_glyph_cache_file(c.text);
    ASSERT_EQ(r.has_value(), c.accepted) << c.text;
    if (!r) continue;
    Shape s = shape_of(*r);
    EXPECT_EQ(s.contours, c.contours) << c.text;
    EXPECT_EQ(s.segments, c.segments) << c.text;
    EXPECT_EQ(s.advance, c.advance) << c.text;
  }
  auto r = read_glyph_cache_file("M 0.1 x 0.2\n");
  EXPECT_EQ(r->contours[0].start.x, 0.1f);
  EXPECT_EQ(r->contours[0].start.y, 0.2f);
}

TEST(GlyphCacheWriter, ExactTextAndEscapedHeader) {
  GlyphRecord l;
  l.advance = 0.25f;
  l.contours.push_back({{0.07f, 0},
                        {{SegmentKind::Line, {0.07f, 0.73f}, {}, {}},
                         {SegmentKind::Quad, {0.18f, 0.73f}, {0.18f, -0.5f}, {}},
                         {SegmentKind::Cubic, {1, 2}, {3, 4}, {5, 6}}}});
  EXPECT_EQ(format_glyph_cache_text("Sans", U'l', l),
            "# kest glyph \u2014 font=Sans cp=108 char=l adv=0.2500\n"
            "M 0.0700 0.0000\n"
            "L 0.0700 0.7300\n"
            "Q 0.1800 0.7300 0.1800 -0.5000\n"
            "C 1.0000 2.0000 3.0000 4.0000 5.0000 6.0000\n"
            "Z\n");
  GlyphRecord empty;
  EXPECT_EQ(format_glyph_cache_text("Sans", 128512, empty),
            "# kest glyph \u2014 font=Sans cp=128512 char=\U0001F600 adv=0.5000\n");
  // A newline cannot end the header early and inject a command; '=' in the
  // name cannot fake the advance.
  std::string nl = format_glyph_cache_text("adv=9\nM 5 5", U'\n', empty);
  EXPECT_EQ(nl, "# kest glyph \u2014 font=advU+003D9U+000AM 5 5 cp=10 char=U+000A adv=0.5000\n");
  auto back = read_glyph_cache_file(nl);
  ASSERT_TRUE(back);
  EXPECT_TRUE(back->contours.empty());
  EXPECT_EQ(back->advance, 0.5f);
}

TEST(GlyphCacheWriter, WritesThroughATemporaryFileIntoTheFolder) {
  ScopedWorkDir dir;
  GlyphRecord r;
  r.advance = 0.3f;
  write_glyph_cache_file("cache/fonts/X", "X", 65, r);
  EXPECT_EQ(read_text("cache/fonts/X/65.kest"),
            "# kest glyph \u2014 font=X cp=65 char=A adv=0.3000\n");
  std::size_t files = 0;
  for (auto& e : std::filesystem::directory_iterator("cache/fonts/X")) files += e.is_regular_file();
  EXPECT_EQ(files, 1u);  // no temporary left behind
  // A file where the folder should be: silently nothing.
  write_text("cache/fonts/Y", "");
  write_glyph_cache_file("cache/fonts/Y", "Y", 65, r);
  EXPECT_TRUE(std::filesystem::is_regular_file("cache/fonts/Y"));
}

// A named pipe in the temporary's place is refused at once, not waited for
// (a reader is opened after a long wait so that a fault fails, not hangs).
TEST(GlyphCacheWriter, APipeInTheTemporarysPlaceIsNotWaitedFor) {
  ScopedWorkDir dir;
  std::filesystem::create_directories("cache/fonts/P");
  std::string temp = glyph_cache_path("cache/fonts/P", 65) + ".tmp" + std::to_string(::getpid());
  ASSERT_EQ(::mkfifo(temp.c_str(), 0600), 0);
  auto done = std::async(std::launch::async,
                         [] { write_glyph_cache_file("cache/fonts/P", "P", 65, GlyphRecord{}); });
  if (done.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
    int release = ::open(temp.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    done.wait();
    if (release >= 0) ::close(release);
    FAIL() << "the writer waited for a reader";
  }
  EXPECT_FALSE(std::filesystem::exists("cache/fonts/P/65.kest"));
}

VFont dejavu() { return std::move(std::get<VFont>(load_font(kDejaVu, false, 0))); }

TEST(GlyphCacheFiles, SecondRunDrawsIdenticalTextWithoutOpeningTheFace) {
  ScopedWorkDir dir;
  const char* text = "Quick fox, 0123 \u00e9\u20ac";
  auto draw = [&](VFont& f) {
    auto frame = testing::make_frame(400, 40);
    fill_text_contours(whole_frame(frame), 0xFFFFFF, false,
                       flatten_text_outline(f, text, 2, 2, 20));
    return frame.pixels;
  };
  VFont first = dejavu();
  auto pixels1 = draw(first);
  EXPECT_EQ(first.face_opens(), 1);
  EXPECT_TRUE(std::filesystem::exists("cache/fonts/DejaVuSans/8364.kest"));
  float width1 = text_width(first, text, 14);

  VFont second = dejavu();
  auto pixels2 = draw(second);
  EXPECT_EQ(second.face_opens(), 0);
  EXPECT_EQ(pixels1, pixels2);
  EXPECT_NEAR(text_width(second, text, 14), width1, 14 * 0.0001f * 20);
  // Cached records match the font's to the four decimals written.
  for (char32_t cp : {U'Q', U'\u20ac'}) {
    const GlyphRecord& a = first.glyph(cp);
    const GlyphRecord& b = second.glyph(cp);
    ASSERT_EQ(a.contours.size(), b.contours.size());
    for (std::size_t i = 0; i < a.contours.size(); ++i) {
      ASSERT_EQ(a.contours[i].segments.size(), b.contours[i].segments.size());
      EXPECT_NEAR(a.contours[i].start.x, b.contours[i].start.x, 0.00005f);
    }
  }
}

TEST(GlyphCacheFiles, MalformedOrMissingGlyphsComeFromTheFont) {
  ScopedWorkDir dir;
  write_text("cache/fonts/DejaVuSans/65.kest", "# adv=nan\nM 0 0\n");
  write_text("cache/fonts/DejaVuSans/66.kest", "# adv=0.125\nM 0 0\nL 1 0\nL 1 1\nZ\n");
  VFont f = dejavu();
  EXPECT_GT(glyph_advance(f, U'A'), 0.6f);  // rebuilt from the font
  EXPECT_EQ(f.face_opens(), 1);
  EXPECT_EQ(glyph_advance(f, U'B'), 0.125f);  // an edited file is trusted
  EXPECT_NE(read_text("cache/fonts/DejaVuSans/65.kest").find("adv=0.6"), std::string::npos);
  // A code point the font lacks: advance 0.5, no contours, still cached on disk.
  EXPECT_EQ(glyph_advance(f, 0x10FFFD), 0.5f);
  EXPECT_TRUE(f.glyph(0x10FFFD).contours.empty());
  EXPECT_EQ(read_text("cache/fonts/DejaVuSans/1114109.kest"),
            "# kest glyph \u2014 font=DejaVuSans cp=1114109 char=\U0010FFFD adv=0.5000\n");
}

}  // namespace
}  // namespace kest::gfx

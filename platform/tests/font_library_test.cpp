/*
 * Checks text measuring and line layout with real fonts, then the estimate that stands in when
 * none can be loaded. The measuring tests compare results with each other instead of fixed pixel
 * counts, so they do not depend on one font's exact metrics. The last test works without the
 * fixture: it points the library at a missing folder and can therefore expect exact numbers.
 */
#include "platform/font_library.h"

#include <SDL_ttf.h>
#include <gtest/gtest.h>

#include <memory>

#include "platform/frontend.h"
#include "test_support.h"

namespace spire::platform {
namespace {

class FontLibraryTest : public ::testing::Test {
  protected:
    void SetUp() override {
        test::UseDummyDrivers();
        std::string error;
        m_frontend = CreateHeadlessFrontend({}, error);  // holds SDL_ttf for the test
        ASSERT_TRUE(m_frontend) << error;
        ASSERT_TRUE(m_fonts.Ok());
    }

    std::unique_ptr<Frontend> m_frontend;
    // Must stay declared after m_frontend: members are destroyed in reverse order, so the fonts go
    // while SDL_ttf is still held.
    FontLibrary m_fonts;
};

TEST_F(FontLibraryTest, LongerStringsMeasureWider) {
    Vector2 shortText = m_fonts.Measure("Işık", 32, false);
    Vector2 longText = m_fonts.Measure("Işık ve gölge", 32, false);
    EXPECT_GT(shortText.x, 0);
    EXPECT_GT(longText.x, shortText.x);
    EXPECT_FLOAT_EQ(longText.y, shortText.y);
}

TEST_F(FontLibraryTest, BoldIsAtLeastAsWide) {
    Vector2 regular = m_fonts.Measure("Gold 1234", 28, false);
    Vector2 bold = m_fonts.Measure("Gold 1234", 28, true);
    EXPECT_GE(bold.x, regular.x);
}

TEST_F(FontLibraryTest, NewlinesAddHeight) {
    Vector2 one = m_fonts.Measure("line", 20, false);
    Vector2 two = m_fonts.Measure("line\nline", 20, false);
    // The trailing newline opens a third, empty line, which still counts in the height.
    Vector2 three = m_fonts.Measure("line\nline\n", 20, false);
    EXPECT_GT(two.y, one.y);
    EXPECT_GT(three.y, two.y);
    EXPECT_FLOAT_EQ(two.x, one.x);
}

TEST_F(FontLibraryTest, SizeScalesTheMeasure) {
    Vector2 small = m_fonts.Measure("Spire", 16, false);
    Vector2 large = m_fonts.Measure("Spire", 48, false);
    // 48 / 16 = 3. The tolerance accepts 2.7 to 3.3, because glyph metrics are rounded to whole
    // pixels at each size.
    EXPECT_NEAR(large.x / small.x, 3.0, 0.3);
    EXPECT_NEAR(large.y / small.y, 3.0, 0.3);
}

TEST_F(FontLibraryTest, HasTheTurkishLetters) {
    for (bool bold : {false, true}) {
        _TTF_Font* font = m_fonts.Font(24, bold);
        ASSERT_NE(font, nullptr);
        for (Uint32 letter : {0x131u /* ı */, 0x130u /* İ */, 0x11Fu /* ğ */, 0x15Fu /* ş */}) {
            EXPECT_TRUE(TTF_GlyphIsProvided32(font, letter))
                << std::hex << letter << " bold " << bold;
        }
    }
}

TEST_F(FontLibraryTest, LaysOutLinesAndWraps) {
    _TTF_Font* font = m_fonts.Font(20, false);
    ASSERT_NE(font, nullptr);
    // Widths are in pixels. "\r\n" counts as one line end, an empty line is kept, and a wrap drops
    // the space it breaks at.
    struct Case {
        const char* text;
        int width;
        bool wrap;
        std::vector<std::string> lines;
    } cases[] = {
        {"one line", 1000, true, {"one line"}},
        {"a\nb", 1000, true, {"a", "b"}},
        {"a\r\n\nb", 1000, true, {"a", "", "b"}},
        {"no wrap here at all", 30, false, {"no wrap here at all"}},
        {"wrap these words", 70, true, {"wrap", "these", "words"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(FontLibrary::LayoutLines(font, c.text, c.width, c.wrap), c.lines);
    }
    // A word wider than the line is broken inside, without losing a letter.
    auto pieces = FontLibrary::LayoutLines(font, "Abrakadabrakadabra", 60, true);
    EXPECT_GT(pieces.size(), 1u);
    std::string joined;
    for (const auto& p : pieces) joined += p;
    EXPECT_EQ(joined, "Abrakadabrakadabra");
}

TEST(FontLibraryWithoutFonts, EstimatesLikeTheEngine) {
    FontLibrary fonts(FontOptions{"/nonexistent-font-dir"});
    EXPECT_FALSE(fonts.Ok());
    EXPECT_EQ(fonts.Font(20, false), nullptr);
    // The longer line has four letters, and 22 / 4 is 5.5, or 0.55 of the size for each; two lines
    // of 10 make 20.
    Vector2 size = fonts.Measure("abcd\nef", 10, false);
    EXPECT_FLOAT_EQ(size.x, 22);
    EXPECT_FLOAT_EQ(size.y, 20);
}

}  // namespace
}  // namespace spire::platform

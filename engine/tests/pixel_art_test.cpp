/*
 * Checks the pixel canvas by drawing small pictures and comparing them as text. Rows turns a
 * canvas into strings with one letter per pixel, so an expected picture can be read in the test
 * and a mismatch prints as a picture. kLegend supplies the letters for the three shared colours,
 * while the shading test builds its own legend from the colour ramp. Blending and the conversion
 * to an image are checked on raw channel values instead, where a letter would say too little.
 */
#include "engine/render/pixel_art.h"

#include <gtest/gtest.h>

#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace spire::testing {
namespace {

constexpr Rgba8 kRed = Rgba8::Hex(0xff0000);
constexpr Rgba8 kBlue = Rgba8::Hex(0x0000ff);
constexpr Rgba8 kBlack = Rgba8::Hex(0x000000);

// The canvas as rows of characters: '.' transparent, then the letter given for each colour,
// '?' for anything else.
std::vector<std::string> Rows(const PixelCanvas& c, const std::map<char, Rgba8>& legend) {
    std::vector<std::string> rows;
    for (int y = 0; y < c.Height(); ++y) {
        std::string row;
        for (int x = 0; x < c.Width(); ++x) {
            const Rgba8 p = c.At(x, y);
            char ch = p.IsTransparent() ? '.' : '?';
            // A match replaces the '.' or '?' chosen above. The loop does not stop at the first
            // match, so if two letters share a colour, the later one in the map's key order wins.
            for (const auto& [letter, color] : legend)
                if (color == p) ch = letter;
            row += ch;
        }
        rows.push_back(row);
    }
    return rows;
}

using Picture = std::vector<std::string>;
const std::map<char, Rgba8> kLegend = {{'r', kRed}, {'b', kBlue}, {'k', kBlack}};

TEST(PixelArtTest, CanvasSizeIsChecked) {
    // The first pair names its type so that the plain braces after it become pairs too. 5000 is
    // refused although it is positive: sizes have an upper limit as well.
    for (auto [w, h] : {std::pair{0, 4}, {4, 0}, {-1, 3}, {5000, 2}})
        EXPECT_THROW(PixelCanvas(w, h), std::invalid_argument) << w << "x" << h;
    PixelCanvas c(3, 2);
    EXPECT_EQ(c.Pixels().size(), 3u * 2u * 4u);
    EXPECT_EQ(Rows(c, kLegend), (Picture{"...", "..."}));
}

TEST(PixelArtTest, ShapesAreClippedToTheCanvas) {
    PixelCanvas c(4, 4);
    c.FillRect(-2, -1, 4, 3, kRed);  // only its lower-right part is inside
    c.FillRect(3, 3, 5, 5, kBlue);   // one pixel inside
    c.Set(10, 10, kBlack);           // outside: ignored
    c.Line(-3, 3, 1, 3, kBlack);     // starts outside
    // The first rectangle spans x -2 to 1 and y -1 to 1, which leaves a 2 by 2 block. The line
    // spans x -3 to 1 on row 3, which leaves columns 0 and 1.
    EXPECT_EQ(Rows(c, kLegend), (Picture{"rr..", "rr..", "....", "kk.b"}));
    EXPECT_TRUE(c.At(-1, 0).IsTransparent());
    EXPECT_TRUE(c.At(4, 0).IsTransparent());
}

TEST(PixelArtTest, LinesIncludeBothEndsInEitherDirection) {
    PixelCanvas a(5, 5), b(5, 5);
    a.Line(0, 0, 4, 4, kRed);
    b.Line(4, 4, 0, 0, kRed);
    EXPECT_EQ(Rows(a, kLegend), (Picture{"r....", ".r...", "..r..", "...r.", "....r"}));
    EXPECT_EQ(Rows(a, kLegend), Rows(b, kLegend));

    PixelCanvas c(5, 3);
    c.Line(0, 0, 4, 2, kBlue);
    c.ThickLine(0, 2, 0, 2, 0, kRed);  // no thickness: nothing
    EXPECT_EQ(Rows(c, kLegend), (Picture{"b....", ".bb..", "...bb"}));
}

TEST(PixelArtTest, CirclesAndRectOutlines) {
    PixelCanvas c(5, 5);
    // The centre lies in the middle of pixel (2, 2). Measured between pixel centres, a corner is
    // 2.83 away and stays empty, while its neighbour on the edge is 2.24 away and is filled.
    c.FillCircle(2.5f, 2.5f, 2.5f, kRed);
    EXPECT_EQ(Rows(c, kLegend), (Picture{".rrr.", "rrrrr", "rrrrr", "rrrrr", ".rrr."}));

    PixelCanvas s(4, 3);
    s.StrokeRect(0, 0, 4, 3, kBlue);
    EXPECT_EQ(Rows(s, kLegend), (Picture{"bbbb", "b..b", "bbbb"}));
}

TEST(PixelArtTest, OutlineByEdgesOrCorners) {
    PixelCanvas c(3, 3);
    c.Set(1, 1, kRed);
    // Copied before either outline is drawn, so both start from the same single pixel.
    PixelCanvas corners = c;
    c.Outline(kBlack);
    corners.Outline(kBlack, PixelCanvas::Diagonals::Yes);
    EXPECT_EQ(Rows(c, kLegend), (Picture{".k.", "krk", ".k."}));
    EXPECT_EQ(Rows(corners, kLegend), (Picture{"kkk", "krk", "kkk"}));
}

TEST(PixelArtTest, ShadeEdgesLightsTopLeftAndDarkensBottomRight) {
    PixelCanvas c(5, 5);
    c.FillRect(1, 1, 3, 3, kRed);
    c.Set(0, 0, kBlue);  // other colours are left alone
    const ColorRamp ramp = ColorRamp::From(kRed);
    c.ShadeEdges(kRed, ramp);
    const std::map<char, Rgba8> legend = {
        {'d', ramp.dark}, {'m', ramp.base}, {'l', ramp.light}, {'b', kBlue}};
    // The top right and bottom left pixels of the block touch a lit side and a dark side; dark
    // wins there.
    EXPECT_EQ(Rows(c, legend), (Picture{"b....", ".lld.", ".lmd.", ".ddd.", "....."}));
    EXPECT_NE(ramp.dark, ramp.base);
    EXPECT_NE(ramp.light, ramp.base);
    EXPECT_LT(ramp.dark.r + ramp.dark.g + ramp.dark.b, ramp.base.r + ramp.base.g + ramp.base.b);
}

TEST(PixelArtTest, UpscaleFlipAndBlit) {
    PixelCanvas c(2, 1);
    c.Set(0, 0, kRed);
    EXPECT_EQ(Rows(c.Upscaled(2), kLegend), (Picture{"rr..", "rr.."}));
    EXPECT_EQ(Rows(c.FlippedX(), kLegend), (Picture{".r"}));
    EXPECT_THROW(c.Upscaled(0), std::invalid_argument);
    EXPECT_THROW(c.Upscaled(65), std::invalid_argument);

    PixelCanvas base(3, 1);
    base.FillRect(0, 0, 3, 1, kBlue);
    PixelCanvas top(2, 1);
    top.Set(1, 0, kRed);  // its left pixel is transparent: the blue shows through
    base.Blit(top, 1, 0);
    EXPECT_EQ(Rows(base, kLegend), (Picture{"bbr"}));

    // A half-transparent pixel blends.
    PixelCanvas glass(1, 1);
    glass.Set(0, 0, Rgba8::Hex(0xffffff, 128));
    PixelCanvas under(1, 1);
    under.Set(0, 0, kBlack);
    under.Blit(glass, 0, 0);
    EXPECT_EQ(under.At(0, 0).a, 255);
    // White at alpha 128 over black gives 255 * 128 / 255 = 128; the tolerance of 1 allows for
    // rounding.
    EXPECT_NEAR(under.At(0, 0).r, 128, 1);
}

TEST(PixelArtTest, ToImageKeepsSizeAndPixels) {
    PixelCanvas c(2, 3);
    c.Set(1, 2, kRed);
    ImagePtr image = c.ToImage("icon");
    EXPECT_EQ(image->Width(), 2);
    EXPECT_EQ(image->Height(), 3);
    EXPECT_EQ(image->Name(), "icon");
    // Four bytes per pixel, row by row: pixel (1, 2) of a canvas 2 wide is number 5 and starts at
    // byte 20.
    const size_t at = (2 * 2 + 1) * 4;
    EXPECT_EQ(image->Pixels()[at], 255);
    EXPECT_EQ(image->Pixels()[at + 3], 255);
    EXPECT_EQ(image->Pixels()[0 + 3], 0);
}

}  // namespace
}  // namespace spire::testing
